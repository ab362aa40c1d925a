// The user's guide and the program's description.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/HelpPages.h"
#include "app/HelpWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSysInfo>
#include <QUrl>

#include <unistd.h>

namespace vantrel::app {

using namespace window;

// Finds a help page for a context number and the current language and shows it, first through
// Setup.Dialogs.OpenHelp and, if that declines, in a help window of the program's own. A missing
// file is reported before either is tried. The program's description is a separate message box
// with the version, the system and its memory.
void TMainWindow::HelpContentsExecute() {
    ShowHelp(0);
}

void TMainWindow::ShowHelp(int Context) {
    const std::string Page = HelpPage(Context, Settings.Lang);
    const std::string::size_type Hash = Page.find('#');
    // For "guide.html#ports" this keeps "guide.html"; without a '#', npos takes the whole string.
    const QString File = Q(DataPath(Page.substr(0, Hash)));
    if (!QFileInfo::exists(File)) {
        QMessageBox::information(this, windowTitle(),
                                 WindowText("HelpNotFound", {File.toStdString()}));
        return;
    }
    QUrl Url = QUrl::fromLocalFile(File);
    // The fragment is set apart from the path, because fromLocalFile would take a '#' as part of
    // the file name.
    if (Hash != std::string::npos)
        Url.setFragment(Q(Page.substr(Hash + 1)));
    if (Setup.Dialogs.OpenHelp(Url))
        return;
    if (!HelpWindow) {
        HelpWindow = new THelpWindow(this);
        HelpWindow->setWindowIcon(windowIcon());
    }
    HelpWindow->ShowPage(Url);
}

void TMainWindow::AboutActionExecute() {
    const long Pages = ::sysconf(_SC_PHYS_PAGES), PageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which shows as 0 MB. Converting before multiplying avoids
    // overflow where long has 32 bits: 4194304 pages of 4096 bytes give 16384 MB.
    const double MemoryMb =
        Pages > 0 && PageSize > 0
            ? static_cast<double>(Pages) * static_cast<double>(PageSize) / 1048576.0
            : 0;
    QMessageBox::about(
        this, AboutAction->text(),
        WindowText("AboutText", {QCoreApplication::applicationVersion().toStdString(),
                                 QSysInfo::prettyProductName().toStdString(),
                                 QString::number(MemoryMb, 'f', 0).toStdString()}));
}

} // namespace vantrel::app
