#include "platform/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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

// Copies the assets that are not there yet; never overwrites what the user has.
void CopyMissingAssets(const fs::path& From, const fs::path& To) {
    std::error_code Ec;
    for (const char* Folder : AssetFolders)
        if (fs::is_directory(From / Folder, Ec))
            fs::copy(From / Folder, To / Folder,
                     fs::copy_options::recursive | fs::copy_options::skip_existing, Ec);
}
} // namespace

std::string ExecutableDir() {
    std::error_code Ec;
    const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    return Ec ? std::string(".") : Exe.parent_path().string();
}

DataDirChoice ChooseDataDir(const std::string& ExplicitDir, const std::string& AssetsDir) {
    std::error_code Ec;
    if (!ExplicitDir.empty()) {
        // Only the folder itself is made: a missing parent is more likely a typing error.
        fs::path Dir = fs::path(ExplicitDir).lexically_normal();
        if (!Dir.has_filename() && Dir.has_parent_path())
            Dir = Dir.parent_path();
        if (fs::exists(Dir, Ec) && !fs::is_directory(Dir, Ec))
            return {"", ExplicitDir + ": not a folder"};
        if (!fs::is_directory(Dir, Ec)) {
            const fs::path Parent = Dir.has_parent_path() ? Dir.parent_path() : fs::path(".");
            if (!fs::is_directory(Parent, Ec))
                return {"", ExplicitDir + ": cannot create the data folder (its parent folder " +
                                Parent.string() + " does not exist)"};
            if (!fs::create_directory(Dir, Ec) && !fs::is_directory(Dir))
                return {"", ExplicitDir + ": cannot create the data folder (" + Ec.message() + ")"};
        }
        return {fs::absolute(Dir, Ec).lexically_normal().string(), ""};
    }
    const fs::path Assets = AssetsDir.empty() ? fs::path(ExecutableDir()) : fs::path(AssetsDir);
    if (HoldsAssets(Assets) && Writable(Assets))
        return {Assets.string(), ""};
    fs::path Home;
    if (const char* Xdg = std::getenv("XDG_DATA_HOME"); Xdg && *Xdg)
        Home = Xdg;
    else if (const char* H = std::getenv("HOME"); H && *H)
        Home = fs::path(H) / ".local" / "share";
    else
        return {"", "neither XDG_DATA_HOME nor HOME is set: give the data folder with --data-dir"};
    const fs::path Dir = Home / "vantrel";
    fs::create_directories(Dir, Ec);
    if (!fs::is_directory(Dir, Ec))
        return {"", Dir.string() + ": cannot create the data folder (" + Ec.message() + ")"};
    CopyMissingAssets(Assets, Dir);
    return {Dir.string(), ""};
}

} // namespace vantrel::platform
