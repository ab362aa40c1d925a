#pragma once
// The page set-up shown before the chart is printed: the paper and its orientation to choose, and
// the margins the chart is printed with, in millimetres to the hundredth. The margins are shown,
// not edited, and never lie below the printer's minimum margins.

#include <QDialog>
#include <QList>
#include <QPageLayout>
#include <QPageSize>

#include <array>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace vantrel::dialogs {

class TPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    // Layout: the paper, orientation and margins to start from; Printer: the printer's own layout,
    // whose minimum margins bound the margins; Papers: the paper sizes the printer takes (the
    // usual sizes when it names none).
    TPageSetupDialog(const QPageLayout& Layout, const QPageLayout& Printer, QList<QPageSize> Papers,
                     QWidget* Parent = nullptr);

    // The layout the dialog shows, in millimetres.
    QPageLayout Layout() const;

    QComboBox* PaperBox() const { return Paper; }
    QRadioButton* PortraitButton() const { return Portrait; }
    QRadioButton* LandscapeButton() const { return Landscape; }
    // Left, top, right, bottom.
    QDoubleSpinBox* Margin(int Side) const { return Margins.at(static_cast<size_t>(Side)); }

private:
    QList<QPageSize> Papers;
    QMarginsF MinimumMargins;
    QComboBox* Paper;
    QRadioButton *Portrait, *Landscape;
    std::array<QDoubleSpinBox*, 4> Margins{};
};

} // namespace vantrel::dialogs
