#pragma once
// The data folder: where the settings, device lists, journal, logs, language and sound files
// live. Chosen in this order: the folder given with --data-dir; the program's own folder when
// it holds the program's assets and can be written (a build tree or an unpacked archive);
// otherwise $XDG_DATA_HOME/vantrel (~/.local/share/vantrel). A data folder that is not the
// assets' own folder gets the assets it lacks on every start (new language files of an update
// arrive; what the user has is never overwritten).

#include <string>

namespace vantrel::platform {

// Folder of the running executable.
std::string ExecutableDir();

struct TDataDirChoice {
    std::string Path;  // empty when no folder could be made ready
    std::string Error; // why, in the system's words
};

// ExplicitDir: the --data-dir value (empty if none). ProgramDir: the folder of the running
// program (tests give their own).
TDataDirChoice ChooseDataDir(const std::string& ExplicitDir,
                             const std::string& ProgramDir = ExecutableDir());
// Where the program's assets (Lang/, Sound/, Help/, demo/) are: the program's own folder, the
// install layout's data folder beside it (../share/vantrel), or vantrel/ in one of
// $XDG_DATA_DIRS. Empty when none holds them.
std::string FindAssetsDir(const std::string& ProgramDir);
} // namespace vantrel::platform
