// The page set-up dialog: the layout it gives back and the bounds of its margins.

#include "dialogs/PageSetupDialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace vantrel::dialogs {
namespace {

// Both sets of margins are in millimetres and equal on the four sides. Minimum stands for the edge
// a printer cannot reach; left at 0, it puts no lower bound on the margins.
QPageLayout Page(QPageSize::PageSizeId Size, QPageLayout::Orientation Orientation, qreal Margin,
                 qreal Minimum = 0) {
    return QPageLayout(QPageSize(Size), Orientation, QMarginsF(Margin, Margin, Margin, Margin),
                       QPageLayout::Millimeter, QMarginsF(Minimum, Minimum, Minimum, Minimum));
}

TEST(PageSetupDialog, OffersThePrintersPapersAndGivesBackWhatItShows) {
    const QList<QPageSize> Papers{QPageSize(QPageSize::Letter), QPageSize(QPageSize::A4)};
    // The two layouts differ in paper and margin, so the A4 and 12.34 checked below can only come
    // from the first one, the layout to start from, and not from the printer's Letter with margin
    // 0.
    TPageSetupDialog D(Page(QPageSize::A4, QPageLayout::Portrait, 12.34),
                       Page(QPageSize::Letter, QPageLayout::Portrait, 0), Papers);
    ASSERT_EQ(D.PaperBox()->count(), 2);
    EXPECT_EQ(D.PaperBox()->currentText(), QStringLiteral("A4"));
    EXPECT_TRUE(D.PortraitButton()->isChecked());
    EXPECT_DOUBLE_EQ(D.Margin(2)->value(), 12.34); // to the hundredth of a millimetre

    // The box keeps the order of the list it was given, so index 0 is Letter. Changing paper and
    // orientation must leave the 12.34 mm margins alone.
    D.PaperBox()->setCurrentIndex(0);
    D.LandscapeButton()->click();
    const QPageLayout Chosen = D.Layout();
    EXPECT_TRUE(Chosen.pageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
    EXPECT_EQ(Chosen.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(Chosen.margins(), QMarginsF(12.34, 12.34, 12.34, 12.34));
}

TEST(PageSetupDialog, ShowsTheUsualPapersForAPrinterThatListsNone) {
    TPageSetupDialog D(Page(QPageSize::Letter, QPageLayout::Landscape, 25),
                       Page(QPageSize::A4, QPageLayout::Portrait, 0), {});
    // findText gives -1 for a missing entry, so 0 or more means a set with A4 in it stood in for
    // the empty list.
    EXPECT_GE(D.PaperBox()->findText(QStringLiteral("A4")), 0);
    EXPECT_EQ(D.Layout().pageSize().id(), QPageSize::Letter);
}

TEST(PageSetupDialog, MarginsNeverLieBelowThePrintersMinimum) {
    // A printer that cannot print within 30 mm of the edge, and margins of 25 mm to start from.
    TPageSetupDialog D(Page(QPageSize::A4, QPageLayout::Portrait, 25),
                       Page(QPageSize::A4, QPageLayout::Portrait, 30, 30), {});
    for (int Side = 0; Side < 4; ++Side) {
        EXPECT_DOUBLE_EQ(D.Margin(Side)->value(), 30) << Side;
        // The box raises 5 to its minimum of 30 at once, just as the 25 it started from was
        // raised.
        D.Margin(Side)->setValue(5);
        EXPECT_DOUBLE_EQ(D.Margin(Side)->value(), 30) << Side;
    }
    EXPECT_EQ(D.Layout().margins(), QMarginsF(30, 30, 30, 30));
}

} // namespace
} // namespace vantrel::dialogs
