#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::test {

TTempDir::TTempDir() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        throw std::runtime_error("cannot create a temporary folder");
    Dir = Template;
}

TTempDir::~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Dir, Ignored);
}

void TTempDir::Write(const std::string& Name, const std::string& Content) const {
    std::ofstream Out(File(Name), std::ios::binary);
    Out << Content;
}

std::string TTempDir::Read(const std::string& Name) const {
    std::ifstream In(File(Name), std::ios::binary);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    return Buffer.str();
}

int FreeLoopbackPort() {
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
        getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
        throw std::runtime_error("no free loopback port");
    close(Fd);
    return ntohs(A.sin_port);
}

} // namespace vantrel::test
