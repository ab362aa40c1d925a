// vantrel: the window program.

#include "app/CommandLine.h"
#include "app/Images.h"
#include "app/MainWindow.h"
#include "app/QtEventPump.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "log/LogViewerLogic.h"
#include "platform/BuildInfo.h"
#include "platform/DataDir.h"
#include "platform/DataDirLock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

using namespace vantrel;

int main(int argc, char* argv[]) {
    if (const auto Text = app::InfoRequested(argc, argv)) {
        std::fputs(Text->c_str(), stdout);
        return 0;
    }
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(platform::Version));
    // Lets the desktop match the windows with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::DesktopId));
    QApplication::setWindowIcon(app::AppIcon());

    // The options of HelpText(); a wrong one ends the program with Qt's message.
    QCommandLineParser Parser;
    const QCommandLineOption DataDirOption(QStringLiteral("data-dir"), QString(),
                                           QStringLiteral("DIR"));
    const QCommandLineOption QuitAfter(QStringLiteral("quit-after"), QString(),
                                       QStringLiteral("SECONDS"));
    Parser.addOption(DataDirOption);
    Parser.addOption(QuitAfter);
    Parser.process(App);

    const platform::TDataDirChoice Dir =
        platform::ChooseDataDir(Parser.value(DataDirOption).toStdString());
    if (Dir.Path.empty()) {
        const QString Text =
            QStringLiteral("Папка данных недоступна: %1").arg(QString::fromStdString(Dir.Error));
        std::fprintf(stderr, "vantrel: %s\n", Text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Vantrel"), Text);
        return 1;
    }

    // One copy per user and data folder; a second start raises the first and ends.
    app::TSingleInstance Instance(app::TSingleInstance::NameFor(QString::fromStdString(Dir.Path)));
    if (!Instance.Claim())
        return 0;
    // The monitoring service works on the same files: one of the two at a time.
    platform::TDataDirLock Lock;
    if (!Lock.Acquire(Dir.Path, "vantrel")) {
        const QString Text =
            Lock.Holder().empty()
                ? QStringLiteral("Папка данных недоступна: %1")
                      .arg(QString::fromStdString(Lock.Error()))
                : QStringLiteral("Папка данных %1 занята программой %2. Остановите её и "
                                 "запустите Vantrel снова.")
                      .arg(QString::fromStdString(Dir.Path), QString::fromStdString(Lock.Holder()));
        std::fprintf(stderr, "vantrel: %s\n", Text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Vantrel"), Text);
        return 1;
    }

    // Only this copy may touch the folder now: what an interrupted save left there goes.
    log::RemoveInterruptedSavesIn(Dir.Path);

    app::TQtEventPump Pump;
    app::TMainWindowSetup Setup;
    Setup.DataDir = Dir.Path;
    Setup.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    Setup.Pump = &Pump;
    app::TMainWindow MainForm(Setup);
    QObject::connect(&Instance, &app::TSingleInstance::Activate, &MainForm,
                     &app::TMainWindow::BringToFront);
    app::TUnixSignals Signals;
    QObject::connect(&Signals, &app::TUnixSignals::Terminate, &MainForm, [&MainForm] {
        MainForm.close();
        QApplication::quit();
    });
    if (Parser.isSet(QuitAfter)) {
        bool Ok = false;
        const double Seconds = Parser.value(QuitAfter).toDouble(&Ok);
        if (Ok && Seconds > 0)
            QTimer::singleShot(static_cast<int>(Seconds * 1000), &MainForm, [&MainForm] {
                MainForm.close();
                QApplication::quit();
            });
    }
    MainForm.FormCreate();
    MainForm.EventForm();
    MainForm.LogObjForm();
    // Monitoring runs inside the event loop, so that ending the program ends its cycle too.
    QTimer::singleShot(0, &MainForm, [&MainForm] { MainForm.FormStart(); });
    return App.exec();
}
