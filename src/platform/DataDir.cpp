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
        fs::create_directories(ExplicitDir, Ec);
        if (!fs::is_directory(ExplicitDir, Ec))
            return {"", ExplicitDir + ": cannot create the data folder (" + Ec.message() + ")"};
        return {fs::absolute(ExplicitDir, Ec).lexically_normal().string(), ""};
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
