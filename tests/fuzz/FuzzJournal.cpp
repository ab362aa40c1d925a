// The journal file: any bytes load; saving what was loaded and loading it again gives the same
// entries.

#include "log/EventLog.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using vantrel::log::TEventLog;
    TEventLog First;
    First.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
    TEventLog Second;
    Second.LoadFromBytes(First.ToFileBytes());
    if (Second.Count() != First.Count())
        std::abort();
    for (int i = 0; i < First.Count(); ++i) {
        const auto &A = First.Entry(i), &B = Second.Entry(i);
        if (A.Date != B.Date || A.Event != B.Event || A.Extra != B.Extra)
            std::abort();
    }
    return 0;
}
