#pragma once
// The monitoring state, shared by the monitor and every front end that reports it.

#include <cstdint>

namespace vantrel::monitor {

enum class TMonitorState : uint8_t { Running = 1, Stopped = 2, Offline = 3, Paused = 4 };

// "running", "stopped", "paused", "offline": the state's word in every output for scripts.
const char* StateName(TMonitorState State);

} // namespace vantrel::monitor
