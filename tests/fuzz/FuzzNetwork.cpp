// Network files of the simulated 1-Wire network: any text is a network or a clear error.

#include "onewire/NetworkFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Error;
    const auto Net = vantrel::onewire::ParseNetwork(
        std::string(reinterpret_cast<const char*>(Data), Size), [] { return uint32_t{0}; }, Error);
    if (!Net && Error.empty())
        std::abort();
    return 0;
}
