#include "platform/DataDir.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class TScopedEnv {
public:
    TScopedEnv(const char* Name, const std::string& Value) : Name(Name) {
        if (const char* Old = std::getenv(Name))
            Saved = Old;
        setenv(Name, Value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (Saved)
            setenv(Name, Saved->c_str(), 1);
        else
            unsetenv(Name);
    }

private:
    const char* Name;
    std::optional<std::string> Saved;
};

// An install tree under Root: PREFIX/bin for the programs, PREFIX/share/vantrel for the assets.
void Install(const test::TTempDir& Root, const std::string& AssetsDir) {
    fs::create_directories(Root.File("usr/bin"));
    fs::create_directories(Root.File(AssetsDir + "/Lang"));
    fs::create_directories(Root.File(AssetsDir + "/Sound"));
    Root.Write(AssetsDir + "/Lang/English.lng", "[Main]\n");
    Root.Write(AssetsDir + "/Sound/alarmH.wav", "RIFF");
}

} // namespace

TEST(DataDir, InstalledProgramFillsTheUsersFolderFromTheAssetsBesideIt) {
    test::TTempDir Root;
    Install(Root, "usr/share/vantrel");
    TScopedEnv Home("XDG_DATA_HOME", Root.File("home"));
    TScopedEnv Dirs("XDG_DATA_DIRS", Root.File("nowhere"));
    const platform::TDataDirChoice Choice = platform::ChooseDataDir("", Root.File("usr/bin"));
    ASSERT_EQ(Choice.Path, Root.File("home/vantrel")) << Choice.Error;
    EXPECT_EQ(Root.Read("home/vantrel/Lang/English.lng"), "[Main]\n");
    EXPECT_TRUE(fs::exists(Root.File("home/vantrel/Sound/alarmH.wav")));
}

TEST(DataDir, AssetsAreFoundInTheXdgDataDirsWhenNotBesideTheProgram) {
    test::TTempDir Root;
    Install(Root, "opt/share/vantrel");
    TScopedEnv Dirs("XDG_DATA_DIRS",
                    "relative/share:" + Root.File("none") + ":" + Root.File("opt/share"));
    EXPECT_EQ(platform::FindAssetsDir(Root.File("usr/bin")), Root.File("opt/share/vantrel"));
    TScopedEnv NoDirs("XDG_DATA_DIRS", Root.File("none"));
    EXPECT_EQ(platform::FindAssetsDir(Root.File("usr/bin")), "");
}

TEST(DataDir, WritableProgramFolderWithAssetsIsTheDataFolderItself) {
    test::TTempDir Root;
    Install(Root, "build");
    TScopedEnv Home("XDG_DATA_HOME", Root.File("home"));
    EXPECT_EQ(platform::ChooseDataDir("", Root.File("build")).Path, Root.File("build"));
    EXPECT_FALSE(fs::exists(Root.File("home")));
}

TEST(DataDir, GivenFolderGetsTheMissingAssetsAndKeepsTheUsersFiles) {
    test::TTempDir Root;
    Install(Root, "usr/share/vantrel");
    fs::create_directories(Root.File("data/Lang"));
    Root.Write("data/Lang/English.lng", "[Main]\nmine\n");
    const platform::TDataDirChoice Choice =
        platform::ChooseDataDir(Root.File("data/./"), Root.File("usr/bin"));
    ASSERT_EQ(Choice.Path, Root.File("data")) << Choice.Error;
    EXPECT_EQ(Root.Read("data/Lang/English.lng"), "[Main]\nmine\n");
    EXPECT_TRUE(fs::exists(Root.File("data/Sound/alarmH.wav")));
    // A new folder is made and filled; a missing parent is not made.
    EXPECT_EQ(platform::ChooseDataDir(Root.File("new"), Root.File("usr/bin")).Path,
              Root.File("new"));
    EXPECT_TRUE(fs::exists(Root.File("new/Lang/English.lng")));
    EXPECT_NE(platform::ChooseDataDir(Root.File("missing/sub")).Error.find("does not exist"),
              std::string::npos);
    // A file where the folder should be is refused with the reason.
    Root.Write("file", "x");
    const platform::TDataDirChoice Refused = platform::ChooseDataDir(Root.File("file"));
    EXPECT_EQ(Refused.Path, "");
    EXPECT_NE(Refused.Error.find("not a folder"), std::string::npos);
}
