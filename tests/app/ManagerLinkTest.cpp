// The main window with its sensor manager: created at start, opened only while stopped, and the
// table following what the manager changes.

#include "FormFixture.h"

#include "app/SensorTable.h"
#include "dialogs/SensorManager.h"

#include <QAction>

using namespace vantrel;

namespace {

class ManagerLink : public test::FormTest {};

const char* SensorsAndSwitch = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
    {"type": "DS2405"}]})";

TEST_F(ManagerLink, StartRestoresActuatorsThroughTheManager) {
    app::TMainWindow& F = Open(SensorsAndSwitch);
    int Total = 0;
    F.SwLst().Search(Total);
    ASSERT_EQ(F.SwLst().Count(), 1);
    devices::TSensorInfo* Sw = F.SwLst().Items(0);
    devices::TSensorInfo* Second = F.TempLst().Items(1);
    Sw->Settings[devices::swMaxOwner] = 2;
    Sw->Settings[devices::swMinOwner] = -1;
    ASSERT_EQ(Second->MaxActuator, nullptr);
    F.FormStart();
    EXPECT_EQ(Second->MaxActuator, Sw);
    EXPECT_EQ(Second->Settings[devices::swMaxAction], 1);
    EXPECT_EQ(F.TempLst().Items(0)->MaxActuator, nullptr);
}

TEST_F(ManagerLink, OpensOnlyWhenStoppedAndTheTableFollowsItsChanges) {
    app::TMainWindow& F = Open();
    F.FormStart();
    ASSERT_EQ(F.State, app::msStopped);
    EXPECT_TRUE(F.ManagerAction->isEnabled());
    Pump->Schedule(10, [&] {
        EXPECT_FALSE(F.ManagerAction->isEnabled());
        F.StopActionExecute();
    });
    F.StartActionExecute();
    EXPECT_TRUE(F.ManagerAction->isEnabled());

    ASSERT_EQ(F.Table().rowCount(), 2);
    dialogs::TSensorManager& M = F.ManagerForm();
    const std::string Name = F.TempLst().Items(0)->Name;
    M.SelectNode(F.TempLst().Items(0));
    M.DeleteObjectExecute();
    EXPECT_EQ(F.Table().rowCount(), 1);
    EXPECT_EQ(JournalCount("Удален датчик"), 1);
    M.SelectNode(F.TempLst().Items(0));
    QString Text = QStringLiteral("Boiler");
    M.SensViewEdited(M.NodeOf(F.TempLst().Items(0)), Text);
    EXPECT_EQ(F.Table().Cell(1, 0), QStringLiteral("Boiler"));
}

TEST_F(ManagerLink, OpeningBlocksTheOtherCommandsAndRefreshesAfterwards) {
    app::TMainWindow& F = Open();
    F.FormStart();
    bool Ran = false;
    Form->SetRunManager([&](dialogs::TSensorManager& M) {
        Ran = true;
        EXPECT_FALSE(F.ManagerAction->isEnabled());
        EXPECT_FALSE(F.OptionAction->isEnabled());
        EXPECT_FALSE(F.StartAction->isEnabled());
        M.ClearAllExecute();
        return 0;
    });
    F.ManagerAction->trigger();
    EXPECT_TRUE(Ran);
    EXPECT_EQ(F.Table().rowCount(), 0);
    // No sensors left: nothing to start; the manager itself is open again.
    EXPECT_FALSE(F.StartAction->isEnabled());
    EXPECT_TRUE(F.ManagerAction->isEnabled());
}

} // namespace
