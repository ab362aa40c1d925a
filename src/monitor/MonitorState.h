#pragma once
// The monitoring state, shared by the monitor and every front end that reports it.

#include <cstdint>

namespace vantrel::monitor {

enum TMonitorState : uint8_t { msRunning = 1, msStopped = 2, msOffline = 3, msPaused = 4 };

// "running", "stopped", "paused", "offline": the state's word in every output for scripts.
const char* StateName(TMonitorState State);

} // namespace vantrel::monitor
