#pragma once
// A folder for the targets that go through files. It lies on a memory file system where there
// is one: each save is flushed to disk, which would cost far more than the parsing being
// fuzzed. Removed with what it holds when the program ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vantrel::fuzz {

inline const std::string& ScratchFolder() {
    static const std::string Made = [] {
        namespace fs = std::filesystem;
        std::error_code Ignored;
        std::string Template = (fs::is_directory("/dev/shm", Ignored) ? fs::path("/dev/shm")
                                                                      : fs::temp_directory_path())
                                   .string() +
                               "/vantrel-fuzz-XXXXXX";
        if (!mkdtemp(Template.data()))
            std::abort();
        return Template;
    }();
    // Registered after the name is made, so it runs before the name goes at exit.
    static const bool RemovedAtExit = std::atexit([] {
                                          std::error_code Ignored;
                                          std::filesystem::remove_all(ScratchFolder(), Ignored);
                                      }) == 0;
    (void)RemovedAtExit;
    return Made;
}

} // namespace vantrel::fuzz
