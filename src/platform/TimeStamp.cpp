#include "platform/TimeStamp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantrel::platform {

std::string Rfc3339Text(TDateTime Value) {
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(SystemFromDateTime(Value));
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    char Text[40];
    const size_t N = std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%S", &Local);
    const long Offset = Local.tm_gmtoff / 60;
    std::snprintf(Text + N, sizeof Text - N, "%c%02ld:%02ld", Offset < 0 ? '-' : '+',
                  std::labs(Offset) / 60, std::labs(Offset) % 60);
    return Text;
}

} // namespace vantrel::platform
