// The main window's side of the sensor manager: creating it on the window's lists and opening it.

#include "app/SensorTable.h"
#include "app/MainWindow.h"
#include "dialogs/SensorManager.h"
#include "platform/PortIo.h"

namespace vantrel::app {

dialogs::TSensorManager* TMainWindow::CreateManagerForm() {
    dialogs::TSensorManagerSetup S;
    S.Lists = DeviceLists.get();
    S.Port = IoPort.get();
    S.Pump = &Pump;
    S.EventLog = Journal.get();
    S.Translator = &Translator;
    S.CreateObjLst = [this] { CreateObjLst(); };
    S.TempLstChange = [this](devices::TSensorInfo* Item) { TempLstChange(TempList.get(), Item); };
    S.RepaintParams = [this] { TableModel->RepaintColumn(6); };
    S.ShowHelp = [this](int Context) { ShowHelp(Context); };
    auto* Form = new dialogs::TSensorManager(std::move(S), this);
    TranslateWindow(Form);
    return Form;
}

void TMainWindow::ManagerActionExecute() {
    if (!Manager || !ManagerAction->isEnabled() || IsClosing)
        return;
    ManagerAction->setEnabled(false);
    OptionAction->setEnabled(false);
    StartAction->setEnabled(false);
    if (Setup.Dialogs.RunManager)
        Setup.Dialogs.RunManager(*Manager);
    else
        Manager->exec();
    if (IsClosing)
        return;
    UpdateStatusInfo();
    UpdateActions();
}

} // namespace vantrel::app
