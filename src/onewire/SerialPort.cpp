#include "onewire/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace vantrel::onewire {

namespace {
speed_t SpeedOf(uint32_t Baud) {
    switch (Baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

int64_t MonotonicMs() {
    timespec Ts{};
    clock_gettime(CLOCK_MONOTONIC, &Ts);
    return static_cast<int64_t>(Ts.tv_sec) * 1000 + Ts.tv_nsec / 1000000;
}

bool Vanished(int Errno) {
    return Errno == EIO || Errno == ENXIO || Errno == ENODEV || Errno == EBADF;
}
} // namespace

std::string OpenFailureReason(const std::string& Path, int Errno) {
    std::string Reason = Path + ": " + std::strerror(Errno);
    if (Errno == EACCES || Errno == EPERM) {
        // Joining the device's group helps only when it is a group for such devices and its
        // members may read and write it.
        struct stat St {};
        const group* G = stat(Path.c_str(), &St) == 0 ? getgrgid(St.st_gid) : nullptr;
        const std::string Name = G ? G->gr_name : "";
        const bool Joinable = Name == "dialout" || Name == "uucp" || Name == "plugdev";
        if (Joinable && (St.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
            Reason += " (the user is not in the group \"" + Name +
                      "\"; add the user to it and log in again)";
        else
            Reason += " (the device's permissions keep this user out; they must be changed, "
                      "e.g. by a udev rule)";
    } else if (Errno == EBUSY) {
        Reason += " (another program is using the adapter)";
    } else if (Errno == ENOENT) {
        Reason += " (no such device: is the adapter plugged in?)";
    }
    return Reason;
}

TSerialPort::TSerialPort(const std::string& Path) : DevicePath(Path) {
    Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        throw TAdapterError(linkPortNotAvailable, OpenFailureReason(Path, errno));
    // Two programs talking to one adapter at once would corrupt each other's traffic. The
    // terminal's exclusive mode keeps other users out (but not root); the lock keeps out every
    // program that locks its port too, root's included.
    if (!isatty(Fd) || ioctl(Fd, TIOCEXCL) != 0 || flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        const int E = !isatty(Fd) ? ENOTTY : errno == EWOULDBLOCK ? EBUSY : errno;
        close(Fd);
        Fd = -1;
        throw TAdapterError(linkPortNotAvailable, OpenFailureReason(Path, E));
    }
    try {
        ApplySettings(9600);
    } catch (...) {
        close(Fd);
        Fd = -1;
        throw;
    }
}

TSerialPort::~TSerialPort() {
    if (Fd >= 0) {
        ioctl(Fd, TIOCNXCL);
        close(Fd);
    }
}

void TSerialPort::Fail(int Code, const std::string& What) const {
    throw TAdapterError(Code, DevicePath + ": " + What);
}

void TSerialPort::ApplySettings(uint32_t Baud) {
    const speed_t Speed = SpeedOf(Baud);
    if (Speed == B0)
        Fail(linkPortNotAvailable, "unsupported baud rate " + std::to_string(Baud));
    termios T{};
    if (tcgetattr(Fd, &T) != 0)
        Fail(linkPortNotAvailable, std::strerror(errno));
    cfmakeraw(&T);
    T.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    T.c_cflag |= CS8 | CLOCAL | CREAD;
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    cfsetispeed(&T, Speed);
    cfsetospeed(&T, Speed);
    // TCSADRAIN: what is on its way still goes out at the old rate.
    if (tcsetattr(Fd, TCSADRAIN, &T) != 0)
        Fail(Vanished(errno) ? linkPortNotAvailable : linkNoAnswer, std::strerror(errno));
    Rate = Baud;
}

void TSerialPort::SetBaud(uint32_t Baud) {
    ApplySettings(Baud);
}

void TSerialPort::SendBreak() {
    if (tcsendbreak(Fd, 0) != 0 && Vanished(errno))
        Fail(linkPortNotAvailable, std::strerror(errno));
}

void TSerialPort::Flush() {
    tcflush(Fd, TCIFLUSH);
}

void TSerialPort::Write(std::span<const uint8_t> Data) {
    if (LateBytes > 0)
        DropLateAnswer();
    if (ReadSinceWrite) {
        ++Exchanges;
        WrittenAtMs = MonotonicMs();
    }
    ReadSinceWrite = false;
    size_t Done = 0;
    const int64_t Deadline = MonotonicMs() + TimeoutFor(Data.size());
    while (Done < Data.size()) {
        const ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
        if (N > 0) {
            Done += static_cast<size_t>(N);
            continue;
        }
        if (N < 0 && errno != EAGAIN && errno != EINTR)
            Fail(linkPortNotAvailable, std::strerror(errno));
        const int64_t Left = Deadline - MonotonicMs();
        if (Left <= 0)
            Fail(linkNoAnswer, "the adapter does not take data");
        pollfd P{Fd, POLLOUT, 0};
        if (poll(&P, 1, static_cast<int>(Left)) > 0 && (P.revents & (POLLHUP | POLLERR)))
            Fail(linkPortNotAvailable, "the device has gone away");
    }
    BytesWritten += Data.size();
}

void TSerialPort::ReadExact(std::span<uint8_t> Data, int TimeoutMs) {
    ReadSinceWrite = true;
    size_t Done = 0;
    const int64_t Deadline = MonotonicMs() + TimeoutMs;
    while (Done < Data.size()) {
        const ssize_t N = read(Fd, Data.data() + Done, Data.size() - Done);
        if (N > 0) {
            Done += static_cast<size_t>(N);
            BytesRead += static_cast<uint64_t>(N);
            continue;
        }
        if (N < 0 && errno != EAGAIN && errno != EINTR)
            Fail(linkPortNotAvailable, std::strerror(errno));
        const int64_t Left = Deadline - MonotonicMs();
        if (Left <= 0) {
            LateBytes = Data.size() - Done;
            Fail(linkNoAnswer, "no answer from the adapter (" + std::to_string(Done) + " of " +
                                   std::to_string(Data.size()) + " bytes within " +
                                   std::to_string(TimeoutMs) + " ms)");
        }
        pollfd P{Fd, POLLIN, 0};
        const int R = poll(&P, 1, static_cast<int>(Left));
        if (R > 0 && !(P.revents & POLLIN) && (P.revents & (POLLHUP | POLLERR | POLLNVAL)))
            Fail(linkPortNotAvailable, "the device has gone away");
        if (R > 0 && N == 0 && (P.revents & POLLHUP))
            Fail(linkPortNotAvailable, "the device has gone away");
    }
    LearnAnswerTime(Data.size());
}

void TSerialPort::DropLateAnswer() {
    // Waits for the rest of the answer that came too late, as long as it would have taken, so
    // that it is not read as the answer to what follows.
    const int64_t Deadline = MonotonicMs() + TimeoutFor(LateBytes);
    uint8_t Buf[64];
    while (LateBytes > 0) {
        const ssize_t N = read(Fd, Buf, std::min(sizeof Buf, LateBytes));
        if (N > 0) {
            LateBytes -= static_cast<size_t>(N);
            continue;
        }
        const int64_t Left = Deadline - MonotonicMs();
        pollfd P{Fd, POLLIN, 0};
        if ((N < 0 && errno != EAGAIN && errno != EINTR) || Left <= 0 ||
            poll(&P, 1, static_cast<int>(Left)) <= 0 || !(P.revents & POLLIN))
            break;
    }
    LateBytes = 0;
    Flush();
}

void TSerialPort::LearnAnswerTime(size_t Count) {
    if (Count == 0)
        return;
    // Time per byte beyond the transfer at the line's rate. A slower answer counts at once, a
    // faster one brings the figure down gently: one quick answer says little about the next.
    const auto Bytes = static_cast<int64_t>(Count);
    const int64_t Transfer = (Bytes * 10 * 1000 + Rate - 1) / Rate;
    const int64_t Extra = std::max<int64_t>(0, MonotonicMs() - WrittenAtMs - Transfer);
    const int PerByte = static_cast<int>((Extra + Bytes - 1) / Bytes);
    SeenMsPerByte = std::max(PerByte, SeenMsPerByte - (SeenMsPerByte - PerByte + 3) / 4);
}

void TSerialPort::Drain(int Ms) {
    const int64_t Deadline = MonotonicMs() + Ms;
    uint8_t Buf[64];
    for (;;) {
        const int64_t Left = Deadline - MonotonicMs();
        if (Left <= 0)
            return;
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, static_cast<int>(Left)) <= 0)
            return;
        if (!(P.revents & POLLIN))
            return;
        if (read(Fd, Buf, sizeof Buf) <= 0)
            return;
    }
}

int TSerialPort::TimeoutFor(size_t Count, int BusMsPerByte) const {
    const auto Bytes = static_cast<int64_t>(Count);
    const int64_t Transfer = (Bytes * 10 * 1000 + Rate - 1) / Rate; // 10 bits per character
    return static_cast<int>(TimeoutBaseMs + 2 * Transfer +
                            Bytes * (BusMsPerByte + 2 * SeenMsPerByte));
}

} // namespace vantrel::onewire
