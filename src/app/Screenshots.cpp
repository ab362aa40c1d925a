#include "app/Screenshots.h"

#include "app/JournalWindow.h"
#include "app/MainWindow.h"
#include "app/QtEventPump.h"
#include "app/ThermometerWindow.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/SensorManager.h"
#include "platform/Cp1251.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace vantrel::app {

namespace fs = std::filesystem;

namespace {

// Enough readings for the chart to show the drifting sensor's curve.
constexpr int Cycles = 8;
// The main window's size in every picture, whatever the screen.
constexpr QSize MainSize(900, 600);

// The demo's settings: a DS9097U on COM1 served by the demo network, a reading a second, the
// I/O ports simulated in memory, the language to show.
std::string DemoSettings(const std::string& Language) {
    return platform::Utf8ToCp1251("[General]\r\nPortNum=1\r\nPortType=5\r\n"
                                  "[Measurement]\r\nIntervalT=1\r\nTConvert=750\r\n"
                                  "[Chart]\r\nBottom Axis Ticks=20\r\n"
                                  "[Startup]\r\nLang=" +
                                  Language +
                                  "\r\n"
                                  "[Ports]\r\nCOM1=sim:demo/network.json\r\nIO=sim:\r\n");
}

} // namespace

std::vector<std::string> ScreenshotNames() {
    return {"main.png",          "thermometer.png",  "journal.png",       "logviewer.png",
            "options-main.png",  "options-log.png",  "options-chart.png", "options-sound.png",
            "options-color.png", "options-mqtt.png", "manager.png",       "manager-alarm.png"};
}

std::string RenderScreenshots(const std::string& AssetsDir, const std::string& Language,
                              const std::string& OutDir) {
    QTemporaryDir Temp;
    if (!Temp.isValid())
        return "no temporary folder: " + Temp.errorString().toStdString();
    const fs::path Data = Temp.path().toStdString();
    std::error_code Ec;
    fs::copy(fs::path(AssetsDir) / "Lang", Data / "Lang", fs::copy_options::recursive, Ec);
    if (!Ec) {
        fs::create_directories(Data / "demo", Ec);
        fs::copy_file(fs::path(AssetsDir) / "demo" / "network.json", Data / "demo" / "network.json",
                      Ec);
    }
    if (!Ec)
        fs::create_directories(OutDir, Ec);
    if (Ec)
        return Ec.message();
    std::ofstream(Data / "Vantrel.INI", std::ios::binary) << DemoSettings(Language);

    TQtEventPump Pump;
    std::string Problem;
    TMainWindowSetup Setup;
    Setup.DataDir = Data.string();
    Setup.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    Setup.AutostartEntry = (Data / "vantrel.desktop").string(); // never the user's
    Setup.Pump = &Pump;
    // The demo starts with no sensor in its list: the warning that says so is expected.
    Setup.Dialogs.Warn = [](const QString&) {};
    Setup.Dialogs.AskRetry = [&Problem](const QString& Text) {
        Problem = Text.toStdString();
        return TRetryAnswer::Cancel;
    };
    Setup.Dialogs.OpenHelp = [](const QUrl&) { return true; };
    TMainWindow Form(Setup);

    const auto WaitUntil = [&Pump](const std::function<bool()>& Done) {
        QElapsedTimer Timer;
        Timer.start();
        while (!Done()) {
            if (Timer.elapsed() > 30000)
                return false;
            Pump.WaitFor(20);
        }
        return true;
    };
    std::vector<std::string> Failed;
    const auto Save = [&](QWidget& Window, const std::string& Name) {
        Pump.WaitFor(50); // the window lays itself out and paints
        if (!Window.grab().toImage().save(QString::fromStdString(OutDir + "/" + Name), "PNG"))
            Failed.push_back(Name);
    };

    Form.FormCreate();
    Form.FormStart();
    if (!WaitUntil([&] { return Form.State() != TMonitorState::Offline || !Problem.empty(); }) ||
        Form.State() == TMonitorState::Offline)
        return "the demo network did not open: " + Problem;
    // Every sensor found, as the sensor manager's search finds them, and on the chart.
    monitor::TListLoan Loan = Form.Monitor().Lend();
    if (!Loan)
        return "the device lists could not be borrowed";
    int Total = 0;
    Form.Monitor().Sensors().Search(Total);
    Form.Monitor().Switches().Search(Total);
    const int Count = Form.Monitor().Sensors().Count();
    for (int I = 0; I < Count; ++I) {
        devices::TSensorInfo* Sensor = Form.Monitor().Sensors().Items(I);
        Form.Monitor().Lists().PrepareNewSensor(*Sensor);
        Sensor->Settings[devices::swOptions] = devices::optAll;
        Sensor->Settings[devices::swSeriesIndex] = -1;
    }
    Loan.End();
    if (Count == 0 || !WaitUntil([&] { return Form.Sensors().Count() == Count; }))
        return "no sensors on the demo network";

    Form.resize(MainSize);
    Form.show();
    Form.StartActionExecute();
    if (!WaitUntil([&] { return Form.State() == TMonitorState::Running; }))
        return "monitoring did not start: " + Problem;
    Form.ShowThermo(Count - 1);
    if (!WaitUntil([&] { return Form.CyclesShown() >= Cycles; }))
        return "the monitoring cycles did not come";
    Save(Form, "main.png");
    Save(Form.ThermoForm(), "thermometer.png");

    Form.StopActionExecute();
    if (!WaitUntil([&] { return Form.State() == TMonitorState::Stopped; }))
        return "monitoring did not stop";
    for (const auto& [Window, Name] :
         {std::pair<QWidget*, const char*>{&Form.EventForm(), "journal.png"},
          {&Form.LogObjForm(), "logviewer.png"}}) {
        Window->show();
        Save(*Window, Name);
        Window->hide();
    }
    Form.SetRunOptions([&](dialogs::TOptionsDialog& D) {
        D.show();
        for (const auto& [Page, Name] :
             {std::pair<QWidget*, const char*>{D.MainSheet, "options-main.png"},
              {D.LogSheet, "options-log.png"},
              {D.ChartSheet, "options-chart.png"},
              {D.SoundSheet, "options-sound.png"},
              {D.ColorSheet, "options-color.png"},
              {D.MqttSheet, "options-mqtt.png"}}) {
            D.PageControl1->setCurrentWidget(Page);
            Save(D, Name);
        }
        D.hide();
        return int(QDialog::Rejected);
    });
    Form.OptionActionExecute();
    Form.SetRunManager([&](dialogs::TSensorManager& M) {
        M.show();
        // The first thermometer of the tree, its settings pages beside it.
        for (QTreeWidgetItemIterator It(M.SensView); *It; ++It) {
            M.SelectNode(dialogs::TSensorManager::RecordOf(*It));
            if (M.OptionSensor->currentWidget() == M.TempPage)
                break;
        }
        Save(M, "manager.png");
        M.PageControl1->setCurrentIndex(1);
        Save(M, "manager-alarm.png");
        M.hide();
        return int(QDialog::Rejected);
    });
    Form.ManagerActionExecute();

    if (Failed.empty())
        return {};
    std::string Names;
    for (const std::string& Name : Failed)
        Names += (Names.empty() ? "" : ", ") + Name;
    return "not written: " + Names;
}

} // namespace vantrel::app
