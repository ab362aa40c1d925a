#pragma once
// The alarm limits a user asks a thermometer to keep (TLimitFormat::WholeDegrees): what may be
// asked, and whether the chip holds what was asked. Every front end that writes limits (the
// command line, the web service) checks them here and words the answer itself.

#include "devices/DeviceRecord.h"

#include <span>
#include <string>
#include <utility>

namespace vantrel::devices {

enum class TLimitProblem {
    None,
    NotWhole,     // a limit is not a whole number of degrees of the scale
    OutOfRange,   // a limit lies outside what the chip measures (LimitRangeText)
    HighBelowLow, // TH is below TL
};

// The first rule limits (TH, TL), given in Scale, break.
TLimitProblem CheckLimits(TTempFormat Scale, std::pair<double, double> Asked);
// "limits must lie between -55°C and 125°C", in Scale.
std::string LimitRangeText(TTempFormat Scale);
// Whether the scratchpad in Values holds the limits asked in Scale, as the chip keeps them:
// rounded to whole degrees Celsius.
bool HoldsLimits(std::span<const int16_t> Values, TTempFormat Scale,
                 std::pair<double, double> Asked);
// Whether the limits the sensor holds, shown in the scale they were asked in, differ from the
// ones asked (the chip's rounding changed them).
bool LimitsRounded(std::pair<double, double> Held, std::pair<double, double> Asked);

} // namespace vantrel::devices
