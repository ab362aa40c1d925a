// Start-up, shutdown, settings, single instance and signals of the main window.

#include "FormFixture.h"

#include "app/HelpWindow.h"

#include "dialogs/Pictures.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/SingleInstance.h"
#include "app/StatusBar.h"
#include "app/TrayIcon.h"
#include "app/UnixSignals.h"
#include "config/Settings.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/PageSetupDialog.h"
#include "log/EventLog.h"
#include "platform/Ini.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using app::TMonitorState;

namespace {

class MainForm : public test::TFormTest {};

// Lists the enabled ones among these ten actions in the fixed order written here, so a test can
// compare the result with a literal list. Other actions of the window, such as the log viewer's,
// are not covered.
std::vector<std::string> EnabledActions(app::TMainWindow& F) {
    std::vector<std::string> Names;
    for (QAction* A :
         {F.StartAction, F.PauseAction, F.StopAction, F.NoSoundAction, F.SavePicChart,
          F.EventAction, F.ExitAction, F.PrintChart, F.HelpContents1, F.SensorOnAction})
        if (A->isEnabled())
            Names.push_back(A->objectName().toStdString());
    return Names;
}

} // namespace

TEST_F(MainForm, FirstStartWritesColumnWidthsAtOnceAndTheWholeFileAtClose) {
    // Only the port map exists, pointing at a network file that is not there.
    Dir.Write("Vantrel.INI", "[Ports]\r\nCOM1=sim:absent.json\r\n");
    app::TMainWindow& F = Create();
    // The object holds what its last Load() read, so the test loads again after the window closes
    // to see the final contents.
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    // The default of 0 tells a written width from a missing key.
    EXPECT_EQ(Ini.ReadInteger("ObjLst", "Col1", 0), 190);
    EXPECT_FALSE(Ini.SectionExists("Chart")); // nothing else is written before the end

    // The session could not open: offline, the journal says why, the retry was offered.
    EXPECT_EQ(F.State(), TMonitorState::Offline);
    // Stops the test here if no question was asked, because the next lines index the list.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(Questions[0].startsWith(QStringLiteral("Ошибка инициализации сети\r\n")));
    EXPECT_TRUE(Questions[0].endsWith(QStringLiteral("\r\nПовторить?")));
    EXPECT_EQ(JournalCount("Ошибка инициализации сети"), 1);
    EXPECT_EQ(JournalCount("Запуск программы"), 1);
    EXPECT_TRUE(F.StatusPanels().Simple());
    // Offline leaves only the journal, exit and help enabled among the actions checked; nothing
    // that needs a session can be started.
    EXPECT_EQ(EnabledActions(F),
              (std::vector<std::string>{"EventAction", "ExitAction", "HelpContents1"}));

    F.close();
    ASSERT_TRUE(Ini.Load());
    // Goes by the program's own table of keys, so a newly added setting is covered without
    // changing the test.
    for (const config::TSettingKey& K : config::SettingKeys())
        EXPECT_TRUE(Ini.ValueExists(K.Section, K.Key)) << K.Section << "/" << K.Key;
    // Saving rewrites the settings but must keep the port map, which the user entered by hand in
    // the file.
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:absent.json");
    EXPECT_TRUE(Ini.ValueExists("General", ".Right"));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("event.dat")));
}

TEST_F(MainForm, SettingsRulesApplyWhenTheWindowReadsThem) {
    Dir.Write("net.json", test::TwoSensors);
    // Each value breaks a rule. PortType 3 becomes 1, an interval of 0.5 is raised to 1, a
    // conversion time of 9000 is cut to 5000, TempFormat 7 falls back to 0, and the path of a
    // sound file that does not exist is emptied.
    Dir.Write("Vantrel.INI", "[General]\r\nPortType=3\r\n"
                             "[Measurement]\r\nIntervalT=0.5\r\nTConvert=9000\r\nTempFormat=7\r\n"
                             "[Sound]\r\nError=" +
                                 Dir.File("none.wav") +
                                 "\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\n");
    app::TMainWindow& F = Create();
    EXPECT_EQ(F.Settings.PortType, 1);
    EXPECT_EQ(F.Settings.IntervalT, 1);
    EXPECT_EQ(F.Settings.TConvert, 5000);
    // The sensors must get the corrected time, not the 9000 from the file.
    EXPECT_EQ(F.Sensors().TimeConv, 5000u);
    EXPECT_EQ(F.Settings.TempFormat, 0);
    EXPECT_EQ(F.Settings.ErrorSound, "");
    F.close();
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    // With "x" as the default, an empty result means that the key was saved with an empty value
    // and is not simply absent.
    EXPECT_EQ(Ini.ReadString("Sound", "Error", "x"), "");
    EXPECT_EQ(Ini.ReadString("General", "PortType", ""), "1");
}

TEST_F(MainForm, OpenSessionWithoutSensorsWarnsOnceAndKeepsStartDisabled) {
    // The only device on the network is a switch, not a thermometer. The session therefore opens
    // and the state is Stopped, not Offline, but there is nothing to monitor.
    Dir.Write("net.json", R"({"devices": [{"type": "DS2405"}]})");
    WriteSettings();
    app::TMainWindow& F = Create();
    EXPECT_EQ(F.State(), TMonitorState::Stopped);
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], QStringLiteral("Датчики отсутствуют!"));
    EXPECT_FALSE(F.StartAction->isEnabled());
    EXPECT_EQ(F.StatusPanels().Text(3), QStringLiteral("Датчиков 0"));
    EXPECT_EQ(F.Tray().Object.IconIndex, dialogs::picSensorFine);
}

TEST_F(MainForm, SessionOpenBuildsTheTableAndStatus) {
    app::TMainWindow& F = Open();
    EXPECT_EQ(F.State(), TMonitorState::Stopped);
    ASSERT_EQ(F.Table().rowCount(), 2);
    // The first argument of Cell() picks the field and the second the sensor: (2, 0) is the serial
    // number of the first sensor, (1, 1) the name of the second.
    EXPECT_EQ(F.Table().Cell(2, 0), QString::fromStdString(F.Sensors().Items(0)->SerialID));
    EXPECT_EQ(F.Table().Cell(1, 1), QString::fromStdString(F.Sensors().Items(1)->Name));
    EXPECT_EQ(F.Table().Cell(3, 0), QString()); // no reading shown while stopped
    EXPECT_EQ(F.StatusPanels().Text(1), QStringLiteral("DS9097E"));
    EXPECT_EQ(F.StatusPanels().Text(2), QStringLiteral("COM1"));
    EXPECT_EQ(F.StatusPanels().Text(3), QStringLiteral("Датчиков 2"));
    EXPECT_EQ(F.Tray().Object.Hint, QStringLiteral("Драйвер DS9097E Порт COM1  Датчиков-2"));
    EXPECT_FALSE(F.StatusPanels().Simple());
}

TEST_F(MainForm, HintsOfCommandsShowInTheMessagePanelAndKeepThePanels) {
    app::TMainWindow& F = Open();
    F.show();
    // A known text in the panel, so that the end of the test can show that it comes back after the
    // hint.
    F.StatusPanels().SetText(6, QStringLiteral("ready"));
    F.StartAction->showStatusText(&F); // what hovering its tool button or menu item does
    EXPECT_TRUE(F.StatusPanels().isVisible());
    EXPECT_EQ(F.StatusPanels().Text(6), F.StartAction->statusTip());
    EXPECT_EQ(F.StatusPanels().Text(1), QStringLiteral("DS9097E"));
    // Qt announces the end of a hint with a status tip event whose text is empty.
    QStatusTipEvent Gone{QString()};
    QApplication::sendEvent(&F, &Gone); // the mouse left
    EXPECT_EQ(F.StatusPanels().Text(6), QStringLiteral("ready"));
    // A temporary message of QStatusBar hides the ordinary widgets of the bar, so the hint must
    // not be shown that way or the panels would vanish behind it.
    EXPECT_TRUE(F.statusBar()->currentMessage().isEmpty());
}

TEST_F(MainForm, AMissingNetworkFileIsNamedWithItsReasonAndReadAgainOnRetry) {
    // Only the settings are written here, not net.json, so the first attempt to open the port has
    // to fail.
    WriteSettings();
    int Asked = 0;
    RetryAnswer = [&] {
        if (++Asked == 1)
            Dir.Write("net.json", test::TwoSensors); // the user puts the file back
        // Only the first question is answered with yes. Any later one gets no, which lets the
        // window settle in the Offline state further down instead of asking forever.
        return Asked == 1;
    };
    app::TMainWindow& F = Make();
    F.FormCreate();
    // The description in the interface language; the system's reason as the system gave it.
    const std::string Reason = "Порт недоступен (COM1: " + Dir.File("net.json") +
                               ": cannot open the network file: No such file or directory)";
    // The state changes only after the retry has run, so it is awaited and not read straight after
    // FormCreate().
    ASSERT_TRUE(
        WaitUntil([&] { return F.State() == TMonitorState::Stopped; })); // the retry read the file
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(Questions[0].contains(QString::fromStdString(Reason)))
        << Questions[0].toStdString();
    EXPECT_EQ(JournalCount("Ошибка инициализации сети"), 1);
    EXPECT_EQ(F.Sensors().Count(), 0); // no list yet, but the port works

    std::filesystem::remove(Dir.File("net.json")); // gone while the program runs
    // Activating the session makes it read the file anew, which is now missing; deleting the file
    // alone would not be noticed here.
    OnMonitor([](monitor::TMonitor& M) { M.Session().SetActive(true); });
    // Waits for both, since the second question is asked before the refusal has led to the Offline
    // state.
    ASSERT_TRUE(
        WaitUntil([&] { return Questions.size() == 2u && F.State() == TMonitorState::Offline; }));
    EXPECT_EQ(F.StatusPanels().SimpleText(), QString::fromStdString(Reason));
}

TEST_F(MainForm, CloseSavesListsJournalSettingsAndAutostart) {
    app::TMainWindow& F = Open();
    F.Settings.StartupWin = true;
    F.Settings.SplitterTop = 123;
    F.close();
    // Two sensors at 92 bytes each, 184 in all: the file has no header, so its size gives the
    // number of sensors.
    EXPECT_EQ(std::filesystem::file_size(Dir.File("temp_lst.dat")), 2u * 92u);
    log::TEventLog Saved;
    ASSERT_TRUE(Saved.LoadFromFile(Dir.File("event.dat")));
    ASSERT_GE(Saved.Count(), 2);
    // The journal keeps its newest entry first, so the end of the program is entry 0 and at least
    // one earlier entry follows it.
    EXPECT_EQ(Saved.Entry(0).Event, "Завершение программы");
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_EQ(Ini.ReadInteger("Splitter", "Top", 0), 123);
    // The path is quoted in the entry, which keeps a program folder with spaces in its name in one
    // piece.
    EXPECT_NE(Dir.Read("autostart/vantrel.desktop").find("Exec=\"/opt/vantrel/vantrel\""),
              std::string::npos);

    // Autostart off removes the entry at the next close.
    Form.reset();
    // A second window over the same folder reads back what the first one saved at close.
    app::TMainWindow& G = Create();
    EXPECT_TRUE(G.Settings.StartupWin);
    // The lists were saved with their series "to be created".
    ASSERT_TRUE(WaitUntil([&] { return G.Sensors().Count() == 2; }));
    // The series belonged to the chart of the first window, so a saved index would point at
    // nothing; -1 asks for a new one.
    EXPECT_EQ(G.Sensors().Items(0)->Settings[devices::swSeriesIndex], -1);
    G.Settings.StartupWin = false;
    G.close();
    EXPECT_FALSE(std::filesystem::exists(Dir.File("autostart/vantrel.desktop")));
}

TEST_F(MainForm, SigtermEndsThroughTheClosePath) {
    app::TMainWindow& F = Open();
    app::TUnixSignals Signals;
    QObject::connect(&Signals, &app::TUnixSignals::Terminate, &F, [&F] { F.close(); });
    // Connected after the slot that closes the window. Slots run in the order of connection, so
    // once the spy has seen the signal, F.close() has already returned and the checks below may
    // read the saved files.
    QSignalSpy Spy(&Signals, &app::TUnixSignals::Terminate);
    std::raise(SIGTERM);
    QElapsedTimer T;
    T.start();
    // The Qt signal is delivered by the event loop, not by raise() itself, so events are processed
    // until it arrives or five seconds have passed.
    while (Spy.isEmpty() && T.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(Spy.size(), 1);
    EXPECT_EQ(Spy[0][0].toInt(), SIGTERM);
    EXPECT_TRUE(F.Closing());
    EXPECT_TRUE(std::filesystem::exists(Dir.File("temp_lst.dat")));
    log::TEventLog Saved;
    ASSERT_TRUE(Saved.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Saved.Entry(0).Event, "Завершение программы");
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_TRUE(Ini.SectionExists("TrayIcon"));
}

TEST(SingleInstance, OneDataFolderHasOneSocketInThePrivateRuntimeFolder) {
    test::TTempDir Dir;
    // The folder has to exist before names are made from it, because a link can be resolved only
    // to something that is there.
    QDir().mkpath(QString::fromStdString(Dir.File("data")));
    QFile::link(QString::fromStdString(Dir.File("data")), QString::fromStdString(Dir.File("link")));
    const QString Name = app::TSingleInstance::NameFor(QString::fromStdString(Dir.File("data")));
    // A trailing slash, a symbolic link and a detour through the parent all lead to the same
    // folder and must give one name. Otherwise two copies could work on the same data.
    for (const char* Same : {"data/", "link", "data/../data"})
        EXPECT_EQ(app::TSingleInstance::NameFor(QString::fromStdString(Dir.File(Same))), Name)
            << Same;
    EXPECT_NE(app::TSingleInstance::NameFor(QString::fromStdString(Dir.Path())), Name);

    const QByteArray Saved = qgetenv("XDG_RUNTIME_DIR");
    // The variable is read at each call of NameFor(), so the change shows at once. The folder /x
    // need not exist for this check.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(Dir.Path()));
    EXPECT_TRUE(app::TSingleInstance::NameFor(QStringLiteral("/x"))
                    .startsWith(QString::fromStdString(Dir.Path() + "/vantrel-")));
    qputenv("XDG_RUNTIME_DIR", Saved);
}

TEST(SingleInstance, AListenerOfAnotherUserIsNotObeyed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    test::TTempDir Dir;
    ::chmod(Dir.Path().c_str(), 0777);
    const std::string Socket = Dir.File("vantrel-taken");
    // Another user listens first on the name; this copy must not obey it and end.
    int Ready[2];
    // The pipe orders the two processes: the child sends one byte once it is listening, and the
    // parent waits for that byte before it tries to claim the name.
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Child = ::fork();
    if (Child == 0) {
        // The group has to be changed first, because after giving up the root user the process may
        // no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        // Address starts zeroed and at most its size less one is copied, so the path stays
        // terminated even when it is cut.
        std::strncpy(Address.sun_path, Socket.c_str(), sizeof Address.sun_path - 1);
        if (::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
            ::listen(Fd, 4) != 0)
            ::_exit(4);
        ::chmod(Socket.c_str(), 0777);
        [[maybe_unused]] const auto Written = ::write(Ready[1], "x", 1);
        // Accepts and drops each connection until the parent kills the process. The loop also
        // keeps the child from running on into the parent's part of the test.
        for (;;)
            ::close(::accept(Fd, nullptr, nullptr));
    }
    char Byte = 0;
    ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
    app::TSingleInstance Mine(QString::fromStdString(Socket));
    EXPECT_TRUE(Mine.Claim());
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

TEST(SingleInstance, SecondStartAsksTheFirstToShowItselfAndEnds) {
    // The process number keeps test runs that go on at the same time from claiming each other's
    // name.
    const QString Name = QStringLiteral("vantrel-test-%1").arg(QCoreApplication::applicationPid());
    app::TSingleInstance First(Name);
    ASSERT_TRUE(First.Claim());
    QSignalSpy Spy(&First, &app::TSingleInstance::Activate);
    app::TSingleInstance Second(Name);
    // Returns false because the name is held by First, which is the sign for the second copy to
    // end.
    EXPECT_FALSE(Second.Claim());
    QElapsedTimer T;
    T.start();
    // First learns of the second start through the event loop of this same process, so events must
    // be processed before the signal can be seen.
    while (Spy.isEmpty() && T.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Spy.size(), 1);
}

TEST_F(MainForm, StartupStartBeginsMonitoringOnlyWithAWorkingSession) {
    // No network: the session stays offline and nothing starts.
    Dir.Write("Vantrel.INI", "[Startup]\r\nStartupStart=1\r\n[Ports]\r\nCOM1=sim:absent.json\r\n");
    app::TMainWindow& F = Create();
    // Called although the session is offline, to show that the start-up setting does not begin
    // monitoring by itself.
    F.FormStart();
    EXPECT_EQ(F.State(), TMonitorState::Offline);
    EXPECT_EQ(JournalCount("Начато наблюдение"), 0);
    F.close();
    Form.reset();

    // With sensors it starts as soon as the session is open, and the data log receives readings
    // from the first cycle.
    WriteSettings("IntervalT=1\r\n[Startup]\r\nStartupStart=1\r\n");
    Open();
    Form.reset(); // the sensors are in the lists now
    // The second run finds the sensors in the saved lists, so monitoring can begin without the
    // user doing anything.
    app::TMainWindow& G = Make();
    G.FormCreate();
    G.FormStart();
    ASSERT_TRUE(WaitUntil([&] { return G.CyclesShown() >= 1; }));
    EXPECT_EQ(JournalCount("Начато наблюдение"), 1);
    G.close();
    std::filesystem::path LogFile;
    // Only one file is expected in the folder; with several, the last one visited would be
    // checked.
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.File("LOG")))
        LogFile = Entry.path();
    EXPECT_EQ(LogFile.filename().string().substr(0, 4), "Day_");
    // Header and at least two records of 72 + 5 + 2 * 13 bytes each.
    EXPECT_GE(std::filesystem::file_size(LogFile), 32u + 2u * (72u + 5u + 26u));
    // A record is 72 + 5 + 26 = 103 bytes, so two records and the header make 238. A remainder
    // would mean that a record was written only in part.
    EXPECT_EQ((std::filesystem::file_size(LogFile) - 32u) % (72u + 5u + 26u), 0u);
}

namespace {

// Width and height in points of the first page of a PDF file.
QSizeF PdfPageSize(const std::string& Pdf) {
    // Latin-1 turns each byte into one character, so the binary parts of the file cannot upset the
    // search. If no page size is found the result is an invalid size of -1 by -1, which fails the
    // comparison with real paper.
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
            .match(QString::fromLatin1(Pdf.data(), static_cast<qsizetype>(Pdf.size())));
    return M.hasMatch() ? QSizeF(M.captured(1).toDouble(), M.captured(2).toDouble()) : QSizeF();
}

// Collects what Qt warns about while it lives.
struct TQtWarnings {
    // Static because Qt takes a plain function as its message handler: the lambda cannot capture
    // an object. Two collectors alive at once would therefore share this list.
    static inline QStringList Seen;
    // The handler found at construction, put back by the destructor so that later tests get their
    // messages again.
    QtMessageHandler Before;
    TQtWarnings() {
        Seen.clear();
        Before = qInstallMessageHandler(
            [](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
                // Debug and information messages are left out; warnings and everything more severe
                // are kept.
                if (Type != QtDebugMsg && Type != QtInfoMsg)
                    Seen << Text;
            });
    }
    ~TQtWarnings() { qInstallMessageHandler(Before); }
};

} // namespace

TEST_F(MainForm, PrintsTheChartOnThePaperOfThePageSetupAndKeepsTheChoice) {
    app::TMainWindow& F = Open();
    // Lives until the end of the test, so both set-ups and the printing between them are covered
    // by the last check.
    const TQtWarnings Warned;
    const std::string Pdf = Dir.File("chart.pdf");
    struct TShown {
        QString Paper;
        bool Landscape;
        double LeftMargin;
        bool MarginsEditable;
    };
    std::vector<TShown> Asked;
    // Captured by reference below, so assigning a new function changes how the next set-up is
    // answered.
    std::function<void(dialogs::TPageSetupDialog&)> Answer;
    F.SetPageSetup([&](dialogs::TPageSetupDialog& D, QPrinter& Printer) {
        // The dialog's values are noted before Answer changes them, so each entry shows what the
        // user was offered.
        Asked.push_back({D.PaperBox()->currentText(), D.LandscapeButton()->isChecked(),
                         D.Margin(0)->value(), D.Margin(0)->isEnabled()});
        // Printing goes to a PDF file, so the test needs no printer and can measure the page
        // afterwards.
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(Pdf));
        Answer(D);
        return D.result() == QDialog::Accepted;
    });
    // Enabled by hand, since a disabled action ignores trigger().
    F.PrintChart->setEnabled(true);

    // A5 upright instead of the A4 across that the first set-up offers.
    Answer = [](dialogs::TPageSetupDialog& D) {
        D.PaperBox()->setCurrentIndex(D.PaperBox()->findText(QStringLiteral("A5")));
        D.PortraitButton()->click();
        D.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    };
    F.PrintChart->trigger();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Paper, QStringLiteral("A4"));
    EXPECT_TRUE(Asked[0].Landscape);
    EXPECT_DOUBLE_EQ(Asked[0].LeftMargin, 25);
    EXPECT_FALSE(Asked[0].MarginsEditable);
    const std::string Printed = Dir.Read("chart.pdf");
    EXPECT_EQ(Printed.substr(0, 5), "%PDF-");
    const QSizeF Page = PdfPageSize(Printed); // A5 is 148 x 210 mm
    // PDF sizes are in points, 72 to the inch: 148 mm is about 419.5 and 210 mm about 595.3. A
    // width below the height also confirms the upright page, and the tolerance of one point allows
    // for rounding.
    EXPECT_NEAR(Page.width(), 148 / 25.4 * 72, 1);
    EXPECT_NEAR(Page.height(), 210 / 25.4 * 72, 1);

    // The next set-up starts from that choice; cancelling it prints nothing.
    std::filesystem::remove(Pdf);
    Answer = [](dialogs::TPageSetupDialog& D) {
        D.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    };
    F.PrintChart->trigger();
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1].Paper, QStringLiteral("A5"));
    EXPECT_FALSE(Asked[1].Landscape);
    EXPECT_FALSE(std::filesystem::exists(Pdf));
    EXPECT_TRUE(TQtWarnings::Seen.isEmpty()) << TQtWarnings::Seen.join('\n').toStdString();
}

TEST_F(MainForm, WithoutAPrinterThePrintoutGoesToAPdfFileTheUserNamesOrSaysWhyNot) {
    app::TMainWindow& F = Open();
    // Cleared so that the counts below concern printing alone.
    Warnings.clear(); // the empty network's own warning
    F.SetPageSetup([](dialogs::TPageSetupDialog&, QPrinter& Printer) {
        Printer.setOutputFormat(QPrinter::PdfFormat); // what Qt gives where no printer is set up
        Printer.setOutputFileName(QString());
        return true;
    });
    QString Named;
    // Stands in for the file dialog. It captures the variable by reference, so each part of the
    // test sets a new answer, and an empty name means that the user cancelled.
    F.SetPdfFileName([&] { return Named; });
    F.PrintChart->setEnabled(true);

    Named = QString::fromStdString(Dir.File("chart.pdf"));
    F.PrintChart->trigger();
    EXPECT_EQ(Dir.Read("chart.pdf").substr(0, 5), "%PDF-");

    Named.clear(); // cancelled: nothing printed, nothing said
    F.PrintChart->trigger();
    EXPECT_TRUE(Warnings.empty());

    // The folder does not exist, so the file cannot be created; the warning has to give the full
    // name the user chose.
    Named = QString::fromStdString(Dir.File("no/such/folder/chart.pdf"));
    F.PrintChart->trigger();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], QStringLiteral("Не удалось напечатать на ") + Named);
}

TEST_F(MainForm, LanguageFromTheSettingsAndPlacementAreRestored) {
    Dir.Write("net.json", test::TwoSensors);
    std::filesystem::create_directories(Dir.File("Lang"));
    Dir.Write("Lang/English.lng", "[Messages]\r\nMes28='Chart'\r\nMes14='Sensors %d'\r\n");
    Dir.Write("Lang/Deutsch.lng", "[Messages]\r\nMes28='Diagramm'\r\n");
    // The saved language has spaces around it and a small first letter, and still has to find
    // English.lng. Afterwards the setting holds the name as the file spells it, not as it was
    // typed.
    Dir.Write("Vantrel.INI", "[General]\r\n.Left=40\r\n.Top=50\r\n.Right=740\r\n.Bottom=550\r\n"
                             ".WindowState=0\r\n[Startup]\r\nLang= english \r\n"
                             "[Ports]\r\nCOM1=sim:net.json\r\n");
    app::TMainWindow& F = Create();
    EXPECT_EQ(F.Settings.Lang, "English");
    EXPECT_EQ(F.Chart().Title(), QStringLiteral("Chart"));
    // The %d of the message is replaced by the number of sensors, which is still 0 this early
    // although the network has two.
    EXPECT_EQ(F.StatusPanels().Text(3), QStringLiteral("Sensors 0"));
    // The settings hold edges, the rectangle a size: 740 - 40 gives the width of 700 and 550 - 50
    // the height of 500.
    EXPECT_EQ(F.geometry(), QRect(40, 50, 700, 500));
    F.close();
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_EQ(Ini.ReadString("Startup", "Lang", ""), "English");
    // Compares the difference of the edges, so the check is about the width being kept, wherever
    // the window stands.
    EXPECT_EQ(Ini.ReadInteger("General", ".Right", 0) - Ini.ReadInteger("General", ".Left", 0),
              700);
}

TEST_F(MainForm, APlacementFromALargerScreenIsFittedToThisOne) {
    Dir.Write("net.json", test::TwoSensors);
    // The saved window is 2400 wide and 1600 high and begins 300 above the top of the screen, so
    // both its size and its place may need correcting.
    Dir.Write("Vantrel.INI", "[General]\r\n.Left=2500\r\n.Top=-300\r\n.Right=4900\r\n"
                             ".Bottom=1300\r\n[Ports]\r\nCOM1=sim:net.json\r\n");
    app::TMainWindow& F = Create();
    const QRect Screen = F.screen()->availableGeometry();
    const QRect G = F.geometry();
    EXPECT_TRUE(Screen.contains(G))
        << G.x() << "," << G.y() << " " << G.width() << "x" << G.height() << " on "
        << Screen.width() << "x" << Screen.height();
    // geometry() leaves out the frame, so a top equal to the screen's would push the title bar out
    // of sight.
    EXPECT_GT(F.geometry().top(), Screen.top()); // room for the title bar
}

TEST_F(MainForm, WithoutASavedPlacementTheWindowOpensInTheMiddleOfTheScreen) {
    Dir.Write("net.json", test::TwoSensors);
    // These settings hold no placement, so the window has to find a place on the screen by itself.
    WriteSettings();
    app::TMainWindow& F = Create();
    const QRect Screen = F.screen()->availableGeometry();
    EXPECT_TRUE(Screen.contains(F.geometry()));
    EXPECT_GT(F.geometry().top(), Screen.top());
}

TEST_F(MainForm, HelpOpensTheGuidesSectionInTheInterfaceLanguage) {
    for (const char* Guide : {"Help/en", "Help/ru"}) {
        std::filesystem::create_directories(Dir.File(Guide));
        Dir.Write(std::string(Guide) + "/index.html", "<html></html>");
    }
    app::TMainWindow& F = Open();
    // Set directly, without switching the interface: the guide's folder is chosen from this
    // setting at the moment help is asked for.
    F.Settings.Lang = "English";
    F.HelpContents1->trigger();
    F.OptionForm().findChild<QPushButton*>("HelpBtn")->click();
    F.Settings.Lang = "Русский";
    // The number is a help topic that leads to a section of the guide, here the one about a sensor
    // in the manager.
    F.ShowHelp(19);
    ASSERT_EQ(HelpShown.size(), 3u);
    EXPECT_EQ(HelpShown[0],
              QUrl::fromLocalFile(QString::fromStdString(Dir.File("Help/en/index.html"))));
    // The dialog opens on its first page, so its help button leads to the section on the general
    // options.
    EXPECT_EQ(HelpShown[1].fragment(), "options-general");
    EXPECT_TRUE(HelpShown[1].path().endsWith("Help/en/index.html"));
    EXPECT_EQ(HelpShown[2].fragment(), "manager-sensor");
    EXPECT_TRUE(HelpShown[2].path().endsWith("Help/ru/index.html"));
    EXPECT_EQ(F.HelpForm(), nullptr); // the browser showed them
}

TEST_F(MainForm, WithoutABrowserTheGuideShowsInTheProgram) {
    std::filesystem::create_directories(Dir.File("Help/en"));
    // The title and the anchor are what the checks below look for: the first becomes the window's
    // title, the second the target of the options dialog's help.
    Dir.Write("Help/en/index.html", "<html><head><title>Guide</title></head><body>"
                                    "<h2 id=\"options-general\">Options</h2></body></html>");
    HasBrowser = false;
    app::TMainWindow& F = Open();
    F.Settings.Lang = "English";
    // Topic 0 opens the guide from its beginning, so the address has no section part.
    F.ShowHelp(0);
    ASSERT_NE(F.HelpForm(), nullptr);
    EXPECT_TRUE(F.HelpForm()->isVisible());
    EXPECT_EQ(F.HelpForm()->Browser->source(),
              QUrl::fromLocalFile(QString::fromStdString(Dir.File("Help/en/index.html"))));
    EXPECT_EQ(F.HelpForm()->windowTitle(), QStringLiteral("Guide"));
    // The help window that is already open moves to the section when help is asked for again.
    F.OptionForm().findChild<QPushButton*>("HelpBtn")->click();
    EXPECT_EQ(F.HelpForm()->Browser->source().fragment(), "options-general");
}
