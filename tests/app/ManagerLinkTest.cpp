// The main window with its sensor manager: created at start, opened only while stopped with the
// monitor's lists lent to it, its search and bus work run on the monitor's thread, and the table
// following what the manager changed.

#include "FormFixture.h"

#include "app/SensorTable.h"
#include "devices/SwitchList.h"
#include "dialogs/SensorManager.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

using namespace vantrel;

namespace {

class ManagerLink : public test::TFormTest {};

const char* SensorsAndSwitch = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
    {"type": "DS2405"}]})";

TEST_F(ManagerLink, TheMonitorLoadsTheListsWithTheirActuatorLinks) {
    // Two sensors and a switch come up first, so the switch can be given an owner and the whole
    // set loaded again by a second window over the same directory.
    app::TMainWindow& F = Open(SensorsAndSwitch);
    {
        // The monitor's own lists are touched only while this loan is held. The inner block ends
        // it before the window is destroyed.
        const monitor::TListLoan Loan = F.Monitor().Lend();
        ASSERT_TRUE(Loan);
        ASSERT_EQ(F.Monitor().Switches().Count(), 1);
        // Owner numbers count from one: 2 names the second sensor, Items(1), which is the one
        // expected to hold the switch after the reload.
        F.Monitor().Switches().Items(0)->Settings[devices::swMaxOwner] = 2;
        F.Monitor().Switches().Items(0)->Settings[devices::swMinOwner] = -1;
    }
    Form.reset();

    app::TMainWindow& G = Create();
    ASSERT_TRUE(WaitUntil([&] { return G.Sensors().Count() == 2; }));
    EXPECT_EQ(G.Sensors().Items(1)->Settings[devices::swMaxAction], 1);
    // The settings above were read from the window's own list; the actuator pointers are checked
    // in the monitor's lists, which again needs a loan.
    const monitor::TListLoan Loan = G.Monitor().Lend();
    ASSERT_TRUE(Loan);
    EXPECT_EQ(G.Monitor().Sensors().Items(1)->MaxActuator, G.Monitor().Switches().Items(0));
    EXPECT_EQ(G.Monitor().Sensors().Items(0)->MaxActuator, nullptr);
}

TEST_F(ManagerLink, OpensOnlyWhenStoppedAndTheTableFollowsItsChanges) {
    app::TMainWindow& F = Open();
    F.FormStart();
    ASSERT_EQ(F.State(), app::TMonitorState::Stopped);
    EXPECT_TRUE(F.ManagerAction->isEnabled());
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == app::TMonitorState::Running; }));
    EXPECT_FALSE(F.ManagerAction->isEnabled());
    F.StopActionExecute();
    // Stopping is not finished when the call returns, so the test waits for the action to come
    // back before it triggers it.
    ASSERT_TRUE(WaitUntil([&] { return F.ManagerAction->isEnabled(); }));

    ASSERT_EQ(F.Table().rowCount(), 2);
    // The callback stands in for the user's session with the manager: it drives the manager's
    // methods directly and returns as if the dialog had closed.
    Form->SetRunManager([&](dialogs::TSensorManager& M) {
        devices::TSensorInfo* First = F.Monitor().Sensors().Items(0);
        M.SelectNode(First);
        M.DeleteObjectExecute();
        // The list is read again because the deletion moves the second sensor to index 0; First
        // must not be used from here on.
        devices::TSensorInfo* Left = F.Monitor().Sensors().Items(0);
        M.SelectNode(Left);
        QString Text = QStringLiteral("Boiler");
        M.SensViewEdited(M.NodeOf(Left), Text);
        return 0;
    });
    WhileTheWindowWaits([&] { F.ManagerAction->trigger(); });
    ASSERT_TRUE(WaitUntil([&] { return F.Table().rowCount() == 1; }));
    EXPECT_EQ(F.Table().Cell(1, 0), QStringLiteral("Boiler"));
    ASSERT_TRUE(WaitUntil([&] { return JournalCount("Удален датчик") == 1; }));
}

TEST_F(ManagerLink, TheSearchRunsOnTheMonitorsThreadAndTheTableFollows) {
    Dir.Write("net.json", SensorsAndSwitch);
    WriteSettings();
    // The window is created over a described network but with no sensors listed, so rows that
    // appear later can come only from the search.
    app::TMainWindow& F = Create();
    F.FormStart();
    ASSERT_EQ(F.Table().rowCount(), 0);
    bool Ran = false;
    Form->SetRunManager([&](dialogs::TSensorManager& M) {
        Ran = true;
        EXPECT_FALSE(F.ManagerAction->isEnabled());
        EXPECT_FALSE(F.OptionAction->isEnabled());
        EXPECT_FALSE(F.StartAction->isEnabled());
        // The search reports its end through the window's events.
        M.SearchObjectExecute();
        // The progress dialog still being there shows that the call returned before the search
        // ended.
        EXPECT_NE(M.findChild<QProgressDialog*>(), nullptr);
        EXPECT_TRUE(WaitUntil([&] { return M.findChild<QProgressDialog*>() == nullptr; }));
        return 0;
    });
    // The search's summary is shown in a message box: close it as it comes.
    QTimer Closer;
    // The summary box would otherwise hold up the test, so a timer looks for it every 20 ms and
    // accepts it.
    QObject::connect(&Closer, &QTimer::timeout, [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Box = qobject_cast<QMessageBox*>(W); Box && Box->isVisible())
                Box->accept();
    });
    Closer.start(20);
    WhileTheWindowWaits([&] { F.ManagerAction->trigger(); });
    // Without this check the expectations inside the callback could be skipped unnoticed.
    EXPECT_TRUE(Ran);
    // Three devices are on the bus but two rows are expected: the switch gets no row in the sensor
    // table.
    ASSERT_TRUE(WaitUntil([&] { return F.Table().rowCount() == 2; }));
    EXPECT_TRUE(F.StartAction->isEnabled());
    EXPECT_TRUE(F.ManagerAction->isEnabled());
}

TEST_F(ManagerLink, ClearingTheListsLeavesNothingToStart) {
    app::TMainWindow& F = Open();
    F.FormStart();
    Form->SetRunManager([&](dialogs::TSensorManager& M) {
        M.ClearAllExecute();
        return 0;
    });
    WhileTheWindowWaits([&] { F.ManagerAction->trigger(); });
    ASSERT_TRUE(WaitUntil([&] { return F.Table().rowCount() == 0; }));
    // With no sensors left, starting is refused, while the manager stays available to fill the
    // lists again.
    EXPECT_FALSE(F.StartAction->isEnabled());
    EXPECT_TRUE(F.ManagerAction->isEnabled());
}

} // namespace
