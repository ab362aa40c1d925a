#pragma once
// The data folder: where the settings, device lists, journal, logs, language and sound files
// live. Chosen in this order: the folder given with --data-dir; the program's own folder when
// it holds the program's assets and can be written (a build tree or an unpacked archive);
// otherwise $XDG_DATA_HOME/vantrel (~/.local/share/vantrel), filled on first use with the
// assets installed beside the program.

#include <string>

namespace vantrel::platform {

struct DataDirChoice {
    std::string Path;  // empty when no folder could be made ready
    std::string Error; // why, in the system's words
};

// ExplicitDir: the --data-dir value (empty if none). AssetsDir: where the installed assets are
// (Lang/, Sound/, Help/, demo/); empty to look beside the executable.
DataDirChoice ChooseDataDir(const std::string& ExplicitDir, const std::string& AssetsDir = "");
// Folder of the running executable.
std::string ExecutableDir();

} // namespace vantrel::platform
