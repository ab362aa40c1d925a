#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {
bool Fail(std::string* Error, const std::string& What, int Code) {
    if (Error)
        *Error = What + ": " + std::strerror(Code);
    return false;
}
} // namespace

bool WriteFileAtomically(const std::string& Path, std::string_view Content, std::string* Error) {
    std::string Temp = Path + ".XXXXXX";
    const int Fd = mkstemp(Temp.data());
    if (Fd < 0)
        return Fail(Error, "cannot create " + Path, errno);
    // Keep the permissions of the file being replaced, or the usual ones for a new file.
    struct stat Old {};
    const mode_t Mode = stat(Path.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : 0644;
    fchmod(Fd, Mode);
    size_t Done = 0;
    while (Done < Content.size()) {
        const ssize_t n = write(Fd, Content.data() + Done, Content.size() - Done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int Code = errno;
            close(Fd);
            unlink(Temp.c_str());
            return Fail(Error, "cannot write " + Path, Code);
        }
        Done += static_cast<size_t>(n);
    }
    if (fsync(Fd) != 0 || close(Fd) != 0) {
        const int Code = errno;
        unlink(Temp.c_str());
        return Fail(Error, "cannot write " + Path, Code);
    }
    if (rename(Temp.c_str(), Path.c_str()) != 0) {
        const int Code = errno;
        unlink(Temp.c_str());
        return Fail(Error, "cannot replace " + Path, Code);
    }
    return true;
}

bool ReadWholeFile(const std::string& Path, std::string& Content) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return false;
    std::ostringstream Buffer;
    Buffer << In.rdbuf();
    if (In.bad())
        return false;
    Content = std::move(Buffer).str();
    return true;
}

} // namespace vantrel::platform
