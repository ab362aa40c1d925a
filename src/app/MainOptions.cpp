// The main window's "Настройка" command: the options dialog, created once and kept, edits a copy
// of the window's settings; closing it with OK hands the keys the user changed on to be applied.

#include "app/MainWindow.h"
#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "config/SettingsStore.h"
#include "devices/DeviceStack.h"
#include "dialogs/OptionsDialog.h"
#include "lang/Catalogue.h"

#include <QAction>

namespace vantrel::app {

dialogs::TOptionsDialog& TMainWindow::OptionForm() {
    if (OptionFormWindow)
        return *OptionFormWindow;
    dialogs::TOptionsSetup O;
    O.Settings = &Settings;
    O.Sensors = [this] {
        std::vector<devices::TSensorInfo*> List;
        for (int I = 0; I < SensorList().Count(); ++I)
            List.push_back(SensorList().Items(I));
        return List;
    };
    O.State = [this] { return State(); };
    O.Message = [this](lang::TMes Id) { return Translator.Message(Id); };
    O.Text = [this](std::string_view Key) {
        return Translator.Translate("TOptionForm", Key, lang::BuiltinText("TOptionForm", Key));
    };
    // Where a port leads, from the section "Ports" of the settings (no adapter is opened).
    O.PortTarget = [this](int PortType, int PortNum) {
        return devices::PortTarget(Setup.DataDir, config::TSettingsStore(Setup.DataDir).File(),
                                   PortType, PortNum);
    };
    O.ShowHelp = [this](int Context) { ShowHelp(Context); };
    O.SoundFolder = DataPath("Sound");
    OptionFormWindow = new dialogs::TOptionsDialog(std::move(O), this);
    TranslateWindow(OptionFormWindow);
    return *OptionFormWindow;
}

void TMainWindow::OptionActionExecute() {
    if (!OptionAction->isEnabled() || IsClosing)
        return;
    dialogs::TOptionsDialog& Dialog = OptionForm();
    const int Result = Setup.Dialogs.RunOptions ? Setup.Dialogs.RunOptions(Dialog) : Dialog.exec();
    // Closing the dialog silences every wave sound, a looping alarm's too.
    if (TWavePlayer* Player = SoundObject.GetPlayer())
        Player->StopAll();
    // The window may have been closed while the dialog was open.
    if (Result != QDialog::Accepted || IsClosing)
        return;
    ApplyOptions(Dialog.Edit());
}

void TMainWindow::ApplyOptions(const std::function<void(config::TSettings&)>& Edit) {
    Edit(Settings);
    // The chart list the options dialog chose goes with the settings.
    std::vector<bool> OnChart;
    for (int I = 0; I < SensorList().Count(); ++I)
        OnChart.push_back(SensorList().Items(I)->Settings[devices::swSeriesIndex] !=
                          devices::seriesOffChart);
    Watcher->ApplySettings(Edit);
    Watcher->SetChartChoice(std::move(OnChart));
    ChartView->SettingsApplied(Settings.TempFormat != SensorList().Scale);
    ApplyColors();
    SoundObject.Loop = Settings.Loop;
    Table().RepaintColumn(6);
}

} // namespace vantrel::app
