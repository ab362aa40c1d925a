#include "devices/AlarmLimits.h"

#include <cmath>

namespace vantrel::devices {

namespace {

// What the chips measure, in degrees Celsius; a limit given in another scale may lie half a
// degree beyond, as the chip rounds it.
constexpr double LowestCelsius = -55, HighestCelsius = 125;

} // namespace

TLimitProblem CheckLimits(TTempFormat Scale, std::pair<double, double> Asked) {
    const auto [Th, Tl] = Asked;
    if (std::trunc(Th) != Th || std::trunc(Tl) != Tl)
        return TLimitProblem::NotWhole;
    for (const double C : {ToCelsius(Scale, Th), ToCelsius(Scale, Tl)})
        if (!(C >= LowestCelsius - 0.5 && C <= HighestCelsius + 0.5))
            return TLimitProblem::OutOfRange;
    if (Th < Tl)
        return TLimitProblem::HighBelowLow;
    return TLimitProblem::None;
}

std::string LimitRangeText(TTempFormat Scale) {
    return "limits must lie between " + FormatTemp(Scale, 0, FromCelsius(Scale, LowestCelsius)) +
           " and " + FormatTemp(Scale, 0, FromCelsius(Scale, HighestCelsius));
}

bool HoldsLimits(std::span<const int16_t> Values, TTempFormat Scale,
                 std::pair<double, double> Asked) {
    const std::pair<double, double> Celsius = LimitsOf(Values, tfCelsius);
    return Celsius.first == static_cast<double>(RoundHalfEven(ToCelsius(Scale, Asked.first))) &&
           Celsius.second == static_cast<double>(RoundHalfEven(ToCelsius(Scale, Asked.second)));
}

bool LimitsRounded(std::pair<double, double> Held, std::pair<double, double> Asked) {
    return std::fabs(Held.first - Asked.first) > 1e-9 ||
           std::fabs(Held.second - Asked.second) > 1e-9;
}

} // namespace vantrel::devices
