// The main window and the log viewer: the viewer's data log receives the readings of monitoring
// while the viewer is hidden, and F11 shows the viewer while monitoring does not run.

#include "FormFixture.h"

#include "dialogs/LogViewer.h"

#include <QAction>
#include <QTimer>

#include <filesystem>

using namespace vantrel;

namespace {

class LogViewerHook : public test::FormTest {};

TEST_F(LogViewerHook, MonitoringWritesThroughTheViewersLogWhileTheViewerIsHidden) {
    app::TMainWindow& F = Open();
    F.FormStart();
    dialogs::TLogViewer& Viewer = F.LogObjForm();
    EXPECT_EQ(&F.DSLog1(), &Viewer.DSLog1());
    EXPECT_TRUE(F.DSLog1().GetOpen());
    EXPECT_EQ(F.DSLog1().GetOpenMode(), log::logWrite);
    const std::string LogFile = Dir.File("LOG/Day_10_03_2025.log");
    EXPECT_EQ(F.DSLog1().GetFileName(), LogFile);
    ASSERT_TRUE(F.LogObjAction->isEnabled());

    bool EnabledWhileRunning = true;
    Pump->Schedule(500, [&] { EnabledWhileRunning = F.LogObjAction->isEnabled(); });
    RunFor(1500);
    EXPECT_FALSE(EnabledWhileRunning);
    EXPECT_TRUE(F.LogObjAction->isEnabled());
    const auto Written = std::filesystem::file_size(LogFile);
    EXPECT_GT(Written, 32u);

    // F11 shows the viewer modally over the readings just written; closing it gives the log
    // back to monitoring.
    int Rows = -1;
    QTimer::singleShot(0, &Viewer, [&] {
        Rows = Viewer.Model().rowCount();
        Viewer.close();
    });
    F.LogObjAction->trigger();
    EXPECT_EQ(static_cast<uintmax_t>(Rows), (Written - 32) / 103);
    EXPECT_EQ(JournalCount("Начат просмотр лог-файла"), 1);
    EXPECT_EQ(JournalCount("Завершен просмотр лог-файла"), 1);
    EXPECT_EQ(F.DSLog1().GetOpenMode(), log::logWrite);

    F.Settings.AlwaysRb = true;
    RunFor(1500);
    EXPECT_GT(std::filesystem::file_size(LogFile), Written);
}

} // namespace
