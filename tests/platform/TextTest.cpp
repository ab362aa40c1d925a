#include "platform/Text.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel::platform;

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
    std::string All;
    for (int b = 1; b < 256; ++b)
        All += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(All)), All);
}

TEST(Cp1251, KnownCharacters) {
    EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
    EXPECT_EQ(Utf8ToCp1251("Ёё№°"), "\xA8\xB8\xB9\xB0");
    // What Windows-1251 cannot hold, and broken UTF-8, become '?'.
    EXPECT_EQ(Utf8ToCp1251("a\xE2\x82\xACz\xF0\x9F\x98\x80!\xC3"), "a\x88z?!?");
}

TEST(Text, TrimAndUpperCase) {
    EXPECT_EQ(Trim(" \t ds1820_0 \r\n"), "ds1820_0");
    EXPECT_EQ(UpperCase("ds1820_0 котёл Ĳ"), "DS1820_0 КОТЁЛ Ĳ");
    EXPECT_EQ(CharCount("котёл"), 5u);
    EXPECT_EQ(LeftChars("котёл-1", 3), "кот");
}

TEST(AtomicFile, FailedSaveLeavesTheOldFile) {
    vantrel::test::TTempDir Dir;
    Dir.Write("a.dat", "old");
    std::string Error;
    EXPECT_TRUE(WriteFileAtomically(Dir.File("a.dat"), "new", &Error));
    EXPECT_EQ(Dir.Read("a.dat"), "new");
    EXPECT_FALSE(WriteFileAtomically(Dir.File("missing/a.dat"), "x", &Error));
    EXPECT_NE(Error.find("missing/a.dat"), std::string::npos);
}

TEST(AtomicFile, ReadsOnlyRegularFilesOfASaneSizeWithoutBlocking) {
    vantrel::test::TTempDir Dir;
    ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    Dir.Write("big", std::string(2048, 'x'));
    std::string Content = "untouched", Error;
    const std::pair<std::string, const char*> Cases[] = {
        {Dir.File("fifo"), "not a regular file"},
        {Dir.Path(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {Dir.File("missing"), "No such file or directory"},
        {Dir.File("big"), "larger than 1 KB"},
    };
    for (const auto& [Path, Why] : Cases) {
        EXPECT_FALSE(ReadWholeFile(Path, Content, 1024, &Error)) << Path;
        EXPECT_EQ(Error, Why) << Path;
    }
    EXPECT_EQ(Content, "untouched");
    EXPECT_TRUE(ReadWholeFile(Dir.File("big"), Content, 2048));
    EXPECT_EQ(Content.size(), 2048u);
}

TEST(AtomicFile, WritingFollowsALinkAndNeverReplacesWhatIsNotARegularFile) {
    vantrel::test::TTempDir Dir;
    Dir.Write("target", "old");
    std::filesystem::create_symlink("target", Dir.File("link"));
    ASSERT_TRUE(WriteFileAtomically(Dir.File("link"), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.File("link")));
    EXPECT_EQ(Dir.Read("target"), "new");
    // A link to a file not there yet creates the file it names.
    std::filesystem::create_symlink("later", Dir.File("dangling"));
    ASSERT_TRUE(WriteFileAtomically(Dir.File("dangling"), "x"));
    EXPECT_EQ(Dir.Read("later"), "x");

    ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir.File("folder"));
    std::string Error;
    for (const std::string& Path :
         {Dir.File("fifo"), Dir.File("folder"), std::string("/dev/null")}) {
        EXPECT_FALSE(WriteFileAtomically(Path, "x", &Error)) << Path;
        EXPECT_NE(Error.find("not a regular file"), std::string::npos) << Path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(Dir.File("fifo")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(AtomicFile, TemporaryFilesOfInterruptedSavesAreRemovedAndNothingElse) {
    vantrel::test::TTempDir Dir;
    for (const char* Name : {"event.dat.saving-AbC123", "Vantrel.INI.saving-xyzXYZ"})
        Dir.Write(Name, "half");
    const char* Kept[] = {"event.dat", "notes.saving-1", "x.saving-1234567", ".saving-abcdef"};
    for (const char* Name : Kept)
        Dir.Write(Name, "mine");
    std::filesystem::create_directory(Dir.File("sub.saving-abcdef"));
    EXPECT_EQ(RemoveInterruptedSaves(Dir.Path()), 2);
    for (const char* Name : Kept)
        EXPECT_TRUE(std::filesystem::exists(Dir.File(Name))) << Name;
    EXPECT_TRUE(std::filesystem::exists(Dir.File("sub.saving-abcdef")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("event.dat.saving-AbC123")));
}

TEST(AtomicFile, AKilledSaveLeavesTheOldFileWhole) {
    vantrel::test::TTempDir Dir;
    const std::string Old(100000, 'o');
    Dir.Write("list.dat", Old);
    const pid_t Child = fork();
    if (Child == 0) {
        const std::string New(100000, 'n');
        for (;;)
            (void)WriteFileAtomically(Dir.File("list.dat"), New);
    }
    usleep(100 * 1000);
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    const std::string After = Dir.Read("list.dat");
    EXPECT_TRUE(After == Old || After == std::string(100000, 'n'));
    RemoveInterruptedSaves(Dir.Path());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
