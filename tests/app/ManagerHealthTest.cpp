// The sensor manager's health pages and sensor replacement in the main window: the counts are the
// monitor's, copied through the loan; the reset and the replacement run on the monitor's thread.

#include "FormFixture.h"

#include "app/SensorTable.h"
#include "dialogs/SensorManager.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace vantrel;

namespace {

// A good sensor and one whose every scratchpad read is garbled.
const char* GoodAndGarbled = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 40, "tl": 10, "faults": {"crc_every": 1}}]})";

class ManagerHealth : public test::TFormTest {
protected:
    // What the manager's message boxes said; questions are answered yes, and a choice of items
    // takes ChooseItem (the items offered are kept).
    std::vector<QString> Boxes;
    QStringList Offered;
    int ChooseItem = 0;
    QTimer Answerer;

    void SetUp() override {
        QObject::connect(&Answerer, &QTimer::timeout, [this] {
            for (QWidget* W : QApplication::topLevelWidgets()) {
                if (auto* Box = qobject_cast<QMessageBox*>(W); Box && Box->isVisible()) {
                    Boxes.push_back(Box->text());
                    if (QAbstractButton* Yes = Box->button(QMessageBox::Yes))
                        Yes->click();
                    else
                        Box->accept();
                }
                if (auto* Choice = qobject_cast<QInputDialog*>(W); Choice && Choice->isVisible()) {
                    Offered = Choice->comboBoxItems();
                    Choice->setTextValue(Offered.value(ChooseItem));
                    Choice->accept();
                }
            }
        });
        Answerer.start(20);
    }

    // Runs Work in the manager opened from the window (the lists lent to it).
    void InManager(const std::function<void(dialogs::TSensorManager&)>& Work) {
        bool Ran = false;
        Form->SetRunManager([&](dialogs::TSensorManager& M) {
            Ran = true;
            Work(M);
            return 0;
        });
        WhileTheWindowWaits([&] { Form->ManagerAction->trigger(); });
        EXPECT_TRUE(Ran);
    }
};

TEST_F(ManagerHealth, SensorAndBusPagesShowTheMonitorsCountsAndResetStartsThemAgain) {
    app::TMainWindow& F = Open(GoodAndGarbled);
    F.FormStart();
    RunCycles(2);
    const int Garbled = SensorAt(35);
    InManager([&](dialogs::TSensorManager& M) {
        M.SelectNode(F.Monitor().Sensors().Items(Garbled));
        const dialogs::THealthView& H = *M.SensorHealth;
        const int Reads = H.Value("HealthReads").toInt();
        EXPECT_GE(Reads, 2);
        // Every read and both reads made again failed their CRC.
        EXPECT_EQ(H.Value("HealthGood"), QStringLiteral("0"));
        EXPECT_EQ(H.Value("HealthCrc").toInt(), 3 * Reads);
        EXPECT_EQ(H.Value("HealthRetries").toInt(), 2 * Reads);
        EXPECT_EQ(H.Value("HealthAbsent"), QStringLiteral("0"));
        EXPECT_EQ(H.Value("HealthLastGood"), QStringLiteral("никогда"));
        EXPECT_EQ(H.Value("HealthHour"), QStringLiteral("%1 из %1").arg(Reads));
        EXPECT_EQ(M.PageControl1->tabText(M.PageControl1->indexOf(M.SensorHealth)),
                  QStringLiteral("Состояние"));

        M.SelectNode(F.Monitor().Sensors().Items(1 - Garbled));
        EXPECT_EQ(H.Value("HealthCrc"), QStringLiteral("0"));
        EXPECT_TRUE(H.Value("HealthLastGood").endsWith(QStringLiteral(" назад)")))
            << H.Value("HealthLastGood").toStdString();

        M.SensView->setCurrentItem(M.BusNode);
        M.ChangeState();
        ASSERT_EQ(M.OptionSensor->currentWidget(), M.BusPage);
        EXPECT_FALSE(M.ApplyBtn->isVisible());
        EXPECT_EQ(M.BusPage->Value("HealthCycles").toInt(), Reads);
        EXPECT_EQ(M.BusPage->Value("HealthShorts"), QStringLiteral("0"));
        EXPECT_EQ(M.BusPage->Value("HealthResyncs"), QStringLiteral("0"));
        EXPECT_TRUE(M.BusPage->Value("HealthCycleTime").endsWith(QStringLiteral(" мс")));

        M.BusPage->ResetBtn->click();
        EXPECT_EQ(M.BusPage->Value("HealthCycles"), QStringLiteral("0"));
        M.SelectNode(F.Monitor().Sensors().Items(Garbled));
        EXPECT_EQ(H.Value("HealthReads"), QStringLiteral("0"));
        EXPECT_EQ(H.Value("HealthLastGood"), QStringLiteral("никогда"));
    });
    ASSERT_EQ(Boxes.size(), 1u); // the reset was asked first
    devices::TBusHealth Saved;
    ASSERT_TRUE(Saved.Load(Dir.File(devices::HealthFileName)));
    EXPECT_TRUE(Saved.Sensors().empty());
    EXPECT_EQ(Saved.Bus().Cycles, 0u);
}

TEST_F(ManagerHealth, AnAbsentSensorIsReplacedByANewOneOnTheBusUnderItsOldName) {
    app::TMainWindow& F = Open();
    F.FormStart();
    const int Lost = SensorAt(21.5);
    OnMonitor([&](monitor::TMonitor& M) { ChipOf(M, *M.Sensors().Items(Lost))->Absent = true; });
    RunCycles(1);
    std::string OldName, OldId;
    InManager([&](dialogs::TSensorManager& M) {
        devices::TSensorInfo* Present = F.Monitor().Sensors().Items(1 - Lost);
        M.SelectNode(Present);
        EXPECT_FALSE(M.ReplaceObject->isEnabled()) << "the sensor still answers";
        devices::TSensorInfo* Old = F.Monitor().Sensors().Items(Lost);
        OldName = Old->Name;
        OldId = Old->SerialID;
        M.SelectNode(Old);
        ASSERT_TRUE(M.ReplaceObject->isEnabled());
        // Nothing new on the bus yet.
        M.ReplaceObject->trigger();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0], QStringLiteral("Новых датчиков на шине не найдено: подключите новый "
                                           "датчик и повторите"));
        EXPECT_EQ(Old->SerialID, OldId);
    });

    const onewire::TRomCode New = onewire::MakeRom(0x28, 0x7777);
    OnMonitor([&](monitor::TMonitor& M) {
        std::string Error;
        M.Adapters().Network("net.json", Error)->AddThermometer(New).Celsius.Base = 19;
    });
    const std::string NewId = [&] {
        devices::TRom Rom{};
        std::copy(New.begin(), New.end(), Rom.begin());
        return devices::SerialIdOf(Rom);
    }();
    InManager([&](dialogs::TSensorManager& M) {
        devices::TSensorInfo* Old = F.Monitor().Sensors().Items(Lost);
        M.SelectNode(Old);
        M.ReplaceObject->trigger();
        EXPECT_EQ(Offered, QStringList{QString::fromStdString(NewId)});
        EXPECT_EQ(Old->SerialID, NewId);
        EXPECT_EQ(Old->Name, OldName);
        // The tree shows the record under its old name, selected with its new ROM.
        ASSERT_NE(M.NodeOf(Old), nullptr);
        EXPECT_EQ(M.NodeOf(Old)->text(0).toStdString(), OldName);
        EXPECT_EQ(M.Current(), Old);
        EXPECT_FALSE(M.ReplaceObject->isEnabled());
    });
    ASSERT_TRUE(WaitUntil([&] { return JournalCount(devices::SensorReplacedEvent) == 1; }));
    EXPECT_EQ(F.Table().Cell(1, Lost).toStdString(), OldName);
}

TEST_F(ManagerHealth, ASensorFailingTooOftenGetsAWarningInTheTableAndItsTooltipSaysWhy) {
    Dir.Write("net.json", GoodAndGarbled);
    WriteRussianSettings("IntervalT=1\r\n[Health]\r\nMinReads=1\r\nFailureRate=20\r\n");
    // Both shipped languages; the settings chose the Russian one.
    std::filesystem::create_directories(Dir.File("Lang"));
    for (const char* Name : {"English.lng", "Русский.lng"})
        std::filesystem::copy_file(std::string(VANTREL_LANG_DIR) + "/" + Name,
                                   Dir.File(std::string("Lang/") + Name));
    app::TMainWindow& F = Open(GoodAndGarbled);
    F.FormStart();
    // The sensor fails one reading of two: it reads well now, yet fails too often.
    RunCycles(1);
    const int Garbled = SensorAt(35);
    OnMonitor([&](monitor::TMonitor& M) { ChipOf(M, *M.Sensors().Items(Garbled))->CrcEvery = 0; });
    RunCycles(1);
    F.Monitor().RequestHealth();
    const auto Tip = [&](int Row) {
        return F.Table().index(Row, 0).data(Qt::ToolTipRole).toString();
    };
    // The copy asked for after the second cycle: half the readings failed.
    ASSERT_TRUE(WaitUntil([&] {
        return Tip(Garbled).startsWith(
            QStringLiteral("Не удалось 50% чтений за последний час (порог 20%)\n"));
    })) << Tip(Garbled).toStdString();
    EXPECT_FALSE(Tip(1 - Garbled).contains(QStringLiteral("порог")));
    // Another language: the tooltips change with it, not at the next copy a minute later.
    for (QAction* A : F.findChild<QMenu*>(QStringLiteral("LangMenu"))->actions())
        if (A->text().remove('&') == QStringLiteral("English"))
            A->trigger();
    EXPECT_TRUE(
        Tip(Garbled).startsWith(QStringLiteral("50% of the readings of the last hour failed")))
        << Tip(Garbled).toStdString();

    // The state mark of the flaky sensor is the amber warning; the other keeps its green one.
    app::TSensorTableView& View = F.TableView();
    View.viewport()->repaint();
    const QImage Shot = View.viewport()->grab().toImage();
    const auto Amber = [&](int Row) {
        const QRect Cell = View.visualRect(F.Table().index(Row, 0));
        int N = 0;
        for (int Y = Cell.top(); Y <= Cell.bottom(); ++Y)
            for (int X = Cell.left() + 4; X < Cell.left() + 20; ++X) {
                const QColor C = Shot.pixelColor(X, Y);
                N += C.red() > 180 && C.green() > 100 && C.green() < 180 && C.blue() < 60;
            }
        return N;
    };
    EXPECT_GT(Amber(Garbled), 20);
    EXPECT_EQ(Amber(1 - Garbled), 0);
}

} // namespace
