#include "onewire/emul/PtyServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::emul {

namespace {
[[noreturn]] void SystemFailure(const std::string& What) {
    throw std::runtime_error(What + ": " + std::strerror(errno));
}

// The character format of a line: size, stop bits, parity.
unsigned FormatOf(const termios& T) {
    return static_cast<unsigned>(T.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD));
}

uint32_t BaudOf(speed_t S) {
    switch (S) {
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 9600;
    }
}
} // namespace

TPtyServer::TPtyServer(TAdapterEmulator& Emulator) : Emu(Emulator) {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0)
        SystemFailure("cannot create a pseudo-terminal");
    if (grantpt(Master) != 0 || unlockpt(Master) != 0)
        SystemFailure("cannot unlock the pseudo-terminal");
    char Name[128];
    if (ptsname_r(Master, Name, sizeof Name) != 0)
        SystemFailure("cannot name the pseudo-terminal");
    Slave = Name;
    int On = 1;
    if (ioctl(Master, TIOCPKT, &On) != 0)
        SystemFailure("cannot put the pseudo-terminal in packet mode");
    termios T{};
    tcgetattr(Master, &T);
    cfmakeraw(&T);
    cfsetispeed(&T, B9600);
    cfsetospeed(&T, B9600);
    T.c_lflag |= EXTPROC;
    tcsetattr(Master, TCSANOW, &T);
    LineFormat = FormatOf(T);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (Wake < 0 || Watch < 0 || inotify_add_watch(Watch, Slave.c_str(), IN_OPEN) < 0)
        SystemFailure("cannot watch the pseudo-terminal");
    Emu.Break();
}

TPtyServer::~TPtyServer() {
    for (int Fd : {Master, Wake, Watch})
        if (Fd >= 0)
            close(Fd);
}

void TPtyServer::Stop() {
    Stopping = true;
    const uint64_t One = 1;
    [[maybe_unused]] const auto R = write(Wake, &One, sizeof One);
}

void TPtyServer::Vanish() {
    Vanishing = true;
    const uint64_t One = 1;
    [[maybe_unused]] const auto R = write(Wake, &One, sizeof One);
}

void TPtyServer::ResetCounters() {
    RoundTrips = BytesIn = BytesOut = Breaks = 0;
    AnsweredSinceInput = true;
}

// Returns false when serving must end.
bool TPtyServer::HandleWake() {
    uint64_t Count;
    [[maybe_unused]] const auto R = read(Wake, &Count, sizeof Count);
    if (Vanishing && Master >= 0) {
        close(Master);
        Master = -1;
    }
    return !Stopping;
}

bool TPtyServer::Sleep(int Ms) {
    pollfd P{Wake, POLLIN, 0};
    if (poll(&P, 1, Ms) > 0)
        return HandleWake() && Master >= 0;
    return true;
}

// The slave side is closed: wait (without spinning) until a program opens it again.
bool TPtyServer::WaitForClient() {
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Emu.Break();
        termios T{};
        if (tcgetattr(Master, &T) == 0) {
            LineBaud = BaudOf(cfgetospeed(&T));
            LineFormat = FormatOf(T);
        }
    }
    for (;;) {
        char Events[512];
        while (read(Watch, Events, sizeof Events) > 0) {
        }
        pollfd M{Master, POLLIN, 0};
        if (poll(&M, 1, 0) >= 0 && !(M.revents & POLLHUP))
            return true;
        pollfd P[2] = {{Watch, POLLIN, 0}, {Wake, POLLIN, 0}};
        if (poll(P, 2, -1) < 0 && errno != EINTR)
            return false;
        if ((P[1].revents & POLLIN) && (!HandleWake() || Master < 0))
            return false;
    }
}

void TPtyServer::LineSettingsChanged() {
    termios T{};
    if (tcgetattr(Master, &T) != 0)
        return;
    const uint32_t Baud = BaudOf(cfgetospeed(&T));
    const unsigned Format = FormatOf(T);
    if (Baud != LineBaud || Format != LineFormat) {
        LineBaud = Baud;
        LineFormat = Format;
        if (Emu.LineChanged(Baud))
            ++Breaks;
    }
    // The client's settings may clear EXTPROC; set it again so its next change is reported too.
    // Our own change is reported back as well and, changing nothing, is ignored.
    if (!(T.c_lflag & EXTPROC)) {
        T.c_lflag |= EXTPROC;
        tcsetattr(Master, TCSANOW, &T);
    }
}

void TPtyServer::Answer(const uint8_t* Data, size_t Count) {
    std::vector<uint8_t> Out;
    uint32_t Baud = 9600;
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        termios T{};
        if (tcgetattr(Master, &T) == 0)
            Baud = BaudOf(cfgetospeed(&T));
        if (AnsweredSinceInput)
            ++RoundTrips;
        AnsweredSinceInput = false;
        BytesIn += Count;
        Emu.Receive(Data, Count, Baud, Out);
        if (Out.empty() || Mute)
            return;
        // Counted before the answer leaves: once it arrives the host may look at the counters.
        BytesOut += Out.size();
        AnsweredSinceInput = true;
    }
    if (Garbage)
        for (uint8_t& B : Out)
            B = static_cast<uint8_t>(B ^ 0xA5);
    if (const int Delay = LatencyMs + ReplyDelayMs * static_cast<int>(Out.size()); Delay > 0)
        if (!Sleep(Delay))
            return;
    size_t Done = 0;
    while (Done < Out.size() && Master >= 0 && !Stopping) {
        const ssize_t N = write(Master, Out.data() + Done, Out.size() - Done);
        if (N > 0) {
            Done += static_cast<size_t>(N);
        } else if (N < 0 && errno == EAGAIN) {
            pollfd P{Master, POLLOUT, 0};
            poll(&P, 1, 100);
        } else {
            return;
        }
    }
    if (AnswersLeft > 0 && --AnswersLeft == 0)
        Vanish();
}

void TPtyServer::Serve() {
    uint8_t Buf[4096];
    while (!Stopping) {
        if (Master < 0) { // vanished: nothing more to serve until stopped
            pollfd P{Wake, POLLIN, 0};
            if (poll(&P, 1, -1) > 0)
                HandleWake();
            continue;
        }
        pollfd P[2] = {{Master, POLLIN, 0}, {Wake, POLLIN, 0}};
        if (poll(P, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (P[1].revents & POLLIN) {
            if (!HandleWake())
                return;
            continue;
        }
        if (P[0].revents & POLLIN) {
            const ssize_t N = read(Master, Buf, sizeof Buf);
            if (N > 0) {
                if (Buf[0] == TIOCPKT_DATA) {
                    if (N > 1)
                        Answer(Buf + 1, static_cast<size_t>(N - 1));
                } else {
                    std::lock_guard<std::mutex> Lock(Mutex);
                    if (Buf[0] & TIOCPKT_FLUSHWRITE)
                        Emu.HostFlushed();
                    if (Buf[0] & TIOCPKT_IOCTL)
                        LineSettingsChanged();
                }
                continue;
            }
            if (N < 0 && errno == EAGAIN)
                continue;
            if (!WaitForClient())
                return;
            continue;
        }
        if (P[0].revents & (POLLHUP | POLLERR))
            if (!WaitForClient())
                return;
    }
}

// ---- thread ----

TEmulatorThread::TEmulatorThread(const std::string& Adapter,
                                 std::shared_ptr<onewire::TSimulatedNetwork> Network)
    : Emu(MakeEmulator(Adapter, std::move(Network))), Server(std::make_unique<TPtyServer>(*Emu)),
      Thread([this] { Server->Serve(); }) {}

TEmulatorThread::~TEmulatorThread() {
    Server->Stop();
    Thread.join();
}

} // namespace vantrel::emul
