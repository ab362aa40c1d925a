#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

// Temporary files of a save are named FILE + TempMarker + six random characters.
constexpr std::string_view TempMarker = ".saving-";

bool Fail(std::string* Error, const std::string& What, int Code) {
    if (Error)
        *Error = What + ": " + std::strerror(Code);
    return false;
}

bool Fail(std::string* Error, int Code) {
    if (Error)
        *Error = std::strerror(Code);
    return false;
}

bool FailText(std::string* Error, const std::string& What) {
    if (Error)
        *Error = What;
    return false;
}

std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

} // namespace

bool ResolveWritePath(const std::string& Path, std::string& Target, std::string* Error) {
    std::string Current = Path;
    for (int Hops = 0; Hops < 40; ++Hops) {
        struct stat St {};
        if (lstat(Current.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) {
            Target = Current;
            return true;
        }
        char Link[PATH_MAX];
        const ssize_t n = readlink(Current.c_str(), Link, sizeof Link - 1);
        if (n < 0)
            return Fail(Error, "cannot follow the link " + Path, errno);
        const std::string To(Link, static_cast<size_t>(n));
        Current = !To.empty() && To[0] == '/' ? To : FolderOf(Current) + "/" + To;
    }
    return Fail(Error, "cannot follow the link " + Path, ELOOP);
}

bool WriteFileAtomically(const std::string& Path, std::string_view Content, std::string* Error,
                         int NewMode) {
    std::string Target;
    if (!ResolveWritePath(Path, Target, Error))
        return false;
    // Keep the permissions of the file being replaced, or the usual ones for a new file.
    struct stat Old {};
    mode_t Mode = 0644;
    if (stat(Target.c_str(), &Old) == 0) {
        if (!S_ISREG(Old.st_mode))
            return FailText(Error, "cannot write " + Path + ": not a regular file");
        Mode = Old.st_mode & 07777;
    }
    if (NewMode >= 0)
        Mode = static_cast<mode_t>(NewMode);
    std::string Temp = Target + std::string(TempMarker) + "XXXXXX";
    const int Fd = mkostemp(Temp.data(), O_CLOEXEC);
    if (Fd < 0)
        return Fail(Error, "cannot create " + Path, errno);
    fchmod(Fd, Mode);
    size_t Done = 0;
    while (Done < Content.size()) {
        const ssize_t n = write(Fd, Content.data() + Done, Content.size() - Done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int Code = n == 0 ? ENOSPC : errno;
            close(Fd);
            unlink(Temp.c_str());
            return Fail(Error, "cannot write " + Path, Code);
        }
        Done += static_cast<size_t>(n);
    }
    if (fsync(Fd) != 0) {
        const int Code = errno;
        close(Fd);
        unlink(Temp.c_str());
        return Fail(Error, "cannot write " + Path, Code);
    }
    if (close(Fd) != 0) {
        const int Code = errno;
        unlink(Temp.c_str());
        return Fail(Error, "cannot write " + Path, Code);
    }
    if (rename(Temp.c_str(), Target.c_str()) != 0) {
        const int Code = errno;
        unlink(Temp.c_str());
        return Fail(Error, "cannot replace " + Path, Code);
    }
    return true;
}

bool ReadWholeFile(const std::string& Path, std::string& Content, size_t MaxSize,
                   std::string* Error) {
    struct stat St {};
    if (stat(Path.c_str(), &St) != 0)
        return Fail(Error, errno);
    if (!S_ISREG(St.st_mode))
        return FailText(Error, "not a regular file");
    // Not blocking: should a FIFO take the place of the file between the look and the open,
    // the open returns at once and the second look refuses it.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return Fail(Error, errno);
    if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        close(Fd);
        return FailText(Error, "not a regular file");
    }
    if (static_cast<unsigned long long>(St.st_size) > MaxSize) {
        close(Fd);
        return FailText(Error, "larger than " + std::to_string(MaxSize / 1024) + " KB");
    }
    std::string Bytes(static_cast<size_t>(St.st_size), '\0');
    size_t Done = 0;
    // A file that grows while it is read is taken as it was when it was opened.
    while (Done < Bytes.size()) {
        const ssize_t n = read(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int Code = errno;
            close(Fd);
            return Fail(Error, Code);
        }
        if (n == 0)
            break;
        Done += static_cast<size_t>(n);
    }
    close(Fd);
    Bytes.resize(Done);
    Content = std::move(Bytes);
    return true;
}

int RemoveInterruptedSaves(const std::string& Folder) {
    DIR* D = opendir(Folder.c_str());
    if (!D)
        return 0;
    int Removed = 0;
    while (const dirent* E = readdir(D)) {
        const std::string_view Name = E->d_name;
        const size_t At = Name.rfind(TempMarker);
        if (At == std::string_view::npos || At == 0 || Name.size() != At + TempMarker.size() + 6)
            continue;
        struct stat St {};
        if (fstatat(dirfd(D), E->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode) ||
            St.st_uid != geteuid())
            continue;
        if (unlinkat(dirfd(D), E->d_name, 0) == 0)
            ++Removed;
    }
    closedir(D);
    return Removed;
}

} // namespace vantrel::platform
