#pragma once
// Readings from the data logs for a period, reduced on the server to a fixed number of points:
// each point holds the lowest and the highest good reading of its slice of time, or nothing
// where no good reading was logged (the sensor failed, or monitoring was off), so a chart shows
// the gap instead of a line across it.

#include "devices/DeviceRecord.h"
#include "platform/DateTime.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::web {

struct THistoryQuery {
    platform::TDateTime From = 0, To = 0;
    int Points = 600;
    std::string Id; // one sensor's; empty for every sensor
};

// range=hour|day|week (up to Now), or from= and to= (RFC 3339); points=1..5000; id=ROM.
bool ParseHistoryQuery(const std::map<std::string, std::string>& Args, platform::TDateTime Now,
                       THistoryQuery& Query, std::string& Error);

// RFC 3339 ("2026-12-17T22:40:05Z", "...+01:00", fractions allowed) as a local time.
std::optional<platform::TDateTime> ParseRfc3339(const std::string& Text);

struct THistorySeries {
    std::string Id, Name;
    std::vector<std::optional<double>> Min, Max; // Points each
};

// Every data log of the data folder and its archive, in the display Scale.
std::vector<THistorySeries> ReadHistory(const std::string& DataDir, const THistoryQuery& Query,
                                        devices::TTempFormat Scale);

} // namespace vantrel::web
