#pragma once
// Small helpers shared by the tests.

#include <string>

namespace vantrel::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return Dir; }
    std::string File(const std::string& Name) const { return Dir + "/" + Name; }
    void Write(const std::string& Name, const std::string& Content) const;
    std::string Read(const std::string& Name) const;

private:
    std::string Dir;
};

// A TCP port on the loopback interface that nothing listens on now.
int FreeLoopbackPort();

} // namespace vantrel::test
