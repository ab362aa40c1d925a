// Data log files: any bytes open (or are refused) for reading, and a scan sees what a load does;
// every order sorts; the statistics and every export format run over what was loaded.

#include "ScratchFolder.h"
#include "log/DataLog.h"
#include "log/LogCommands.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vantrel;
    const std::string File = fuzz::ScratchFolder() + "/in.log";
    if (!platform::WriteFileAtomically(File,
                                       std::string(reinterpret_cast<const char*>(Data), Size)))
        std::abort();
    platform::TVirtualEventPump Pump;
    log::TDataLog Log(Pump);
    Log.OnFilenameQuery = [&](devices::TComponent*, log::TLogType, std::string& Name) {
        Name = File;
    };
    Log.SetOpenMode(log::TLogParam::Read);
    Log.SetOpen(true);
    // A scan without loading sees exactly the records a load does.
    int Scanned = 0;
    const bool Scans = log::ScanDataLog(
        File, [&](const log::TLogRecord&, std::span<const int16_t>) { ++Scanned; });
    if (Scans != Log.GetOpen() || (Scans && Scanned != Log.Count()))
        std::abort();
    if (Log.GetOpen()) {
        for (int Kind = 0; Kind <= 6; ++Kind)
            for (const bool Ascending : {true, false}) {
                Log.Sort(Kind, Ascending);
                if (Log.Count() > 0 && !Log.Items(Log.Count() - 1))
                    std::abort();
            }
        for (const auto Type : {log::etTxt, log::etCSV, log::etHTML}) {
            Log.LogExport().ExportType = Type;
            Log.LogExport().Lines();
        }
        Log.SetOpen(false);
    }
    std::ostringstream Out, Err;
    log::RunLogCommand({"stats", File}, false, Out, Err);
    log::RunLogCommand({"dump", File}, false, Out, Err);
    return 0;
}
