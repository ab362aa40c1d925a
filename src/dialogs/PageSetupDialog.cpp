/*
 * Builds a modal print set-up form from a starting layout and a printer's layout, then turns the
 * state of its controls back into a QPageLayout. The constructor settles the paper list and the
 * minimum margins, and Layout() reads both later. Lengths are converted to millimetres on the way
 * in, and the result is built in that unit. The four margins travel in the order left, top, right,
 * bottom from the constructor's arrays to Layout().
 */
#include "dialogs/PageSetupDialog.h"

#include "dialogs/BoundedEdit.h"
#include "dialogs/DialogSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace vantrel::dialogs {

namespace {

// What a printer that lists no sizes of its own (a PDF file) is offered.
QList<QPageSize> UsualPapers() {
    // A4 stands first, so it is also what gets selected when the starting size matches none of
    // these.
    return {QPageSize(QPageSize::A4), QPageSize(QPageSize::A3),     QPageSize(QPageSize::A5),
            QPageSize(QPageSize::B5), QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal)};
}

// The layout comes by value because setUnits() converts it in place, and the caller's own must
// keep its unit. Margins of 72 points, for instance, come back as 25.4.
QMarginsF InMillimetres(QPageLayout Layout) {
    Layout.setUnits(QPageLayout::Millimeter);
    return Layout.margins();
}

} // namespace

// Papers cannot be empty after the initialiser, and Layout() relies on that when it calls
// Papers.first().
TPageSetupDialog::TPageSetupDialog(const QPageLayout& Start, const QPageLayout& Printer,
                                   QList<QPageSize> PrinterPapers, QWidget* Parent)
    : QDialog(Parent), Papers(PrinterPapers.isEmpty() ? UsualPapers() : std::move(PrinterPapers)) {
    setObjectName(QStringLiteral("PageSetupForm"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    setModal(true);
    setWindowFlags(DialogFrame);
    QPageLayout PrinterMm = Printer;
    PrinterMm.setUnits(QPageLayout::Millimeter);
    MinimumMargins = PrinterMm.minimumMargins();

    auto* Layout = new QVBoxLayout(this);
    Layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* PaperGroup = new QGroupBox(QStringLiteral("Бумага"), this);
    PaperGroup->setObjectName(QStringLiteral("PaperGroup"));
    auto* PaperForm = new QFormLayout(PaperGroup);
    Paper = new QComboBox(PaperGroup);
    Paper->setObjectName(QStringLiteral("PaperBox"));
    // Index 0 stands when no size matches. If several sizes are equivalent to the starting one,
    // the last wins, as the loop runs on.
    int Selected = 0;
    for (int I = 0; I < Papers.size(); ++I) {
        Paper->addItem(Papers[I].name());
        if (Papers[I].isEquivalentTo(Start.pageSize()))
            Selected = I;
    }
    Paper->setCurrentIndex(Selected);
    auto* PaperLabel = new QLabel(QStringLiteral("Размер:"), PaperGroup);
    PaperLabel->setObjectName(QStringLiteral("PaperLabel"));
    PaperLabel->setBuddy(Paper);
    PaperForm->addRow(PaperLabel, Paper);
    Layout->addWidget(PaperGroup);

    auto* OrientationGroup = new QGroupBox(QStringLiteral("Ориентация"), this);
    OrientationGroup->setObjectName(QStringLiteral("OrientationGroup"));
    auto* OrientationRow = new QHBoxLayout(OrientationGroup);
    // Both buttons share a parent, so Qt keeps them exclusive and Layout() needs to ask just one
    // of them.
    Portrait = new QRadioButton(QStringLiteral("Книжная"), OrientationGroup);
    Portrait->setObjectName(QStringLiteral("PortraitBtn"));
    Landscape = new QRadioButton(QStringLiteral("Альбомная"), OrientationGroup);
    Landscape->setObjectName(QStringLiteral("LandscapeBtn"));
    (Start.orientation() == QPageLayout::Landscape ? Landscape : Portrait)->setChecked(true);
    OrientationRow->addWidget(Portrait);
    OrientationRow->addWidget(Landscape);
    Layout->addWidget(OrientationGroup);

    auto* MarginGroup = new QGroupBox(QStringLiteral("Поля (мм)"), this);
    MarginGroup->setObjectName(QStringLiteral("MarginGroup"));
    auto* MarginForm = new QFormLayout(MarginGroup);
    const QMarginsF Shown = InMillimetres(Start);
    const std::array<std::pair<const char*, const char*>, 4> Sides{{{"LeftMargin", "Левое:"},
                                                                    {"TopMargin", "Верхнее:"},
                                                                    {"RightMargin", "Правое:"},
                                                                    {"BottomMargin", "Нижнее:"}}};
    const std::array<qreal, 4> Values{Shown.left(), Shown.top(), Shown.right(), Shown.bottom()};
    const std::array<qreal, 4> Least{MinimumMargins.left(), MinimumMargins.top(),
                                     MinimumMargins.right(), MinimumMargins.bottom()};
    for (size_t I = 0; I < Sides.size(); ++I) {
        auto* Edit = new QDoubleSpinBox(MarginGroup);
        Edit->setObjectName(QString::fromLatin1(Sides[I].first));
        Edit->setDecimals(2);
        UseProgramLocale(Edit);
        // The printer cannot print closer to the edge than its minimum margins.
        Edit->setRange(Least[I], 1000);
        // The value must follow the range, which clamps it: a starting margin of 3 under a minimum
        // of 5 is shown, and later returned, as 5.
        Edit->setValue(Values[I]);
        Edit->setEnabled(false);
        auto* Label = new QLabel(QString::fromUtf8(Sides[I].second), MarginGroup);
        Label->setObjectName(QString::fromLatin1(Sides[I].first) + QStringLiteral("Label"));
        Label->setBuddy(Edit);
        MarginForm->addRow(Label, Edit);
        Margins[I] = Edit;
    }
    Layout->addWidget(MarginGroup);

    Layout->addWidget(OkCancelButtons(this));
}

QPageLayout TPageSetupDialog::Layout() const {
    const QMarginsF Chosen(Margins[0]->value(), Margins[1]->value(), Margins[2]->value(),
                           Margins[3]->value());
    // The combo box was filled in the order of Papers, so its index serves for both. An index of
    // -1, meaning no choice, falls back to the first paper.
    return QPageLayout(Papers.value(Paper->currentIndex(), Papers.first()),
                       Landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       Chosen, QPageLayout::Millimeter, MinimumMargins);
}

} // namespace vantrel::dialogs
