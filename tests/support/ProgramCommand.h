#pragma once
// How a test starts one of the project's programs, and how long they may take. A cross build's
// programs run under the build's emulator (VANTREL_EMULATOR, qemu-user; empty for a native
// build): the kernel may not know how to start them itself.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

// How many times longer than natively a program may take to answer: emulated code runs many
// times slower than the machine's own.
inline constexpr int TimeScale = std::string_view(VANTREL_EMULATOR).empty() ? 1 : 10;

// Program, or the emulator followed by Program.
inline std::vector<std::string> ProgramCommand(const std::string& Program) {
    const std::string Emulator = VANTREL_EMULATOR;
    if (Emulator.empty())
        return {Program};
    return {Emulator, Program};
}

} // namespace vantrel::test
