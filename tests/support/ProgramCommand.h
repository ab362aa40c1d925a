#pragma once
// How a test starts one of the project's programs. A cross build's programs run under the
// build's emulator (VANTREL_EMULATOR, qemu-user; empty for a native build): the kernel may not
// know how to start them itself.

#include <string>
#include <vector>

namespace vantrel::test {

// Program, or the emulator followed by Program.
inline std::vector<std::string> ProgramCommand(const std::string& Program) {
    const std::string Emulator = VANTREL_EMULATOR;
    if (Emulator.empty())
        return {Program};
    return {Emulator, Program};
}

} // namespace vantrel::test
