// Runs a fuzz target over the files of its corpus once each, without a fuzzer: the corpus is a
// regression test with any compiler.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> Files;
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& Entry : std::filesystem::directory_iterator(argv[i]))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
        } else {
            Files.emplace_back(argv[i]);
        }
    }
    if (Files.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 1;
    }
    for (const auto& File : Files) {
        std::ifstream In(File, std::ios::binary);
        const std::string Bytes{std::istreambuf_iterator<char>(In), {}};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs\n", Files.size());
    return 0;
}
