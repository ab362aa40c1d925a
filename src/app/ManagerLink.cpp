// The main window's side of the sensor manager: the monitor lends it its lists while it is open
// (monitoring is stopped then); its bus work, searches, health copies and replacements run on the
// monitor's thread.

#include "app/MainWindow.h"
#include "app/MonitorBridge.h"
#include "app/SensorTable.h"
#include "dialogs/SensorManager.h"
#include "platform/PortIo.h"

namespace vantrel::app {

dialogs::TSensorManager* TMainWindow::CreateManagerForm() {
    dialogs::TSensorManagerSetup S;
    S.Pump = &Pump;
    S.Translator = &Translator;
    S.Bus = [this](const std::function<void()>& Work) { Watcher->Call(Work); };
    S.StartSearch = [this] { Watcher->SearchOnLoan(); };
    S.CancelSearch = [this] { Watcher->CancelSearch(); };
    // The health is copied, reset and the replacement made on the monitor's thread, like all
    // work of the manager while it holds the lists.
    S.Health = [this] {
        std::shared_ptr<const devices::TBusHealth> Copy;
        Watcher->Call(
            [&] { Copy = std::make_shared<const devices::TBusHealth>(Watcher->Health()); });
        return Copy;
    };
    S.ResetHealth = [this] { Watcher->Call([this] { Watcher->ResetHealthNow(); }); };
    S.UnlistedSensors = [this](int& Result) {
        std::vector<devices::TRom> Found;
        Watcher->Call([&] { Found = Watcher->UnlistedSensors(Result); });
        return Found;
    };
    S.Replace = [this](int Index, const devices::TRom& New) {
        Watcher->Call([&] { Watcher->ReplaceSensorNow(Index, New); });
    };
    S.ShowHelp = [this](int Context) { ShowHelp(Context); };
    auto* Form = new dialogs::TSensorManager(std::move(S), this);
    // The manager follows the searches it starts.
    connect(Events, &TMonitorBridge::SearchFound, Form, &dialogs::TSensorManager::SearchFound);
    connect(Events, &TMonitorBridge::SearchEnded, Form, &dialogs::TSensorManager::SearchEnded);
    TranslateWindow(Form);
    return Form;
}

void TMainWindow::ManagerActionExecute() {
    if (!Manager || !ManagerAction->isEnabled() || IsClosing)
        return;
    // Refused when monitoring started meanwhile (a remote command). The lists go back when the
    // loan ends, however this function is left; the monitor reports them and the table follows.
    const monitor::TListLoan Loan = Watcher->Lend();
    if (!Loan)
        return;
    // The manager reaches the lists through the loan only, and lets go of them before it ends.
    struct TLending {
        dialogs::TSensorManager& Form;
        ~TLending() { Form.GiveBack(); }
    } Lending{*Manager};
    Manager->Borrow({Loan.Lists(), Loan.Port(), Loan.Journal()});
    ManagerAction->setEnabled(false);
    OptionAction->setEnabled(false);
    StartAction->setEnabled(false);
    if (Setup.Dialogs.RunManager)
        Setup.Dialogs.RunManager(*Manager);
    else
        Manager->exec();
    if (IsClosing)
        return;
    UpdateActions();
}

} // namespace vantrel::app
