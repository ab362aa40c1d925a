#pragma once
// One program at a time on a data folder: the window program and the monitoring service both
// keep the lists, the journal and the data log there. The lock is an open-file-description lock
// on "<folder>/vantrel.lock", which the kernel drops when the holder ends, however it ends; the
// file records the holder's program name and process id for the message to the one refused.

#include <string>

namespace vantrel::platform {

class TDataDirLock {
public:
    TDataDirLock() = default;
    ~TDataDirLock();
    TDataDirLock(const TDataDirLock&) = delete;
    TDataDirLock& operator=(const TDataDirLock&) = delete;

    // Takes the lock for Program; false when another holds it (Holder() names it) or the lock
    // file cannot be opened (Holder() is empty, Error() says why).
    [[nodiscard]] bool Acquire(const std::string& DataDir, const std::string& Program);
    // "vantrel-cli (pid 1234)" of the program that holds the lock.
    const std::string& Holder() const { return HolderText; }
    const std::string& Error() const { return ErrorText; }

private:
    int Fd = -1;
    std::string HolderText;
    std::string ErrorText;
};

} // namespace vantrel::platform
