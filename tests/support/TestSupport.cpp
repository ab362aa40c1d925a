#include "support/TestSupport.h"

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

} // namespace vantrel::test
