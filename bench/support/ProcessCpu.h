#pragma once
// The process's CPU time, for benchmarks that report CPU over wall-clock time.

#include <ctime>

namespace vantrel::bench {

inline double ProcessCpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

} // namespace vantrel::bench
