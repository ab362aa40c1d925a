#pragma once
// Small conversions the main window's files share: colour numbers, text, and the sensor
// settings the window reads.

#include "devices/DeviceRecord.h"
#include "dialogs/ColorList.h"

#include <QColor>
#include <QString>

#include <string>

namespace vantrel::app::window {

inline QColor FromTColor(uint32_t C) {
    return dialogs::ColorOf(C);
}
inline uint32_t ToTColor(QColor C) {
    return static_cast<uint32_t>(C.red()) | (static_cast<uint32_t>(C.green()) << 8) |
           (static_cast<uint32_t>(C.blue()) << 16);
}
inline QString Q(const std::string& S) {
    return QString::fromStdString(S);
}
inline std::string S(const QString& Q) {
    return Q.toStdString();
}

// An alarm limit in the table: a dash until the sensor's scratchpad has been read, since the
// record's zeros are no limit the sensor holds.
inline QString LimitText(const devices::TSensorInfo& Sensor, devices::TTempFormat Format,
                         double Limit) {
    if (!Sensor.LimitsKnown)
        return QStringLiteral("—");
    return devices::IsTemperature(Limit) ? Q(devices::FormatTemp(Format, 0, Limit)) : QString();
}

inline int& SeriesIndexOf(devices::TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swSeriesIndex];
}
inline int32_t OptionsOf(const devices::TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swOptions];
}
inline int32_t DisplayOf(const devices::TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swDisplay];
}

} // namespace vantrel::app::window
