#include "config/Autostart.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vantrel;

TEST(Autostart, OnWritesAnEntryWithTheQuotedProgramPathOffRemovesIt) {
    test::TempDir Dir;
    const std::string Entry = Dir.File("autostart/vantrel.desktop");
    ASSERT_TRUE(config::SetAutostart(true, "/opt/my apps/vantrel", Entry));
    const std::string Text = Dir.Read("autostart/vantrel.desktop");
    EXPECT_NE(Text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(Text.find("\nExec=\"/opt/my apps/vantrel\"\n"), std::string::npos);
    ASSERT_TRUE(config::SetAutostart(false, "/opt/my apps/vantrel", Entry));
    EXPECT_FALSE(std::filesystem::exists(Entry));
    EXPECT_TRUE(config::SetAutostart(false, "/x", Entry)); // nothing to remove is fine
}

TEST(Autostart, ReservedCharactersInThePathAreEscaped) {
    EXPECT_EQ(config::AutostartExec("/a$b\"c"), "\"/a\\\\$b\\\\\"c\"");
}

TEST(Autostart, UnwritableFolderReportsFalse) {
    test::TempDir Dir;
    Dir.Write("file", "x");
    EXPECT_FALSE(config::SetAutostart(true, "/x", Dir.File("file/sub/vantrel.desktop")));
}
