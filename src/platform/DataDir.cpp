#include "platform/DataDir.h"

#include "platform/BuildInfo.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {
const char* const AssetFolders[] = {"Lang", "Sound", "Help", "demo"};

bool HoldsAssets(const fs::path& Dir) {
    std::error_code Ec;
    for (const char* Folder : AssetFolders)
        if (fs::is_directory(Dir / Folder, Ec))
            return true;
    return false;
}

bool Writable(const fs::path& Dir) {
    return access(Dir.c_str(), W_OK) == 0;
}

bool SameFolder(const fs::path& A, const fs::path& B) {
    std::error_code Ec;
    return fs::equivalent(A, B, Ec);
}

// Copies the assets that are not there yet; never overwrites what the user has.
void CopyMissingAssets(const fs::path& From, const fs::path& To) {
    if (From.empty() || SameFolder(From, To))
        return;
    std::error_code Ec;
    for (const char* Folder : AssetFolders)
        if (fs::is_directory(From / Folder, Ec))
            fs::copy(From / Folder, To / Folder,
                     fs::copy_options::recursive | fs::copy_options::skip_existing, Ec);
}

// The default folders are made with their parents; a folder given by the user is made only
// itself, since a missing parent is more likely a typing error.
TDataDirChoice MakeReady(fs::path Dir, const std::string& ProgramDir, bool WithParents) {
    std::error_code Ec;
    Dir = Dir.lexically_normal();
    if (!Dir.has_filename() && Dir.has_parent_path())
        Dir = Dir.parent_path();
    if (fs::exists(Dir, Ec) && !fs::is_directory(Dir, Ec))
        return {"", Dir.string() + ": not a folder"};
    if (!WithParents && !fs::is_directory(Dir, Ec)) {
        const fs::path Parent = Dir.has_parent_path() ? Dir.parent_path() : fs::path(".");
        if (!fs::is_directory(Parent, Ec))
            return {"", Dir.string() + ": cannot create the data folder (its parent folder " +
                            Parent.string() + " does not exist)"};
    }
    if (WithParents)
        fs::create_directories(Dir, Ec);
    else
        fs::create_directory(Dir, Ec);
    if (!fs::is_directory(Dir))
        return {"", Dir.string() + ": cannot create the data folder (" + Ec.message() + ")"};
    const fs::path Path = fs::absolute(Dir, Ec).lexically_normal();
    CopyMissingAssets(FindAssetsDir(ProgramDir), Path);
    return {Path.string(), ""};
}
} // namespace

std::string ExecutableDir() {
    std::error_code Ec;
    const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    return Ec ? std::string(".") : Exe.parent_path().string();
}

std::string FindAssetsDir(const std::string& ProgramDir) {
    std::vector<fs::path> Candidates = {
        ProgramDir, (fs::path(ProgramDir) / DataFromProgramDir / "vantrel").lexically_normal()};
    const char* Dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream List(Dirs && *Dirs ? Dirs : "/usr/local/share:/usr/share");
    for (std::string Dir; std::getline(List, Dir, ':');)
        if (fs::path(Dir).is_absolute())
            Candidates.push_back(fs::path(Dir) / "vantrel");
    for (const fs::path& Dir : Candidates)
        if (HoldsAssets(Dir))
            return Dir.string();
    return {};
}

TDataDirChoice ChooseDataDir(const std::string& ExplicitDir, const std::string& ProgramDir) {
    if (!ExplicitDir.empty())
        return MakeReady(ExplicitDir, ProgramDir, false);
    if (HoldsAssets(ProgramDir) && Writable(ProgramDir))
        return {ProgramDir, ""};
    if (const char* Xdg = std::getenv("XDG_DATA_HOME"); Xdg && *Xdg)
        return MakeReady(fs::path(Xdg) / "vantrel", ProgramDir, true);
    if (const char* H = std::getenv("HOME"); H && *H)
        return MakeReady(fs::path(H) / ".local" / "share" / "vantrel", ProgramDir, true);
    return {"", "neither XDG_DATA_HOME nor HOME is set: give the data folder with --data-dir"};
}

} // namespace vantrel::platform
