#pragma once
// The window's copy of the sensor list, as the monitor last reported it: the records, the scale
// and the bus they are read through. The monitor's thread owns the real list; the window reads
// this copy on its own thread and changes the sensors only through requests.

#include "devices/DeviceRecord.h"

#include <string>
#include <utility>
#include <vector>

namespace vantrel::app {

class TSensorView {
public:
    // Takes a new report. Records stay where they are while the number of sensors is the same
    // (the window and its dialogs may hold them); the chart's own state in each record is kept.
    void Update(std::vector<devices::TSensorInfo> Sensors) {
        if (Sensors.size() != Records.size()) {
            Records = std::move(Sensors);
            return;
        }
        for (size_t I = 0; I < Records.size(); ++I) {
            const int Series = Records[I].Settings[devices::swSeriesIndex];
            const int Colour = Records[I].Settings[devices::swSeriesColor];
            Records[I] = std::move(Sensors[I]);
            int& NewSeries = Records[I].Settings[devices::swSeriesIndex];
            if (NewSeries != devices::seriesOffChart && Series != devices::seriesOffChart) {
                NewSeries = Series;
                Records[I].Settings[devices::swSeriesColor] = Colour;
            }
        }
    }

    int Count() const { return static_cast<int>(Records.size()); }
    devices::TSensorInfo* Items(int Index) {
        return Index >= 0 && Index < Count() ? &Records[static_cast<size_t>(Index)] : nullptr;
    }
    const devices::TSensorInfo* Items(int Index) const {
        return Index >= 0 && Index < Count() ? &Records[static_cast<size_t>(Index)] : nullptr;
    }
    int IndexOf(const devices::TSensorInfo* Item) const {
        for (int I = 0; I < Count(); ++I)
            if (&Records[static_cast<size_t>(I)] == Item)
                return I;
        return -1;
    }
    int IndexOfName(const std::string& Name) const {
        for (int I = 0; I < Count(); ++I)
            if (Records[static_cast<size_t>(I)].Name == Name)
                return I;
        return -1;
    }
    // High and low alarm limits in the display scale.
    std::pair<double, double> GetLimits(int Index) const {
        return devices::LimitsOf(Records.at(static_cast<size_t>(Index)).Values, Scale);
    }

    devices::TTempFormat Scale = devices::tfCelsius;
    std::string Adapter;
    std::string Port;
    uint32_t TimeConv = 0;
    bool Online = false;

private:
    std::vector<devices::TSensorInfo> Records;
};

} // namespace vantrel::app
