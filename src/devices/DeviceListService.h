#pragma once
// The edits of the sensor, switch and port lists that keep them consistent with each other: what
// a new device starts with, the 255-device limit, unique names, deletes that reach into the other
// lists, clearing, user ports, the network search, and the sensors' actuator links, which live in
// memory only and are rebuilt whenever the lists load. The sensor manager, the command line and the
// monitor all edit the lists through here; none of it asks the user anything.

#include "devices/BusHealth.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel::devices {

// Journal entries of list edits, numbered as the message catalogue numbers their texts.
enum TListJournal {
    ljSensorsAdded = 34,
    ljSwitchesAdded = 35,
    ljSensorDeleted = 38,
    ljSwitchDeleted = 39,
    ljPortDeleted = 40,
    ljSensorRenamed = 44,
    ljSwitchRenamed = 46,
    ljPortRenamed = 48,
};

enum class TRenameResult {
    Renamed,
    Unchanged,  // the trimmed name is the current one, or the device keeps its name
    Blank,      // nothing but blanks: the old name stays
    Taken,      // another device of the same kind has it: the old name stays
    TooLong,    // longer than the list files hold (ListNameMax characters): the old name stays
    Unstorable, // characters that Windows-1251 (the list files' text) lacks: the old name stays
};

enum class TReplaceResult {
    Replaced,
    NotListed,        // the old sensor is not in the sensor list
    NotThermometer,   // the new ROM is no DS18S20/DS1820 or DS18B20
    AlreadyListed,    // the new sensor is in the list already
    NotAnswering,     // the new sensor does not answer on the bus
    LimitsNotWritten, // the old limits could not be written into the new sensor
};

// The journal event of a replacement and its extra text.
inline constexpr const char* SensorReplacedEvent = "Sensor replaced";
std::string ReplacementExtra(const std::string& Name, const std::string& OldId,
                             const std::string& NewId);
// Why a replacement by the sensor NewId was refused.
std::string ReplaceRefusal(TReplaceResult Result, const std::string& NewId);

struct TSearchCounts {
    // Found counts every device met; Added is negative when the search failed (a result code).
    int SensorsFound = 0, SensorsAdded = 0, SwitchesFound = 0, SwitchesAdded = 0;
};

// Where the three lists are kept.
struct TListFiles {
    std::string Sensors, Switches, Ports;
};
// The list files of the data folder Folder.
TListFiles ListFilesIn(const std::string& Folder);

class TDeviceListService {
public:
    static constexpr int MaxDevices = 255;

    TDeviceListService(TSensorList& Sensors, TSwitchList& Switches, TPortList& Ports);
    TDeviceListService(const TDeviceListService&) = delete;
    TDeviceListService& operator=(const TDeviceListService&) = delete;

    TSensorList& Sensors() const { return SensorLst; }
    TSwitchList& Switches() const { return SwitchLst; }
    TPortList& Ports() const { return PortLst; }

    // Loads the three lists (switches are read as they load), resets the sensors' chart series
    // and rebuilds the actuator links.
    void Load(const TListFiles& Files);
    // Why each file that could not be written failed, naming the file; empty when all three
    // were written.
    std::vector<std::string> Save(const TListFiles& Files);

    // The settings a device found by a search starts with. The first sensor of an empty list is
    // shown in the status bar.
    void PrepareNewSensor(TSensorInfo& Item) const;
    static void PrepareNewSwitch(TSensorInfo& Item);

    // Switches first, then sensors; each list stops at MaxDevices. OnNext is told each device
    // met with the running count and returns false to cancel; a cancel skips the sensor search.
    // New sensors are converted and read at once, so their limits are known.
    TSearchCounts Search(const std::function<bool(int Found)>& OnNext);

    // Names are compared trimmed and case-blind with the devices of the same kind; the name is
    // stored as typed. The three parallel ports keep their names.
    TRenameResult Rename(TSensorInfo& Item, const std::string& Name);
    // Whether Item may be renamed and deleted (not one of the three parallel ports).
    bool IsEditable(const TSensorInfo& Item) const;

    // Deleting a switch switches it off and drops the sensor actions that use it; deleting a
    // sensor renumbers the switches' owners; deleting a port turns its bits off and drops the
    // actions that use them. False when Item is not in a list or cannot be deleted.
    bool Delete(TSensorInfo& Item);
    // A new sensor on the bus takes the place of Old: the record keeps its place in the list and
    // with it the name, number, enabled flag, options, chart colour and series, display bits and
    // actuator links (switch owners are list positions and actuators point at the record). Old's
    // alarm limits, when a reading since the list was loaded showed them, are written into the
    // new sensor; the limits are whole degrees Celsius in both families, so a DS18S20 and a
    // DS18B20 may replace each other. Health (if given) moves its history to the new ROM.
    // Nothing changes unless the result is Replaced. LimitsCarried tells whether the limits
    // were written.
    TReplaceResult Replace(TSensorInfo& Old, const TRom& New, TBusHealth* Health,
                           bool* LimitsCarried = nullptr);
    // The thermometers a search finds on the bus that are not in the sensor list (Result: the
    // search's result code, negative when it failed). Pump drives the search's waits.
    std::vector<TRom> UnlistedSensors(platform::TEventPump& Pump, int& Result) const;

    // Empties the sensor and switch lists (numbering starts again) and resets the ports.
    void Clear();
    // Adds "I/O Port_N" at the first free address from 128 on (N = address - 128).
    TSensorInfo* AddPort();

    // Rebuilds the sensors' actuator links from the switches' owners and drops actions whose
    // switch or port is gone.
    void RebuildLinks();

    // A journal entry (message number, extra text) for each edit.
    std::function<void(int Message, const std::string& Extra)> OnJournal;
    // Drives a port actuator bit (address * 1000 + bit) on or off.
    std::function<void(int32_t Code, bool On)> DoPort;

private:
    void Journal(int Message, const std::string& Extra) const;
    void DeleteSwitch(TSensorInfo& Item);
    void DeleteSensor(TSensorInfo& Item);
    void DeletePort(TSensorInfo& Item);

    TSensorList& SensorLst;
    TSwitchList& SwitchLst;
    TPortList& PortLst;
};

bool IsSensor(const TSensorInfo& Item);

} // namespace vantrel::devices
