// Writes the seed files of the binary fuzz corpora with the program's own writers: a short data
// log and the three list files. Usage: fuzz_make_seeds FOLDER (made by the build).

#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "log/DataLog.h"
#include "platform/EventPump.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Makes the seed folders, writes a log of four records, then saves three lists with a few fixed
// entries. The log and the sensor list share one virtual event pump, which the loop moves forward
// by hand. Returns 2 for a wrong argument count, 1 when a list save or the log reports an error,
// and 0 otherwise.
int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds FOLDER\n");
        return 2;
    }
    const std::string Dir = argv[1];
    std::filesystem::create_directories(Dir + "/fuzz_datalog");
    std::filesystem::create_directories(Dir + "/fuzz_lists");

    platform::TVirtualEventPump Pump;
    const devices::TRom B20{0x28, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xA1};
    const devices::TRom S20{0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3C};
    log::TDataLog Log(Pump);
    Log.OnFilenameQuery = [&](devices::TComponent*, log::TLogType, std::string& Name) {
        Name = Dir + "/fuzz_datalog/seed.log";
    };
    // Deletes the log of an earlier run, so the seed holds just the four records written below.
    std::filesystem::remove(Dir + "/fuzz_datalog/seed.log");
    Log.SetOpen(true);
    for (int i = 0; i < 4; ++i) {
        devices::TSensorInfo Sensor(i % 2 ? B20 : S20);
        Sensor.Name = i % 2 ? "Котёл" : "Улица";
        // Every record carries 13 equal values, i * 40: 0, 40, 80 and 120 over the loop, with S20
        // on even turns and B20 on odd ones.
        Sensor.Values.assign(13, static_cast<int16_t>(i * 40));
        Pump.Advance(60000);
        Log.WriteRecord(Sensor);
    }
    Log.SetOpen(false);

    devices::TSensorList Sensors(Pump);
    Sensors.AddSensor(B20);
    Sensors.AddSensor(S20);
    devices::TSwitchList Switches;
    Switches.AddSwitch({0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x00});
    devices::TPortList Ports;
    Ports.AddPort("LPT4", 0x2BC, 8);
    // The first save that fails skips the ones after it.
    const bool Saved = Sensors.SaveToFile(Dir + "/fuzz_lists/temp_lst.dat") == 0 &&
                       Switches.SaveToFile(Dir + "/fuzz_lists/Sw_lst.dat") == 0 &&
                       Ports.SaveToFile(Dir + "/fuzz_lists/Port_lst.dat") == 0;
    return Saved && Log.LastError() == 0 ? 0 : 1;
}
