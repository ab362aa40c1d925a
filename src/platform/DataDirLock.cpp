#include "platform/DataDirLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

bool Lock(int Fd, short Type) {
    struct flock L {};
    L.l_type = Type;
    L.l_whence = SEEK_SET;
    return ::fcntl(Fd, F_OFD_SETLK, &L) == 0;
}

} // namespace

TDataDirLock::~TDataDirLock() {
    if (Fd >= 0)
        ::close(Fd); // closing the last descriptor drops the lock
}

bool TDataDirLock::Acquire(const std::string& DataDir, const std::string& Program) {
    const std::string Path = DataDir + "/vantrel.lock";
    Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Fd < 0) {
        ErrorText = Path + ": " + std::strerror(errno);
        return false;
    }
    if (!Lock(Fd, F_WRLCK)) {
        const int Code = errno;
        char Text[256] = {};
        const ssize_t N = ::pread(Fd, Text, sizeof Text - 1, 0);
        std::string Who(Text, N > 0 ? static_cast<size_t>(N) : 0);
        while (!Who.empty() && (Who.back() == '\n' || Who.back() == '\r'))
            Who.pop_back();
        ::close(Fd);
        Fd = -1;
        if (Code != EAGAIN && Code != EACCES) {
            ErrorText = Path + ": " + std::strerror(Code);
            return false;
        }
        HolderText = Who.empty() ? std::string("another program") : Who;
        return false;
    }
    const std::string Me = Program + " (pid " + std::to_string(::getpid()) + ")\n";
    // Without the record the lock holds all the same; only a refused program's message lacks
    // the name.
    const bool Recorded = ::ftruncate(Fd, 0) == 0 &&
                          ::pwrite(Fd, Me.data(), Me.size(), 0) == static_cast<ssize_t>(Me.size());
    (void)Recorded;
    return true;
}

} // namespace vantrel::platform
