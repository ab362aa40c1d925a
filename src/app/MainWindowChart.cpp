// The main window's chart commands: the picture and the printout.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/TrayIcon.h"
#include "dialogs/PageSetupDialog.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>

namespace vantrel::app {

using devices::TSensorInfo;
using namespace window;

// Writes the chart to a picture file or to a printer, with the questions asked through the
// replaceable functions in Setup.Dialogs. An empty file name or a refused page setup ends a
// command quietly, while a failed write or print is reported. The page layout outlives the
// printout: PrintLayout feeds the next dialog and is updated once the setup is accepted.
bool TMainWindow::SaveChartPicture(const QString& FileName) {
    if (!ChartView->SavePicture(FileName))
        return false;
    Watcher->AddJournalEntry(lang::TMes::ChartSaved, S(FileName));
    return true;
}

void TMainWindow::SavePicChartExecute() {
    const QString Name = Setup.Dialogs.PictureFileName();
    if (Name.isEmpty())
        return;
    if (!SaveChartPicture(Name))
        QMessageBox::warning(this, windowTitle(), WindowText("SaveFailed", {Name.toStdString()}));
}

void TMainWindow::PrintChartExecute() {
    QPrinter Printer(QPrinter::ScreenResolution);
    dialogs::TPageSetupDialog Dialog(PrintLayout, Printer.pageLayout(),
                                     QPrinterInfo(Printer).supportedPageSizes(), this);
    TranslateWindow(&Dialog);
    if (!Setup.Dialogs.PageSetup(Dialog, Printer))
        return;
    PrintLayout = Dialog.Layout();
    // The layout has to be on the printer before the painter begins, since the paint rectangle and
    // the scale below are taken from it.
    Printer.setPageLayout(PrintLayout);
    // Without a printer the printout goes to a PDF file that the user names.
    if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty()) {
        const QString Name = Setup.Dialogs.PdfFileName();
        if (Name.isEmpty())
            return;
        Printer.setOutputFileName(Name);
    }
    QCPPainter Painter;
    if (!Painter.begin(&Printer)) {
        // Names what failed: the file if one was set, otherwise the printer.
        const QString Target =
            Printer.outputFileName().isEmpty() ? Printer.printerName() : Printer.outputFileName();
        Setup.Dialogs.Warn(WindowText("PrintFailed", {Target.toStdString()}));
        return;
    }
    Painter.setMode(QCPPainter::pmVectorized);
    Painter.setMode(QCPPainter::pmNoCaching);
    const QRect Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    // The smaller ratio keeps the proportions and fits both sides: a 700x1000 page and a 1400x500
    // chart give min(0.5, 2.0) = 0.5.
    const double Scale = std::min(Page.width() / double(ChartView->width()),
                                  Page.height() / double(ChartView->height()));
    Painter.scale(Scale, Scale);
    ChartView->toPainter(&Painter, ChartView->width(), ChartView->height());
    Painter.end();
}

} // namespace vantrel::app
