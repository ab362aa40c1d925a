/*
 * Drives the writing and removal of a login autostart entry, on real files in a temporary folder
 * that each test creates for itself. SetAutostart turns a target (program, data folder, optional
 * installed desktop entry) into an Exec line, and ExecArgument does the quoting for it. The data
 * folder written into that line also marks who owns the entry, so switching off removes the file
 * only when that folder matches. True means the request needed nothing more, even if no file
 * changed; false means it was refused or could not be written.
 */
#include "config/Autostart.h"

#include "platform/BuildInfo.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// The third member stays empty, so there is no installed entry to copy from: Exec is built from
// Program and no Icon line is written.
config::TAutostartTarget Target(const std::string& Program, const std::string& DataDir) {
    return {Program, DataDir, ""};
}

bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

} // namespace

TEST(Autostart, OnWritesAnEntryForTheProgramAndItsDataFolderOffRemovesIt) {
    test::TTempDir Dir;
    const std::string Entry = Dir.File("autostart/vantrel.desktop");
    ASSERT_TRUE(config::SetAutostart(true, Target("/opt/my apps/vantrel", "/home/u/data"), Entry));
    const std::string Text = Dir.Read("autostart/vantrel.desktop");
    EXPECT_TRUE(Contains(Text, "[Desktop Entry]\n"));
    // The line breaks at both ends make the match cover the whole line, so an extra argument or
    // missing quote fails it.
    EXPECT_TRUE(Contains(Text, "\nExec=\"/opt/my apps/vantrel\" --data-dir \"/home/u/data\"\n"))
        << Text;
    EXPECT_FALSE(Contains(Text, "Icon="));
    // The program path differs from the one written, which shows that ownership hangs on the data
    // folder alone.
    ASSERT_TRUE(config::SetAutostart(false, Target("/elsewhere/vantrel", "/home/u/data"), Entry));
    EXPECT_FALSE(fs::exists(Entry));
    EXPECT_TRUE(config::SetAutostart(false, Target("/x", "/d"), Entry)); // nothing to remove
}

TEST(Autostart, OnlyTheDataFolderThatMadeTheEntryRemovesIt) {
    test::TTempDir Dir;
    const std::string Entry = Dir.File("vantrel.desktop");
    ASSERT_TRUE(config::SetAutostart(true, Target("/usr/bin/vantrel", "/home/u/data"), Entry));
    const std::string Made = Dir.Read("vantrel.desktop");
    // An unrelated folder, the same folder with a trailing slash, and a mere prefix of it: the
    // comparison is on exact text, and none of them may remove the entry. Each call still returns
    // true.
    for (const std::string Other : {"/tmp/test-data", "/home/u/data/", "/home/u/dat"}) {
        EXPECT_TRUE(config::SetAutostart(false, Target("/usr/bin/vantrel", Other), Entry));
        EXPECT_EQ(Dir.Read("vantrel.desktop"), Made) << Other;
    }
    // An entry the user wrote without a data folder is theirs.
    Dir.Write("vantrel.desktop", "[Desktop Entry]\nExec=vantrel\n");
    EXPECT_TRUE(config::SetAutostart(false, Target("/usr/bin/vantrel", "/home/u/data"), Entry));
    EXPECT_TRUE(fs::exists(Entry));
}

TEST(Autostart, ReservedCharactersAreEscaped) {
    // Two layers of escaping add up. Quoting puts one backslash before a quote, dollar, backtick
    // or backslash, then the desktop file's string rules double every backslash. So $ gains two in
    // the file, and a single backslash becomes four. A percent sign is doubled instead, or %f
    // would be read as a field code.
    const struct {
        std::string Argument, Exec;
    } Cases[] = {
        {"/a b", "\"/a b\""},
        {"/a$b\"c", "\"/a\\\\$b\\\\\"c\""},
        {"/a`b\\c", "\"/a\\\\`b\\\\\\\\c\""},
        {"/100%/v %f", "\"/100%%/v %%f\""},
        {"/ünï/код", "\"/ünï/код\""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(config::ExecArgument(C.Argument), C.Exec) << C.Argument;
}

TEST(Autostart, ControlCharactersInPathsAreRefusedAndNothingIsWritten) {
    test::TTempDir Dir;
    const std::string Entry = Dir.File("vantrel.desktop");
    // Written as it is, the line break would end the Exec line and start a second one chosen by
    // the path.
    EXPECT_FALSE(config::SetAutostart(true, Target("/a\nExec=/bin/evil", "/d"), Entry));
    EXPECT_FALSE(config::SetAutostart(true, Target("/a", "/d\t\x7f"), Entry));
    EXPECT_FALSE(fs::exists(Entry));
}

TEST(Autostart, InstalledProgramTakesTheExecAndIconOfItsDesktopEntry) {
    test::TTempDir Dir;
    fs::create_directories(Dir.File("usr/bin"));
    // With no applications folder beside bin yet, the lookup gives an empty path, the same value
    // Target passes.
    EXPECT_EQ(config::InstalledEntryPath(Dir.File("usr/bin")), "");
    fs::create_directories(Dir.File("usr/share/applications"));
    const std::string Name =
        "usr/share/applications/" + std::string(platform::DesktopId) + ".desktop";
    // The second group has an Exec of its own, so the check below also shows that only the main
    // group is copied.
    Dir.Write(Name, "[Desktop Entry]\nName=Vantrel\nExec=/usr/bin/vantrel\nIcon=vantrel\n"
                    "[Desktop Action x]\nExec=other\n");
    const std::string Installed = config::InstalledEntryPath(Dir.File("usr/bin"));
    EXPECT_EQ(Installed, Dir.File(Name));
    ASSERT_TRUE(config::SetAutostart(true, {Dir.File("usr/bin/vantrel"), "/d", Installed},
                                     Dir.File("auto.desktop")));
    const std::string Text = Dir.Read("auto.desktop");
    EXPECT_TRUE(Contains(Text, "\nExec=/usr/bin/vantrel --data-dir \"/d\"\n")) << Text;
    EXPECT_TRUE(Contains(Text, "\nIcon=vantrel\n")) << Text;
}

TEST(Autostart, EntryWithAwkwardPathsPassesTheDesktopEntryValidator) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    test::TTempDir Dir;
    const std::string Entry = Dir.File("vantrel.desktop");
    ASSERT_TRUE(config::SetAutostart(
        true, Target("/opt/my \"apps\"/100%/$HOME/`v`\\vantrel", "/home/u/данные 50%"), Entry));
    EXPECT_EQ(std::system(("desktop-file-validate '" + Entry + "'").c_str()), 0)
        << Dir.Read("vantrel.desktop");
}

TEST(Autostart, UnwritableFolderReportsFalse) {
    test::TTempDir Dir;
    // A plain file stands where a folder is needed, so creating the path fails whatever rights the
    // user running the test has.
    Dir.Write("file", "x");
    EXPECT_FALSE(
        config::SetAutostart(true, Target("/x", "/d"), Dir.File("file/sub/vantrel.desktop")));
}
