#pragma once
// vantrel-cli: the program's device work without windows, on the same data folder and files:
// search the network, read the sensors, write alarm limits, drive switches.
//
// Exit status: 0 success, 1 a device or file error (the program's own error text on stderr),
// 2 bad usage (the usage text on stderr).

#include "platform/EventPump.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

std::string UsageText();
// Runs one command line (without the program name). Waits and the simulated networks' clock go
// through Pump.
int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
           platform::TEventPump& Pump);

} // namespace vantrel::cli
