// vantrel: the window program.

#include "app/Images.h"
#include "app/QtEventPump.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "app/MainWindow.h"
#include "platform/DataDir.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

using namespace vantrel;

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.0.1"));
    QApplication::setWindowIcon(app::AppIcon());

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("1-Wire temperature monitor"));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption DataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Folder of settings, lists, logs."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption QuitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("End the program after SECONDS (demos)."),
                                       QStringLiteral("SECONDS"));
    Parser.addOption(DataDirOption);
    Parser.addOption(QuitAfter);
    Parser.process(App);

    const platform::DataDirChoice Dir =
        platform::ChooseDataDir(Parser.value(DataDirOption).toStdString());
    if (Dir.Path.empty()) {
        const QString Text =
            QStringLiteral("Папка данных недоступна: %1").arg(QString::fromStdString(Dir.Error));
        std::fprintf(stderr, "vantrel: %s\n", Text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Vantrel"), Text);
        return 1;
    }

    // One copy per user and data folder; a second start raises the first and ends.
    app::TSingleInstance Instance(app::TSingleInstance::DefaultName() + "-" +
                                  QString::number(qHash(QString::fromStdString(Dir.Path))));
    if (!Instance.Claim())
        return 0;

    app::QtEventPump Pump;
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
