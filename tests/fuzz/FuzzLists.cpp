// The sensor, switch and port list files: any bytes load; saving what was loaded and loading it
// again gives the same file.

#include "ScratchFolder.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using vantrel::fuzz::ScratchFolder;

std::string Read(const std::string& Path) {
    std::string Content;
    if (!vantrel::platform::ReadWholeFile(Path, Content, vantrel::platform::MaxListFileSize))
        std::abort();
    return Content;
}

// Load, save, load the saved file, save again: the two saved files are the same.
template <class TList> void RoundTrip(TList& First, TList& Second, const std::string& In) {
    const std::string Once = ScratchFolder() + "/once.dat", Twice = ScratchFolder() + "/twice.dat";
    First.LoadFromFile(In);
    if (First.SaveToFile(Once) != 0)
        std::abort();
    Second.LoadFromFile(Once);
    if (Second.SaveToFile(Twice) != 0 || Read(Once) != Read(Twice))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vantrel;
    const std::string In = ScratchFolder() + "/in.dat";
    if (!platform::WriteFileAtomically(In, std::string(reinterpret_cast<const char*>(Data), Size)))
        std::abort();
    platform::TVirtualEventPump Pump;
    devices::TSensorList Sensors(Pump), SensorsAgain(Pump);
    RoundTrip(Sensors, SensorsAgain, In);
    devices::TSwitchList Switches, SwitchesAgain;
    RoundTrip(Switches, SwitchesAgain, In);
    devices::TPortList Ports, PortsAgain;
    RoundTrip(Ports, PortsAgain, In);
    return 0;
}
