// The questions the window asks when the program does not answer them itself: message boxes and
// file dialogs.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "dialogs/PageSetupDialog.h"
#include "lang/Catalogue.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vantrel::app {

using namespace window;

// Fills the empty slots of Setup.Dialogs with Qt's own message boxes and file dialogs. A slot that
// already holds a function is left alone, so whoever supplies the setup can answer the questions
// without a window. The commands call the slots without testing them, so this has to run before
// the first command does. For the file name questions an empty string means that the user
// cancelled.
void TMainWindow::UseStandardDialogs() {
    if (!Setup.Dialogs.AskRetry)
        Setup.Dialogs.AskRetry = [this](const QString& Text) {
            QMessageBox Box(QMessageBox::Critical, windowTitle(), Text,
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            // The extra button has no standard code, so the answer is found by comparing button
            // pointers while the box still exists. Whatever is neither Diagnose nor OK, such as
            // closing the box, counts as Cancel.
            QPushButton* Diagnose = Box.addButton(
                Q(Translator.Translate("TMainForm", "DiagnoseBtn",
                                       lang::BuiltinText("TMainForm", "DiagnoseBtn"))),
                QMessageBox::ActionRole);
            Box.exec();
            return Box.clickedButton() == Diagnose                      ? TRetryAnswer::Diagnose
                   : Box.clickedButton() == Box.button(QMessageBox::Ok) ? TRetryAnswer::Retry
                                                                        : TRetryAnswer::Cancel;
        };
    if (!Setup.Dialogs.ShowDiagnosis)
        Setup.Dialogs.ShowDiagnosis = [this](const QString& Text) {
            QMessageBox::information(this, windowTitle(), Text);
        };
    if (!Setup.Dialogs.Warn)
        Setup.Dialogs.Warn = [this](const QString& Text) {
            QMessageBox::warning(this, windowTitle(), Text);
        };
    if (!Setup.Dialogs.PictureFileName)
        Setup.Dialogs.PictureFileName = [this] {
            struct TPictureType {
                const char* Filter;
                const char* Ext;
            };
            static const TPictureType Types[] = {{"PNG (*.png)", "png"},
                                                 {"SVG (*.svg)", "svg"},
                                                 {"PDF (*.pdf)", "pdf"},
                                                 {"Bitmaps (*.bmp)", "bmp"}};
            QStringList Filters;
            for (const TPictureType& T : Types)
                Filters << QLatin1String(T.Filter);
            // Qt reports the chosen filter as its full text, so the loop below can match it
            // against the same strings that built the list.
            QString Selected;
            const QString Name = QFileDialog::getSaveFileName(
                this, SavePicChart->text(), Q(Setup.DataDir), Filters.join(";;"), &Selected);
            if (Name.isEmpty() || !QFileInfo(Name).suffix().isEmpty())
                return Name; // a typed extension is the format asked for
            // Only a name without an extension gets here: "chart" with the SVG filter becomes
            // "chart.svg", while "chart.pdf" has already been returned unchanged.
            for (const TPictureType& T : Types)
                if (Selected == QLatin1String(T.Filter))
                    return Name + "." + T.Ext;
            // Reached when the reported filter matches none of the table's entries.
            return Name + ".png";
        };
    // The result tells ShowHelp whether the desktop took the page; false makes it use the built-in
    // help window.
    if (!Setup.Dialogs.OpenHelp)
        Setup.Dialogs.OpenHelp = [](const QUrl& Page) { return QDesktopServices::openUrl(Page); };
    if (!Setup.Dialogs.PdfFileName)
        Setup.Dialogs.PdfFileName = [this] {
            return QFileDialog::getSaveFileName(this, WindowText("PdfTitle"), Q(Setup.DataDir),
                                                QStringLiteral("PDF (*.pdf)"));
        };
    if (!Setup.Dialogs.PageSetup)
        Setup.Dialogs.PageSetup = [](dialogs::TPageSetupDialog& Dialog, QPrinter&) {
            return Dialog.exec() == QDialog::Accepted;
        };
}

} // namespace vantrel::app
