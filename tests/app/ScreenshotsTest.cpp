// The guide's pictures of the windows: the program renders each of them, and the guide shows
// only pictures that exist.

#include "app/Screenshots.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vantrel;

namespace {

const std::string Source = VANTREL_SOURCE_DIR;

TEST(Screenshots, EveryWindowIsRenderedToAPicture) {
    test::TTempDir Out;
    // RenderScreenshots answers with an empty string on success, so a failure shows its text in
    // the test's output.
    ASSERT_EQ(app::RenderScreenshots(Source, "English", Out.Path()), "");
    for (const std::string& Name : app::ScreenshotNames()) {
        // Loading the file proves more than its existence: an image that is missing or cannot be
        // decoded is null.
        const QImage Image(QString::fromStdString(Out.File(Name)));
        EXPECT_FALSE(Image.isNull()) << Name;
        EXPECT_GE(Image.width(), 100) << Name;
    }
}

TEST(Screenshots, TheGuideShowsEveryPictureAndOnlyPicturesThatExist) {
    for (const char* Language : {"en", "ru"}) {
        const std::string Page = Source + "/Help/" + Language + "/index.html";
        QFile File(QString::fromStdString(Page));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Page;
        const QString Html = QString::fromUtf8(File.readAll());
        std::set<std::string> Shown;
        // Group 1 is the src value, and [^>]* keeps the match inside a single tag.
        const QRegularExpression Img(QStringLiteral("<img\\s[^>]*src=\"([^\"]+)\"[^>]*>"));
        for (auto It = Img.globalMatch(Html); It.hasNext();) {
            const QRegularExpressionMatch M = It.next();
            const std::string Src = M.captured(1).toStdString();
            // Sources are relative to the page's folder: "../img/en/" followed by a name leads to
            // Help/img/en.
            EXPECT_TRUE(std::filesystem::exists(Source + "/Help/" + Language + "/" + Src))
                << Page << ": " << Src;
            // The whole tag is searched, and the + in the pattern rejects an empty alt.
            EXPECT_TRUE(
                M.captured(0).contains(QRegularExpression(QStringLiteral("alt=\"[^\"]+\""))))
                << Page << ": " << Src << " has no alt text";
            Shown.insert(Src);
        }
        // The reverse check: each rendered name must be among the page's sources, under the folder
        // of its own language. Shown is a set, so a picture used twice still counts as 1.
        for (const std::string& Name : app::ScreenshotNames())
            EXPECT_EQ(Shown.count("../img/" + std::string(Language) + "/" + Name), 1u)
                << Page << " does not show " << Name;
    }
}

} // namespace
