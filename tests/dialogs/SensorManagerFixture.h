/*
 * Drives the sensor manager form against simulated one-wire devices, so a test can act as the user
 * and then look at the lists, the chips and the journal. Make builds the form and wires its
 * callbacks to plain counters and vectors; Found goes further, runs a search over devices put on
 * the bus and clears what it recorded. The search callback runs in the calling thread, so its
 * results are in place when SearchObjectExecute returns. Devices that a search should find must be
 * added to the bus before it starts.
 */
#pragma once
// The sensor manager on a simulated network and a virtual clock, with its message boxes answered
// by the test.

#include "dialogs/SensorManager.h"
#include "log/DateFormat.h"

#include "../devices/SimBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::dialogs {

using devices::TSensorInfo;
namespace dv = devices;

inline dv::TRom RomOf(uint8_t Family, uint64_t Serial) {
    const onewire::TRomCode Code = onewire::MakeRom(Family, Serial);
    dv::TRom Rom{};
    for (size_t I = 0; I < Rom.size(); ++I)
        Rom[I] = Code[I];
    return Rom;
}

class ManagerTest : public ::testing::Test {
protected:
    // Declared first because members below are built from it. Members are destroyed in reverse
    // order, so Form, the last one, goes while the lists, port and log it borrowed still exist.
    test::TSimBus Bus;
    dv::TSensorList TempLst{Bus.Pump};
    dv::TSwitchList SwLst;
    dv::TPortList PortLst;
    dv::TDeviceListService Lists{TempLst, SwLst, PortLst};
    platform::TPortIo Port;
    log::TEventLog EventLog;
    lang::TTranslator Translator;
    std::vector<QString> Errors, Infos;
    int TableRebuilds = 0;
    bool SearchCancelled = false;
    std::vector<TSensorInfo*> RowRefreshes;
    std::unique_ptr<TSensorManager> Form;

    void SetUp() override {
        TempLst.SetSession(&Bus.Session);
        SwLst.SetSession(&Bus.Session);
        PortLst.Reset();
        ASSERT_TRUE(Port.Open("sim:"));
        Lists.OnJournal = [this](int Message, const std::string& Extra) {
            EventLog.Add(log::JournalDateText(Bus.Pump.Now()),
                         Translator.Message(static_cast<lang::TMes>(Message)), Extra);
        };
    }

    TSensorManager& Make() {
        Bus.Session.SetActive(true);
        TSensorManagerSetup S;
        S.Pump = &Bus.Pump;
        S.Translator = &Translator;
        S.CreateObjLst = [this] { ++TableRebuilds; };
        S.TempLstChange = [this](TSensorInfo* Item) { RowRefreshes.push_back(Item); };
        S.ShowError = [this](const QString& T) { Errors.push_back(T); };
        S.ShowInfo = [this](const QString& T) { Infos.push_back(T); };
        // The search runs at once here, as the monitor's thread would run it.
        S.StartSearch = [this] {
            const dv::TSearchCounts Counts = Lists.Search([this](int Count) {
                // Runs what a test scheduled on the pump, such as a cancel, before the return
                // value below is worked out, so that a cancel stops the search at this very step.
                Bus.Pump.Dispatch(); // the user's clicks meanwhile
                Form->SearchFound(Count);
                return !SearchCancelled;
            });
            Form->SearchEnded(Counts);
        };
        S.CancelSearch = [this] { SearchCancelled = true; };
        Form = std::make_unique<TSensorManager>(S);
        Form->Borrow({Lists, Port, EventLog});
        return *Form;
    }

    // Sensors and switches found by the manager's own search.
    TSensorManager& Found(int Sensors, int Switches = 0) {
        for (int I = 0; I < Sensors; ++I)
            Bus.AddThermometer(0x28, 0x100 + I, 20 + I);
        for (int I = 0; I < Switches; ++I)
            Bus.AddSwitch(0x200 + I);
        TSensorManager& F = Make();
        F.SearchObjectExecute();
        // The search may have left a message, journal entries and a table rebuild. Dropping them
        // lets a test count from zero; Errors and RowRefreshes are not touched.
        Infos.clear();
        EventLog.Clear();
        TableRebuilds = 0;
        return F;
    }

    // Looks the chip up on the bus by the item's ROM, so Item must belong to a switch that was put
    // there and must not have been deleted yet.
    onewire::TSimSwitch& SimSwitchOf(const TSensorInfo* Item) {
        onewire::TRomCode Rom{};
        for (size_t B = 0; B < Rom.size(); ++B)
            Rom[B] = static_cast<uint8_t>(Item->ROM[B]);
        return *dynamic_cast<onewire::TSimSwitch*>(Bus.Net->Find(Rom));
    }
    onewire::TSimThermometer& SimSensorOf(const TSensorInfo* Item) {
        onewire::TRomCode Rom{};
        for (size_t B = 0; B < Rom.size(); ++B)
            Rom[B] = static_cast<uint8_t>(Item->ROM[B]);
        return *dynamic_cast<onewire::TSimThermometer*>(Bus.Net->Find(Rom));
    }

    // Entries come out newest first, as the log numbers them, each as event, bar and extra text.
    std::vector<std::string> Journal() const {
        std::vector<std::string> Out;
        for (int I = 0; I < EventLog.Count(); ++I)
            Out.push_back(EventLog.Entry(I).Event + "|" + EventLog.Entry(I).Extra);
        return Out;
    }
    // Group is 0 for sensors, 1 for switches and 2 for ports.
    std::vector<std::string> Children(int Group) const {
        std::vector<std::string> Out;
        QTreeWidgetItem* G = Form->SensView->topLevelItem(Group);
        for (int I = 0; I < G->childCount(); ++I)
            Out.push_back(G->child(I)->text(0).toStdString());
        return Out;
    }
    // What the user does to a node's label: select it, type, confirm.
    void Rename(TSensorInfo* Item, const char* Text) {
        Form->SelectNode(Item);
        QString T = QString::fromUtf8(Text);
        Form->SensViewEdited(Form->NodeOf(Item), T);
    }
    void Delete(TSensorInfo* Item) {
        Form->SelectNode(Item);
        Form->DeleteObjectExecute();
    }
    // Returned by reference, so a test can plant a setting as well as read it.
    static int32_t& Word(TSensorInfo* Item, int W) {
        return Item->Settings[static_cast<size_t>(W)];
    }
    static int ComboIndexOf(QComboBox* Combo, const char* Text) {
        return Combo->findText(QString::fromUtf8(Text));
    }
};

} // namespace vantrel::dialogs
