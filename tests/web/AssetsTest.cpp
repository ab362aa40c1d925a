// The dashboard's files as built into the program: every file the page names is there, and the
// page with everything it loads stays small enough for a phone on a slow link.
#include "web/Assets.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace vantrel;

TEST(DashboardAssets, ThePageAndTheFilesItNamesComeToLessThan150KB) {
    const web::TAsset* Page = web::FindAsset("/index.html");
    ASSERT_NE(Page, nullptr);
    const std::string Html(Page->Data);
    std::size_t Bytes = Html.size();
    int Named = 0;
    const std::regex Reference(R"re((?:src|href)="([^"#:]+)")re");
    for (std::sregex_iterator It(Html.begin(), Html.end(), Reference), End; It != End; ++It) {
        const web::TAsset* File = web::FindAsset("/" + (*It)[1].str());
        ASSERT_NE(File, nullptr) << (*It)[1].str();
        Bytes += File->Data.size();
        ++Named;
    }
    EXPECT_GE(Named, 4); // the chart library's script and style, the page's own
    EXPECT_LT(Bytes, 150000u) << "the page loads " << Bytes << " bytes";
}
