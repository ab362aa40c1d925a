// The main window's side of the log viewer: the viewer is made once and F11 shows it; it reads
// the logs the monitor writes.

#include "app/Images.h"
#include "app/MainWindow.h"
#include "dialogs/LogViewer.h"
#include "log/LogViewerLogic.h"

namespace vantrel::app {

dialogs::TLogViewer& TMainWindow::LogObjForm() {
    if (!LogObjWindow) {
        dialogs::TLogViewerSetup L;
        L.DataDir = Setup.DataDir;
        L.FilterStore.Saved = [this] { return Settings.Filter; };
        L.FilterStore.Save = [this](const config::TLogFilter& Filter) {
            ChangeSettings([Filter](config::TSettings& S) { S.Filter = Filter; });
        };
        L.Pump = &Pump;
        L.AddJournal = [this](lang::TMes Message, const std::string& Extra) {
            Watcher->AddJournalEntry(Message, Extra);
        };
        L.Translator = &Translator;
        L.LogSettings = [this] {
            return log::TLogFileSettings{Setup.DataDir, Settings.MaxSizeChk1, Settings.MaxSize1,
                                         Settings.Archive, Settings.NewNameGroup};
        };
        L.Scale = [this] { return static_cast<devices::TTempFormat>(Settings.TempFormat); };
        L.ThermoIcon = [](int Index) {
            QIcon Icon;
            for (qreal Ratio : {1.0, 2.0})
                Icon.addPixmap(ThermoImage(Index, 16, Ratio));
            return Icon;
        };
        LogObjWindow = new dialogs::TLogViewer(std::move(L), this);
        TranslateWindow(LogObjWindow);
    }
    return *LogObjWindow;
}

void TMainWindow::LogObjActionExecute() {
    LogObjForm().exec();
}

} // namespace vantrel::app
