// The main window's side of the sensor manager: the monitor lends it its lists while it is open
// (monitoring is stopped then); its bus work and searches run on the monitor's thread.

#include "app/SensorTable.h"
#include "app/MainWindow.h"
#include "dialogs/SensorManager.h"
#include "platform/PortIo.h"

namespace vantrel::app {

dialogs::TSensorManager* TMainWindow::CreateManagerForm() {
    dialogs::TSensorManagerSetup S;
    S.Lists = &Watcher->Lists();
    S.Port = &Watcher->Port();
    S.Pump = &Pump;
    S.EventLog = &Watcher->Journal();
    S.Translator = &Translator;
    S.Bus = [this](const std::function<void()>& Work) { Watcher->Call(Work); };
    S.StartSearch = [this] { Watcher->SearchOnLoan(); };
    S.CancelSearch = [this] { Watcher->CancelSearch(); };
    S.ShowHelp = [this](int Context) { ShowHelp(Context); };
    auto* Form = new dialogs::TSensorManager(std::move(S), this);
    TranslateWindow(Form);
    return Form;
}

void TMainWindow::ManagerActionExecute() {
    if (!Manager || !ManagerAction->isEnabled() || IsClosing)
        return;
    // Refused when monitoring started meanwhile (a remote command).
    if (!Watcher->Lend())
        return;
    ManagerAction->setEnabled(false);
    OptionAction->setEnabled(false);
    StartAction->setEnabled(false);
    if (Setup.Dialogs.RunManager)
        Setup.Dialogs.RunManager(*Manager);
    else
        Manager->exec();
    // The lists go back; the monitor reports them and the table follows.
    Watcher->Return();
    if (IsClosing)
        return;
    UpdateStatusInfo();
    UpdateActions();
}

} // namespace vantrel::app
