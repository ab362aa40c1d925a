#include "app/UnixSignals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::app {

namespace {

int Pipe[2] = {-1, -1};

extern "C" void OnSignal(int Signal) {
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t N = ::write(Pipe[0], &Byte, 1);
}

} // namespace

TUnixSignals::TUnixSignals(QObject* Parent) : QObject(Parent) {
    if (Pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pipe) != 0)
        return;
    Notifier = std::make_unique<QSocketNotifier>(Pipe[1], QSocketNotifier::Read);
    connect(Notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char Byte = 0;
        if (::read(Pipe[1], &Byte, 1) == 1)
            emit Terminate(Byte);
    });
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int S : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(S, &Action, nullptr);
}

TUnixSignals::~TUnixSignals() {
    struct sigaction Action {};
    Action.sa_handler = SIG_DFL;
    for (int S : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(S, &Action, nullptr);
}

} // namespace vantrel::app
