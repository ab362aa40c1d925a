// The sensor manager's health views (a sensor's counts on its own tab, the bus's on the bus
// node's page) and the replacement of a sensor that no longer answers. The counts are a copy
// the monitor hands over; the manager never reads them where the bus works.

#include "dialogs/DialogSupport.h"
#include "dialogs/SensorManager.h"
#include "lang/Format.h"
#include "log/DateFormat.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::dialogs {

using devices::TSensorInfo;

namespace {

// Each key serves twice: it names the row inside THealthView and is the language key ReadHealth()
// looks the caption up by. A key added here also needs a Row() call in ReadHealth(), or its row
// stays blank; a Row() call for a key missing here makes Rows.at() throw.
const std::vector<const char*> SensorKeys = {"HealthReads",    "HealthGood",   "HealthCrc",
                                             "HealthRetries",  "HealthAbsent", "HealthPowerOn",
                                             "HealthLastGood", "HealthHour"};
const std::vector<const char*> BusKeys = {"HealthCycles",    "HealthShorts",  "HealthPresence",
                                          "HealthAdapter",   "HealthResyncs", "HealthCycleTime",
                                          "HealthConversion"};

QString Count(uint64_t Value) {
    return QString::number(Value);
}

// The time since Then as hours:minutes:seconds (hours may pass 24).
std::string AgeText(platform::TDateTime Then, platform::TDateTime Now) {
    // A TDateTime difference is in days, so 86400 turns it into seconds: 1.5 days becomes 129600
    // and prints as 36:00:00. A Then later than Now, as after the clock was set back, counts as 0
    // instead of giving negative fields.
    const long long Seconds =
        std::max(0LL, static_cast<long long>(std::llround((Now - Then) * 86400.0)));
    char Text[32];
    std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Seconds / 3600, Seconds / 60 % 60,
                  Seconds % 60);
    return Text;
}

} // namespace

THealthView::THealthView(const std::vector<const char*>& Keys, QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    for (const char* Key : Keys) {
        auto* Caption = new QLabel(this);
        auto* Value = new QLabel(this);
        // The row's key is also the value label's object name, so a single value can be found from
        // outside by its key.
        Value->setObjectName(QLatin1String(Key));
        Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Form->addRow(Caption, Value);
        // The map is keyed by std::string, so lookups compare the text of the key and not the
        // address of the literal.
        Rows[Key] = {Caption, Value};
    }
    Layout->addLayout(Form);
    Layout->addStretch(1);
    ResetBtn = new QPushButton(this);
    ResetBtn->setObjectName(QStringLiteral("HealthReset"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press the reset.
    ResetBtn->setAutoDefault(false);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(ResetBtn);
    Buttons->addStretch(1);
    Layout->addLayout(Buttons);
}

// Key must be one of those given to the constructor; at() throws for any other.
void THealthView::SetRow(const char* Key, const QString& Caption, const QString& Value) {
    const auto& Row = Rows.at(Key);
    Row.first->setText(Caption);
    Row.second->setText(Value);
}

QString THealthView::Value(const char* Key) const {
    return Rows.at(Key).second->text();
}

// Needs PageControl1 and OptionSensor to exist already, so the temperature page has to be created
// first. The tab gets an empty title here and its text in ReadHealth().
void TSensorManager::CreateHealthViews() {
    SensorHealth = new THealthView(SensorKeys, PageControl1);
    SensorHealth->setObjectName(QStringLiteral("SensorHealth"));
    PageControl1->addTab(SensorHealth, QString());
    BusPage = new THealthView(BusKeys, this);
    BusPage->setObjectName(QStringLiteral("BusPage"));
    OptionSensor->addWidget(BusPage);
    for (THealthView* View : {SensorHealth, BusPage})
        connect(View->ResetBtn, &QPushButton::clicked, this, [this] { ResetHealthClick(); });
}

void TSensorManager::ReadHealth() {
    // No record means that the bus page is the one to fill, so Record has to be up to date before
    // this runs.
    const bool Bus = !Record;
    THealthView* View = Bus ? BusPage : SensorHealth;
    // Held to the end of the method, so all rows come from the same copy even if the monitor
    // publishes a newer one meanwhile.
    const std::shared_ptr<const devices::TBusHealth> Health =
        Setup.Health ? Setup.Health() : nullptr;
    const double Now = Setup.Pump ? Setup.Pump->Now() : 0;
    PageControl1->setTabText(PageControl1->indexOf(SensorHealth), Q(WindowText("HealthTab")));
    View->ResetBtn->setText(Q(WindowText("HealthReset")));
    View->ResetBtn->setEnabled(Health && Setup.ResetHealth);
    // Without a copy a row shows a dash and not 0, which keeps "nothing known" apart from "nothing
    // counted".
    auto Row = [&](const char* Key, const QString& Value) {
        View->SetRow(Key, Q(WindowText(Key)), Health ? Value : QStringLiteral("—"));
    };
    auto Ms = [&](uint32_t Value) {
        return Q(lang::FormatMessage(WindowText("HealthMs"), {static_cast<long long>(Value)}));
    };
    if (Bus) {
        const devices::TBusCounters B = Health ? Health->Bus() : devices::TBusCounters{};
        Row("HealthCycles", Count(B.Cycles));
        Row("HealthShorts", Count(B.Shorts));
        Row("HealthPresence", Count(B.PresenceFailures));
        Row("HealthAdapter", Count(B.AdapterErrors));
        Row("HealthResyncs", Count(B.Resyncs));
        Row("HealthCycleTime", Ms(B.CycleMs));
        Row("HealthConversion", Ms(B.ConversionMs));
        return;
    }
    // A sensor not read since the counts began has none.
    devices::TSensorHealth H;
    // A serial number missing from the copy leaves H as constructed, and the rows then show its
    // initial values, not dashes.
    if (Health)
        if (const auto It = Health->Sensors().find(Record->SerialID); It != Health->Sensors().end())
            H = It->second;
    Row("HealthReads", Count(H.Reads));
    Row("HealthGood", Count(H.GoodReads));
    Row("HealthCrc", Count(H.CrcFailures));
    Row("HealthRetries", Count(H.Retries));
    Row("HealthAbsent", Count(H.Absent));
    Row("HealthPowerOn", Count(H.PowerOnValues));
    // A LastGood of 0 stands for no good reading yet; formatting it would show a meaningless date
    // and age.
    Row("HealthLastGood",
        Q(H.LastGood > 0
              ? log::JournalDateText(H.LastGood) + " (" +
                    lang::FormatMessage(WindowText("HealthAgo"), {AgeText(H.LastGood, Now)}) + ")"
              : WindowText("HealthNever")));
    const uint32_t Reads = H.ReadsInHour(Now);
    // The rate is turned back into a whole number of failures. Rounding matters: 0.29 * 100 is
    // 28.999... in floating point, and plain truncation would show 28 instead of 29.
    const auto Failed = static_cast<long long>(std::llround(H.FailureRate(Now) * Reads));
    Row("HealthHour",
        Q(lang::FormatMessage(WindowText("HealthOf"), {Failed, static_cast<long long>(Reads)})));
}

void TSensorManager::ResetHealthClick() {
    if (!Setup.ResetHealth || !Setup.Confirm(Q(WindowText("HealthResetAsk"))))
        return;
    Setup.ResetHealth();
    // Reads a fresh copy at once, so the page shows the counts after the reset.
    ReadHealth();
}

bool TSensorManager::IsAbsent(const TSensorInfo& Item) {
    return devices::IsSensor(Item) && devices::Unanswered(Item.LastRead);
}

void TSensorManager::ReplaceObjectExecute() {
    TSensorInfo* Old = Record;
    // Replace() works by position, so the record is turned into its index first. A null record or
    // one that is not a temperature sensor gives -1 and ends the action.
    const int Index = Old ? TempLst().IndexOf(Old) : -1;
    if (Index < 0 || !IsAbsent(*Old) || !Setup.UnlistedSensors || !Setup.Replace)
        return;
    int Result = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<devices::TRom> Found = Setup.UnlistedSensors(Result);
    // The cursor is restored before the result is looked at, so no message box opens under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    // Checked before the empty list, or a failed search would be reported as a bus with no new
    // sensor.
    if (Result < 0) {
        Error(Q(WindowText("ReplaceSearchFailed") + " (" + devices::ErrorText(Result) + ")"));
        return;
    }
    if (Found.empty()) {
        Error(Q(WindowText("ReplaceNone")));
        return;
    }
    QStringList Items;
    // Items keeps the order of Found, so the chosen index is valid for both.
    for (const devices::TRom& Rom : Found)
        Items << Q(devices::SerialIdOf(Rom));
    const int Chosen =
        Setup.Choose(Q(lang::FormatMessage(WindowText("ReplaceChoose"), {Old->Name})), Items);
    if (Chosen < 0 || Chosen >= Items.size())
        return;
    Setup.Replace(Index, Found[static_cast<size_t>(Chosen)]);
    // The record kept its place and name; its node now stands for the new ROM.
    if (Setup.CreateObjLst)
        Setup.CreateObjLst();
    // The tree is rebuilt before the selection, so the node selected is one of the new tree.
    RecreateTree(true);
    SelectNode(Old);
}

} // namespace vantrel::dialogs
