// The sensor manager: search, names, deletion, clearing and user ports.

#include "SensorManagerFixture.h"

#include <QProgressDialog>
#include <QTest>

namespace vantrel::dialogs {
namespace {

using ::testing::ElementsAre;

// ---- search ----

TEST_F(ManagerTest, SearchAddsInitialisesReadsAndSummarises) {
    Bus.AddThermometer(0x28, 1, 21.5);
    Bus.AddThermometer(0x10, 2, 30);
    Bus.AddSwitch(3);
    bool MainWindowAdd = false;
    // The main window's handler, set before the search. The search must not call it and must leave
    // it in place afterwards, which the direct call further down proves.
    TempLst.OnAddSensor = [&](dv::TComponent*, TSensorInfo*) { MainWindowAdd = true; };
    auto& F = Make();
    F.SearchObjectExecute();

    ASSERT_EQ(TempLst.Count(), 2);
    ASSERT_EQ(SwLst.Count(), 1);
    TSensorInfo* First = TempLst.Items(0);
    TSensorInfo* Second = TempLst.Items(1);
    for (TSensorInfo* S : {First, Second}) {
        EXPECT_EQ(Word(S, dv::swSeriesIndex), -2);
        EXPECT_EQ(Word(S, 2), -1);
        // 7 is the signal, log and sound bits together: a new sensor starts with the three on.
        EXPECT_EQ(Word(S, dv::swOptions), 7);
        EXPECT_TRUE(S->Enabled);
        // Read once after the search, so the limits are known at once.
        EXPECT_GE(S->Values[dv::tvStatus], 0);
    }
    // Only the first sensor found in an empty list goes to the status bar.
    EXPECT_EQ(Word(First, dv::swDisplay), 1);
    EXPECT_EQ(Word(Second, dv::swDisplay), 0);
    // -1 means that no sensor has this switch as its actuator.
    EXPECT_EQ(Word(SwLst.Items(0), dv::swMaxOwner), -1);
    EXPECT_EQ(Word(SwLst.Items(0), dv::swMinOwner), -1);
    EXPECT_EQ(TableRebuilds, 1);
    EXPECT_THAT(Journal(), ElementsAre("Добавлено датчиков|2", "Добавлено эл.ключей|1"));
    ASSERT_EQ(Infos.size(), 1u);
    EXPECT_EQ(Infos[0].toStdString(),
              "Найдено датчиков:\r\n\tТемпературы - 2\r\n\tЭл.ключей - 1\r\n"
              "Добавлено датчиков:\r\n\tТемпературы - 2\r\n\tЭл.ключей - 1");
    EXPECT_THAT(Children(0), ElementsAre(First->Name, Second->Name));
    EXPECT_THAT(Children(1), ElementsAre(SwLst.Items(0)->Name));
    EXPECT_THAT(Children(2), ElementsAre("LPT1", "LPT2", "LPT3"));
    // The lists report to the main window again.
    EXPECT_FALSE(MainWindowAdd);
    ASSERT_TRUE(TempLst.OnAddSensor);
    TempLst.OnAddSensor(&TempLst, First);
    EXPECT_TRUE(MainWindowAdd);
    EXPECT_FALSE(SwLst.OnSearchNext);

    // Nothing new: zeros in the second half, no journal entry, no table rebuild.
    Infos.clear();
    F.SearchObjectExecute();
    EXPECT_EQ(Infos.at(0).toStdString(),
              "Найдено датчиков:\r\n\tТемпературы - 2\r\n\tЭл.ключей - 1\r\n"
              "Добавлено датчиков:\r\n\tТемпературы - 0\r\n\tЭл.ключей - 0");
    EXPECT_EQ(EventLog.Count(), 2);
    EXPECT_EQ(TableRebuilds, 1);
}

// 254 entries are in place and three more sensors are on the bus, with serials from 0x100 that do
// not meet those from 0x9000. There is room for one, 254 + 1 = 255, and the other two are left
// out.
TEST_F(ManagerTest, SearchStopsAtTheListLimit) {
    for (int I = 0; I < 254; ++I)
        TempLst.AddSensor(RomOf(0x28, 0x9000 + I));
    for (int I = 0; I < 3; ++I)
        Bus.AddThermometer(0x28, 0x100 + I, 20);
    Make().SearchObjectExecute();
    EXPECT_EQ(TempLst.Count(), 255);
}

TEST_F(ManagerTest, FailedSearchShowsItsResultAndLeavesNoHandlers) {
    Bus.AddThermometer(0x28, 1, 20);
    auto& F = Make();
    // Has to come after Make, which makes the session active.
    Bus.Session.SetActive(false);
    F.SearchObjectExecute();
    ASSERT_EQ(Infos.size(), 1u);
    // An unknown count appears as a dash, so the line has two of them.
    EXPECT_THAT(Infos[0].toStdString(), ::testing::HasSubstr("Температуры - -"));
    EXPECT_FALSE(TempLst.OnSearchNext);
    EXPECT_FALSE(SwLst.OnAddSensor);
    EXPECT_EQ(TempLst.Count(), 0);
}

TEST_F(ManagerTest, CancelledSearchAddsNothingMore) {
    Bus.AddSwitch(1);
    Bus.AddThermometer(0x28, 2, 20);
    auto& F = Make();
    // The progress dialog belongs to a running search, so the cancel is put on the pump. The
    // fixture's search step dispatches it and then returns false, before a device has been added.
    Bus.Pump.Schedule(0, [&] {
        auto* Progress = F.findChild<QProgressDialog*>();
        ASSERT_NE(Progress, nullptr);
        Progress->cancel();
    });
    F.SearchObjectExecute();
    EXPECT_EQ(SwLst.Count(), 0);
    EXPECT_EQ(TempLst.Count(), 0);
    EXPECT_EQ(EventLog.Count(), 0);
    EXPECT_EQ(F.findChild<QProgressDialog*>(), nullptr);
}

TEST_F(ManagerTest, GroupTextsFollowTheLanguage) {
    auto& F = Make();
    EXPECT_EQ(F.SensView->topLevelItem(1)->text(0), QStringLiteral("Эл.ключи"));
    Translator.LoadLanguageText("[TManagerForm]\nTempText=Sensors\nSwitchText=Switches\n"
                                "PortText=Ports\n");
    // The tree is built again to take up the new texts.
    F.RecreateTree(false);
    for (int G = 0; G < 3; ++G)
        EXPECT_EQ(F.SensView->topLevelItem(G)->text(0).toStdString(),
                  (std::array{"Sensors", "Switches", "Ports"})[static_cast<size_t>(G)]);
}

// ---- names ----

TEST_F(ManagerTest, RenamingChecksDuplicatesOfTheSameKindOnly) {
    auto& F = Found(2, 1);
    TSensorInfo* A = TempLst.Items(0);
    TSensorInfo* B = TempLst.Items(1);
    TSensorInfo* Sw = SwLst.Items(0);
    // Copies, since the names in the records change below and the journal is compared with the old
    // ones.
    const std::string AName = A->Name, BName = B->Name, SwName = Sw->Name;

    Rename(A, "Kitchen");
    // A sensor is not compared with itself, so changing just the case of its own name is allowed.
    Rename(A, "KITCHEN");
    EXPECT_EQ(A->Name, "KITCHEN");
    // For the comparison the outer blanks are cut and case is ignored, so this meets KITCHEN. The
    // record keeps its name and the node gets its old label back.
    Rename(B, "  kitchen ");
    EXPECT_EQ(B->Name, BName);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].toStdString(),
              "Датчик с именем \"kitchen\" уже существует\r\nВведите другое имя!");
    EXPECT_EQ(F.NodeOf(B)->text(0).toStdString(), BName);
    // Blank: the old name back, silently. Unchanged: nothing written.
    Rename(B, "   ");
    Rename(A, "KITCHEN");
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(B->Name, BName);
    // Another kind may share the name; outer blanks are kept as typed.
    Rename(Sw, " Kitchen ");
    EXPECT_EQ(Sw->Name, " Kitchen ");
    // Newest first. The refused, blank and unchanged names left no entry, and the blank kept in
    // the switch's name makes two spaces after the arrow.
    EXPECT_THAT(Journal(), ElementsAre("Изменено имя эл.ключа|" + SwName + " ->  Kitchen ",
                                       "Изменено имя датчика|Kitchen -> KITCHEN",
                                       "Изменено имя датчика|" + AName + " -> Kitchen"));
    // One refresh for each of A's two real changes; renaming the switch reports no row.
    EXPECT_THAT(RowRefreshes, ElementsAre(A, A));
}

TEST_F(ManagerTest, FixedPortsKeepTheirNamesAndCannotBeDeleted) {
    auto& F = Make();
    TSensorInfo* Lpt1 = PortLst.Items(0);
    F.SelectNode(Lpt1);
    EXPECT_FALSE(F.SensViewEditing(F.NodeOf(Lpt1)));
    EXPECT_FALSE(F.RenameObject->isEnabled());
    EXPECT_FALSE(F.DeleteObject->isEnabled());
    EXPECT_FALSE(F.AdrPort->isEnabled());
    // Called past the refused edit and the disabled actions, so the rename and delete code must
    // hold back by itself.
    Rename(Lpt1, "Printer");
    F.DeleteObjectExecute();
    EXPECT_EQ(Lpt1->Name, "LPT1");
    EXPECT_EQ(PortLst.Count(), 3);
}

// ---- delete, clear, add port ----

TEST_F(ManagerTest, DeletingASwitchDropsItsSensorsAndSwitchesItOff) {
    auto& F = Found(2, 1);
    TSensorInfo* Sw = SwLst.Items(0);
    for (TSensorInfo* S : {TempLst.Items(0), TempLst.Items(1)}) {
        // Wired by hand with the pointer and with code 1, the first switch; deletion has to clear
        // both.
        S->MaxActuator = Sw;
        Word(S, dv::swMaxAction) = 1;
    }
    SwLst.SetState(0, true);
    // Chip and name are taken now, because Sw must not be used once Delete has removed it.
    onewire::TSimSwitch& Chip = SimSwitchOf(Sw);
    ASSERT_TRUE(Chip.Output);
    const std::string Name = Sw->Name;
    Delete(Sw);
    EXPECT_FALSE(Chip.Output);
    EXPECT_EQ(SwLst.Count(), 0);
    for (TSensorInfo* S : {TempLst.Items(0), TempLst.Items(1)}) {
        EXPECT_EQ(Word(S, dv::swMaxAction), 0);
        EXPECT_EQ(S->MaxActuator, nullptr);
    }
    EXPECT_THAT(Journal(), ElementsAre("Удален эл.ключ|" + Name));
    EXPECT_TRUE(Children(1).empty());
    EXPECT_EQ(F.OptionSensor->currentWidget(), F.FirstPage);
}

TEST_F(ManagerTest, DeletingASensorRenumbersSwitchOwners) {
    Found(3, 2);
    TSensorInfo* A = TempLst.Items(0);
    TSensorInfo* C = TempLst.Items(2);
    // Owners are sensor positions counted from 1. Removing number 1 turns 3 into 2 and 2 into 1,
    // while the owner that was number 1 becomes -1.
    Word(SwLst.Items(0), dv::swMaxOwner) = 3;
    Word(SwLst.Items(0), dv::swMinOwner) = 1;
    Word(SwLst.Items(1), dv::swMaxOwner) = 2;
    const std::string Name = A->Name;
    Delete(A);
    EXPECT_EQ(Word(SwLst.Items(0), dv::swMaxOwner), 2);
    // C moved from index 2 to 1, which is number 2 and so agrees with the owner above.
    EXPECT_EQ(TempLst.Items(1), C);
    EXPECT_EQ(Word(SwLst.Items(0), dv::swMinOwner), -1);
    EXPECT_EQ(Word(SwLst.Items(1), dv::swMaxOwner), 1);
    EXPECT_EQ(TableRebuilds, 1);
    EXPECT_THAT(Journal(), ElementsAre("Удален датчик|" + Name));
}

TEST_F(ManagerTest, DeletingAPortClearsItsCodesAndNode) {
    auto& F = Found(2);
    TSensorInfo* P = PortLst.AddPort("I/O Port_0", 0x80, 8);
    F.RecreateTree(false);
    // Address 0x80 = 128, bit 2. Without the reset to 0 the sensor would go on naming a port that
    // is gone.
    Word(TempLst.Items(0), dv::swMaxAction) = 128 * 1000 + 2;
    Delete(P);
    EXPECT_EQ(Word(TempLst.Items(0), dv::swMaxAction), 0);
    EXPECT_THAT(Children(2), ElementsAre("LPT1", "LPT2", "LPT3"));
    EXPECT_THAT(Journal(), ElementsAre("Удален порт|I/O Port_0"));
}

TEST_F(ManagerTest, ClearAllEmptiesTheListsAndResetsThePorts) {
    auto& F = Found(2, 1);
    PortLst.AddPort("I/O Port_0", 0x80, 8);
    F.ClearAllExecute();
    EXPECT_EQ(TempLst.Count(), 0);
    EXPECT_EQ(SwLst.Count(), 0);
    EXPECT_THAT(Children(2), ElementsAre("LPT1", "LPT2", "LPT3"));
    EXPECT_TRUE(Children(0).empty());
    EXPECT_EQ(TableRebuilds, 1);
    // Clearing writes nothing to the journal, unlike deleting a single item.
    EXPECT_EQ(EventLog.Count(), 0);
    // Numbering starts again.
    F.SearchObjectExecute();
    // The devices are still on the bus, so the search finds them again, and the first gets number
    // 0 as in a new list.
    EXPECT_EQ(TempLst.Items(0)->Name, "DS18B20_0");
}

TEST_F(ManagerTest, AddedPortsTakeTheNextFreeAddressAndItsNumber) {
    auto& F = Make();
    // Takes 0x80 under a name without a number. The next port then goes to 0x81 and is called 1,
    // its distance from 0x80, although no port is called 0.
    PortLst.AddPort("Relays", 0x80, 8);
    F.AddPortExecute();
    F.AddPortExecute();
    ASSERT_EQ(PortLst.Count(), 6);
    EXPECT_EQ(PortLst.Items(4)->Name, "I/O Port_1");
    EXPECT_EQ(Word(PortLst.Items(4), dv::swAddress), 0x81);
    EXPECT_EQ(PortLst.Items(5)->Name, "I/O Port_2");
    EXPECT_THAT(Children(2),
                ElementsAre("LPT1", "LPT2", "LPT3", "Relays", "I/O Port_1", "I/O Port_2"));
    EXPECT_EQ(EventLog.Count(), 0);
}

TEST_F(ManagerTest, F4EditsTheLabelAndEnterStoresIt) {
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    const std::string Old = S->Name;
    F.show();
    F.SelectNode(S);
    F.RenameObjectExecute();
    auto* Editor = F.SensView->findChild<QLineEdit*>();
    ASSERT_NE(Editor, nullptr);
    // While a label is edited the settings page makes way for the first page; it comes back once
    // the name is stored.
    EXPECT_EQ(F.OptionSensor->currentWidget(), F.FirstPage);
    Editor->selectAll();
    QTest::keyClicks(Editor, "Boiler room");
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view closes its editor a moment later
    EXPECT_EQ(S->Name, "Boiler room");
    EXPECT_EQ(F.NodeOf(S)->text(0).toStdString(), "Boiler room");
    EXPECT_EQ(F.OptionSensor->currentWidget(), F.TempPage);
    EXPECT_THAT(Journal(), ElementsAre("Изменено имя датчика|" + Old + " -> Boiler room"));
}

TEST_F(ManagerTest, NamesTheListsCannotStoreAreRefusedWithAMessage) {
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    const std::string Old = S->Name;
    F.show();
    F.SelectNode(S);
    F.RenameObjectExecute();
    auto* Editor = F.SensView->findChild<QLineEdit*>();
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClicks(Editor, QString(60, QChar('x')));
    EXPECT_EQ(Editor->text().size(), 30); // typing stops where the list files do
    QTest::keyClick(Editor, Qt::Key_Escape);

    // Rename hands the text over without the editor and its limit of 30, so the check made on
    // storing has to refuse it. The first name has characters outside Windows-1251, the second is
    // one character too long.
    Rename(S, "温度 sensor");
    Rename(S, std::string(31, 'y').c_str()); // pasted past the edit's limit
    EXPECT_EQ(S->Name, Old);
    EXPECT_EQ(F.NodeOf(S)->text(0).toStdString(), Old);
    EXPECT_THAT(Errors, ElementsAre(QStringLiteral("Имя содержит знаки, которые не сохраняются в "
                                                   "списке (кодировка Windows-1251)"),
                                    QStringLiteral("Имя не может быть длиннее 30 знаков")));
    EXPECT_TRUE(Journal().empty());
}

} // namespace
} // namespace vantrel::dialogs
