#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::test {

TempDir::TempDir() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        throw std::runtime_error("cannot create a temporary folder");
    Dir = Template;
}

TempDir::~TempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Dir, Ignored);
}

void TempDir::Write(const std::string& Name, const std::string& Content) const {
    std::ofstream Out(File(Name), std::ios::binary);
    Out << Content;
}

std::string TempDir::Read(const std::string& Name) const {
    std::ifstream In(File(Name), std::ios::binary);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    return Buffer.str();
}

} // namespace vantrel::test
