#include "platform/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel::platform {

namespace {

std::string ModeText(mode_t Mode) {
    char Text[8];
    std::snprintf(Text, sizeof Text, "%04o", static_cast<unsigned>(Mode & 07777));
    return Text;
}

// Opens Path for reading without blocking: a FIFO or a device answers at once instead of
// waiting for a writer. -1 with Error when it cannot be opened or is not a regular file.
int OpenRegular(const std::string& Path, const std::string& What, struct stat& St,
                std::string& Error) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) {
        Error = What + " " + Path + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    if (fstat(Fd, &St) != 0) {
        Error = What + " " + Path + " cannot be read: " + std::strerror(errno);
    } else if (!S_ISREG(St.st_mode)) {
        const char* Kind = S_ISDIR(St.st_mode)                          ? "a directory"
                           : S_ISFIFO(St.st_mode)                       ? "a FIFO"
                           : S_ISSOCK(St.st_mode)                       ? "a socket"
                           : S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode) ? "a device"
                                                                        : "not a file";
        Error = What + " " + Path + " is " + Kind + ", not a regular file";
    } else {
        return Fd;
    }
    close(Fd);
    return -1;
}

} // namespace

bool IsRegularFile(const std::string& Path, const std::string& What, std::string& Error) {
    struct stat St {};
    const int Fd = OpenRegular(Path, What, St, Error);
    if (Fd < 0)
        return false;
    close(Fd);
    return true;
}

std::optional<std::string> ReadPasswordFile(const std::string& Path, bool OwnerOnly,
                                            const std::string& What, std::string& Error) {
    struct stat St {};
    const int Fd = OpenRegular(Path, What, St, Error);
    if (Fd < 0)
        return std::nullopt;
    std::string Text;
    // The mode is checked on the open file, so it cannot be swapped between check and read.
    if (OwnerOnly && (St.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        Error = What + " " + Path + " may be read by others (mode " + ModeText(St.st_mode) +
                "): allow only its owner (chmod 600)";
    } else {
        char Buffer[4096];
        ssize_t N;
        while ((N = read(Fd, Buffer, sizeof Buffer)) > 0 && Text.size() < 65536)
            Text.append(Buffer, static_cast<size_t>(N));
        if (N < 0)
            Error = What + " " + Path + " cannot be read: " + std::strerror(errno);
    }
    close(Fd);
    if (!Error.empty())
        return std::nullopt;
    Text.erase(std::min(Text.find('\n'), Text.size()));
    if (!Text.empty() && Text.back() == '\r')
        Text.pop_back();
    return Text;
}

std::optional<std::string> ReadCredential(const char* Directory, const std::string& Name,
                                          const std::string& What, std::string& Error) {
    if (!Directory || !*Directory)
        return std::string();
    const std::string Path = std::string(Directory) + "/" + Name;
    struct stat St {};
    if (lstat(Path.c_str(), &St) != 0)
        return std::string();
    return ReadPasswordFile(Path, false, What, Error);
}

} // namespace vantrel::platform
