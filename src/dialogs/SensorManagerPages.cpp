// The sensor manager's settings pages: a temperature sensor's options, limits and actuators, a
// switch's output, a port's address and bits.

#include "devices/Family.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/SensorManager.h"
#include "lang/Format.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace vantrel::dialogs {

using devices::TSensorInfo;

namespace {

// Returns a reference, so callers both read and change the record through it. Item must not be
// null, and Word must be a valid index of its settings.
int32_t& Setting(TSensorInfo* Item, int Word) {
    return Item->Settings[static_cast<size_t>(Word)];
}

// RecreateCombo() stores the record's address as the item's data, so the result is usable only
// while the lists still hold that record. The "none" item stores 0 and gives null.
TSensorInfo* ItemRecord(const QComboBox* Combo, int Index) {
    return reinterpret_cast<TSensorInfo*>(Combo->itemData(Index).value<quintptr>());
}

// Null both when nothing is selected and when "none" is, so callers handle the two alike.
TSensorInfo* ChosenRecord(const QComboBox* Combo) {
    return Combo->currentIndex() < 0 ? nullptr : ItemRecord(Combo, Combo->currentIndex());
}

// Digits is a minimum width: Hex(10, 2) gives "0A", while Hex(888, 1) gives "378" in full.
QString Hex(int Value, int Digits) {
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

// Text of a raw register word as the user byte 0..255.
QString ByteText(const char* Prefix, const std::vector<int16_t>& Values, size_t Index) {
    // The word is signed, and the mask takes its low byte: -1 reads as 255. A record with too few
    // values shows 0.
    const int Byte = Index < Values.size() ? Values[Index] & 0xFF : 0;
    return QString::fromUtf8(Prefix) + QString::number(Byte);
}

QLabel* Caption(const char* Name, const char* Text, QWidget* Parent) {
    return NamedLabel(Name, Text, Parent);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pages

QWidget* TSensorManager::CreateTempPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("TempPage"));
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Page);
    Layout->addWidget(PageControl1);

    auto* Main = new QWidget(PageControl1);
    auto* Form = new QFormLayout(Main);
    Main->setObjectName(QStringLiteral("TempMainSheet"));
    SensorOn = new QCheckBox(QStringLiteral("Датчик включен"), Main);
    SensorOn->setObjectName(QStringLiteral("SensorOn"));
    Form->addRow(SensorOn);
    SerialID = new QLabel(Main);
    SerialID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Form->addRow(Caption("SerialIDLabel", "Серийный номер", Main), SerialID);
    auto* Bytes = new QHBoxLayout;
    THByte = new QLabel(Main);
    TLByte = new QLabel(Main);
    Bytes->addWidget(THByte);
    Bytes->addSpacing(16);
    Bytes->addWidget(TLByte);
    Bytes->addStretch(1);
    Form->addRow(Caption("UserBytesLabel", "Байты пользователя:", Main), Bytes);
    LogOn = new QCheckBox(QStringLiteral("Сохранять в лог-файле"), Main);
    SoundOn = new QCheckBox(QStringLiteral("Звук"), Main);
    LogOn->setObjectName(QStringLiteral("LogOn"));
    SoundOn->setObjectName(QStringLiteral("SoundOn"));
    Form->addRow(LogOn);
    Form->addRow(SoundOn);
    MemoSens = new QPlainTextEdit(Main);
    MemoSens->setReadOnly(true);
    MemoSens->setMaximumHeight(64);
    Form->addRow(MemoSens);
    PageControl1->addTab(Main, QStringLiteral("Основные"));

    auto* Alarm = new QWidget(PageControl1);
    Alarm->setObjectName(QStringLiteral("TempAlarmSheet"));
    auto* AlarmLayout = new QVBoxLayout(Alarm);
    SignalOn = new QCheckBox(QStringLiteral("Вкл."), Alarm);
    SignalOn->setObjectName(QStringLiteral("SignalOn"));
    AlarmLayout->addWidget(SignalOn);
    // Builds the same box for either alarm and hands the widgets back through the reference
    // parameters, so both sets end up in members that the read and write methods use.
    auto Group = [this, Alarm, AlarmLayout](const char* Name, const char* Title, QLabel*& Label,
                                            TBoundedIntEdit*& Limit, QComboBox*& Actuator,
                                            QLineEdit*& Type, TBoundedIntEdit*& Bit) {
        auto* Box = new QGroupBox(QString::fromUtf8(Title), Alarm);
        Box->setObjectName(QLatin1String(Name));
        auto* Grid = new QGridLayout(Box);
        Label = new QLabel(Box);
        // The bounds 0..0 only hold the place; ReadSensor() sets the real ones through
        // SetLimitBounds(), as they depend on the temperature unit.
        Limit = new TBoundedIntEdit(0, 0, Box);
        // Empty is a state of its own here: it means that the limits could not be read, which
        // WriteSensor() relies on.
        Limit->AllowEmpty();
        Limit->setMinimumWidth(70);
        Actuator = new QComboBox(Box);
        Actuator->setMinimumWidth(130);
        Type = new QLineEdit(Box);
        Type->setReadOnly(true);
        Type->setMaximumWidth(80);
        // The range is the bit numbers of a port's one byte. The edit is empty as long as the
        // chosen actuator is not a port.
        Bit = new TBoundedIntEdit(0, 7, Box);
        Bit->AllowEmpty();
        Bit->setDisplayIntegerBase(16);
        Bit->setMaximumWidth(50);
        Grid->addWidget(Label, 0, 0);
        Grid->addWidget(Limit, 1, 0);
        Grid->addWidget(Caption("ActuatorLabel", "Исп.устройство:", Box), 0, 1);
        Grid->addWidget(Actuator, 1, 1);
        Grid->addWidget(Caption("TypeLabel", "Тип:", Box), 0, 2);
        Grid->addWidget(Type, 1, 2);
        Grid->addWidget(Caption("BitLabel", "Бит:", Box), 0, 3);
        Grid->addWidget(Bit, 1, 3);
        Grid->setColumnStretch(1, 1);
        AlarmLayout->addWidget(Box);
        // The signal activated comes only from a choice by the user, not from setCurrentIndex(),
        // so filling the page does not run this; ReadSensor() calls ChangeComboState() itself. The
        // connection must follow the creation of the combo, because the lambda copies the pointer.
        connect(Actuator, &QComboBox::activated, this,
                [this, Actuator] { ChangeComboState(Actuator); });
    };
    Group("MaxBox", "Максимальная", MaxLabel, MaxTEdit, ISMax, TypeMax, BitMax);
    Group("MinBox", "Минимальная", MinLabel, MinTEdit, ISMin, TypeMin, BitMin);
    AlarmLayout->addStretch(1);
    MaxTEdit->OnBoundsError = [this](const QString& Typed) { MaxTEditBoundsError(Typed); };
    MinTEdit->OnBoundsError = [this](const QString& Typed) { MinTEditBoundsError(Typed); };
    // Both bit edits share one handler, which tells them apart by the edit passed in.
    BitMax->OnBoundsError = [this](const QString& Typed) { BitMaxBoundsError(BitMax, Typed); };
    BitMin->OnBoundsError = [this](const QString& Typed) { BitMaxBoundsError(BitMin, Typed); };
    PageControl1->addTab(Alarm, QStringLiteral("Тревога"));
    return Page;
}

QWidget* TSensorManager::CreateSwPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("SwPage"));
    auto* Form = new QFormLayout(Page);
    SerialIDSw = new QLabel(Page);
    SerialIDSw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Form->addRow(Caption("SerialIDSwLabel", "Серийный номер", Page), SerialIDSw);
    Switch = new QCheckBox(Page);
    Switch->setObjectName(QStringLiteral("Switch"));
    Form->addRow(Switch);
    Led = new TLed(Page);
    Form->addRow(Caption("LevelLabel", "Level", Page), Led);
    ErrLabel = new QLabel(Page);
    ErrLabel->setWordWrap(true);
    Form->addRow(ErrLabel);
    // The signal clicked is not emitted by setChecked(), so ReadSwitch() can update the box
    // without commanding the switch again.
    connect(Switch, &QCheckBox::clicked, this, [this] { WriteSwitch(); });
    return Page;
}

QWidget* TSensorManager::CreatePortPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("PortPage"));
    auto* Layout = new QVBoxLayout(Page);
    auto* Address = new QHBoxLayout;
    Address->addWidget(Caption("AddressLabel", "Адрес порта:", Page));
    AdrPort = new QLineEdit(Page);
    AdrPort->setObjectName(QStringLiteral("AdrPort"));
    // Four hex digits reach FFFF at most, so a typed address fits the uint16_t that the port calls
    // take.
    AdrPort->setMaxLength(4);
    AdrPort->setMaximumWidth(70);
    AdrPort->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), AdrPort));
    // setText() does not emit textEdited, so the handler does not call itself. It does move the
    // cursor to the end, hence the saved position; without it, typing in the middle of the address
    // would jump.
    connect(AdrPort, &QLineEdit::textEdited, this, [this](const QString& Text) {
        const int Cursor = AdrPort->cursorPosition();
        AdrPort->setText(Text.toUpper());
        AdrPort->setCursorPosition(Cursor);
    });
    AdrPort->installEventFilter(this);
    Address->addWidget(AdrPort);
    Address->addWidget(Caption("HexLabel", "(Hex)", Page));
    Address->addStretch(1);
    Layout->addLayout(Address);

    auto* Value = new QGroupBox(QStringLiteral("Значение"), Page);
    Value->setObjectName(QStringLiteral("ValueBox"));
    auto* Row = new QHBoxLayout(Value);
    // Created from 7 down to 0 so that the highest bit stands leftmost, as in a written binary
    // number. Bits is indexed by bit number, not by place in the row, and the lambda takes its own
    // copy of K.
    for (int K = 7; K >= 0; --K) {
        auto* Bit = new QCheckBox(QString::number(K), Value);
        Bit->setObjectName(QStringLiteral("Bit%1").arg(K));
        Bit->setProperty("bit", K);
        Bits[static_cast<size_t>(K)] = Bit;
        connect(Bit, &QCheckBox::clicked, this, [this, K] { BitsClick(K); });
        Row->addWidget(Bit);
    }
    Row->addSpacing(12);
    ValuePort = new QLineEdit(Value);
    ValuePort->setReadOnly(true);
    ValuePort->setMaximumWidth(40);
    Row->addWidget(ValuePort);
    Row->addWidget(Caption("ValueHexLabel", "(Hex)", Value));
    Row->addStretch(1);
    Layout->addWidget(Value);
    PortDesc = new QLabel(Page);
    Layout->addWidget(PortDesc);
    Layout->addStretch(1);
    return Page;
}

// ---------------------------------------------------------------------------------------------
// Temperature sensor

QString TSensorManager::Unit() const {
    switch (TempLst().GetTempFormat()) {
    case devices::tfFarenheit:
        return QStringLiteral("°F");
    case devices::tfKelvin:
        return QStringLiteral("°K");
    default:
        return QStringLiteral("°C");
    }
}

void TSensorManager::SetLimitBounds() {
    // One range in three units: -55 * 1.8 + 32 = -67 and 125 * 1.8 + 32 = 257 for Fahrenheit, -55
    // + 273 = 218 and 125 + 273 = 398 for Kelvin.
    int Low = -55, High = 125;
    if (TempLst().GetTempFormat() == devices::tfFarenheit) {
        Low = -67;
        High = 257;
    } else if (TempLst().GetTempFormat() == devices::tfKelvin) {
        Low = 218;
        High = 398;
    }
    for (TBoundedIntEdit* Edit : {MaxTEdit, MinTEdit})
        Edit->SetBounds(Low, High);
}

// Fills both combos with "none", then the switches, then the ports. The items carry raw record
// pointers, so this has to run again after a switch or port is added or removed, and "none" must
// stay at index 0, where SelectActuator() expects it.
void TSensorManager::RecreateCombo() {
    for (QComboBox* Combo : {ISMax, ISMin}) {
        Combo->clear();
        Combo->addItem(Q(Mes(lang::TMes::None)), QVariant::fromValue(quintptr(0)));
        for (int I = 0; I < SwLst().Count(); ++I)
            Combo->addItem(Q(SwLst().Items(I)->Name),
                           QVariant::fromValue(reinterpret_cast<quintptr>(SwLst().Items(I))));
        for (int I = 0; I < PortLst().Count(); ++I)
            Combo->addItem(Q(PortLst().Items(I)->Name),
                           QVariant::fromValue(reinterpret_cast<quintptr>(PortLst().Items(I))));
    }
}

// Turns a stored action code into a combo selection. Code 1 means a switch, known by the Actuator
// pointer; a code from 1000 up is a port's address * 1000 + bit, so 888005 is bit 5 of port 888
// (hex 378). Action refers to the record's own setting: a port code whose port is no longer found
// is cleared to 0 there, even though the page is only being read.
void TSensorManager::SelectActuator(QComboBox* Combo, int32_t& Action, TSensorInfo* Actuator) {
    // Items are matched by their record, so a switch and a port of the same name stay apart.
    auto Find = [Combo](const TSensorInfo* Item) {
        // Starts at 1 because item 0 is "none", which is also the answer when nothing matches.
        for (int I = 1; I < Combo->count(); ++I)
            if (Item && ItemRecord(Combo, I) == Item)
                return I;
        return 0;
    };
    int Index = 0;
    if (Action == 1) {
        Index = Find(Actuator);
    } else if (Action / 1000 > 0) {
        const int Port = PortLst().IndexOfAddress(Action / 1000);
        Index = Port >= 0 ? Find(PortLst().Items(Port)) : 0;
        if (Index == 0)
            Action = 0;
    }
    Combo->setCurrentIndex(Index);
}

// Fills the page from the record and returns whether the limits were valid, which TempApplyClick()
// uses to decide what to tell the user and the owner.
bool TSensorManager::ReadSensor() {
    TSensorInfo* Item = Record;
    if (!Item)
        return false;
    // The bounds go in before the values, since a limit in the current unit may lie outside the
    // range of the unit shown before.
    SetLimitBounds();
    const QString U = Unit();
    MaxLabel->setText(QStringLiteral("t (") + U + QStringLiteral(")"));
    MinLabel->setText(MaxLabel->text());
    const devices::TLimits Limits = TempLst().GetLimits(TempLst().IndexOf(Item));
    // The upper limit alone decides for both: the two edits are filled together or emptied
    // together.
    const bool Valid = devices::IsTemperature(Limits.first);
    if (Valid) {
        MaxTEdit->setValue(static_cast<int>(devices::RoundHalfEven(Limits.first)));
        MinTEdit->setValue(static_cast<int>(devices::RoundHalfEven(Limits.second)));
    } else {
        MaxTEdit->SetEmpty();
        MinTEdit->SetEmpty();
    }
    // Without valid limits the edits stay empty and locked, so WriteSensor() can recognise the
    // case by both being empty.
    MaxTEdit->setEnabled(Valid);
    MinTEdit->setEnabled(Valid);
    SelectActuator(ISMax, Setting(Item, devices::swMaxAction), Item->MaxActuator);
    SelectActuator(ISMin, Setting(Item, devices::swMinAction), Item->MinActuator);
    // Selecting an item from code does not emit activated, so the types and bits are brought into
    // line here; null means both rows.
    ChangeComboState(nullptr);
    MemoSens->setPlainText(Q(Description(*Item)));
    SerialID->setText(Q(Item->SerialID));
    const int32_t Options = Setting(Item, devices::swOptions);
    SignalOn->setChecked(Options & devices::optAlarm);
    LogOn->setChecked(Options & devices::optLog);
    SoundOn->setChecked(Options & devices::optSound);
    SensorOn->setChecked(Item->Enabled);
    THByte->setText(ByteText("TH: ", Item->Values, 2));
    TLByte->setText(ByteText("TL: ", Item->Values, 3));
    return Valid;
}

// Sets the type and bit fields to suit the chosen actuator, for the row of Sender or, with null,
// for both rows.
void TSensorManager::ChangeComboState(QComboBox* Sender) {
    struct TRow {
        QComboBox* Combo;
        TBoundedIntEdit* Bit;
        QLineEdit* Type;
        int Word;
    };
    for (const TRow& R : {TRow{ISMax, BitMax, TypeMax, devices::swMaxAction},
                          TRow{ISMin, BitMin, TypeMin, devices::swMinAction}}) {
        // Choosing one alarm's actuator leaves the bit typed for the other alone.
        if (Sender && Sender != R.Combo)
            continue;
        // Each row starts with the bit locked and empty, and only a port opens it again. A switch
        // has a single output and so needs no bit number.
        R.Bit->setEnabled(false);
        R.Bit->SetEmpty();
        TSensorInfo* Chosen = ChosenRecord(R.Combo);
        if (!Chosen) {
            R.Type->clear();
        } else if (Chosen->Family() == devices::famDS2405) {
            R.Type->setText(Q(Mes(lang::TMes::Switch)));
        } else if (Chosen->Family() == devices::famPort) {
            R.Type->setText(Q(Mes(lang::TMes::Port)));
            R.Bit->setValue(0);
            R.Bit->setEnabled(true);
            if ((Sender == R.Combo || !Sender) && Record) {
                const int32_t Code = Setting(Record, R.Word);
                // The stored bit is offered only if the code belongs to the chosen port: with
                // 888005 stored, port 888 shows 5 and any other port shows 0.
                R.Bit->setValue(Code / 1000 == Setting(Chosen, devices::swAddress) ? Code % 1000
                                                                                   : 0);
            }
        }
    }
}

// Releases the old actuator first and then stores the new one, as a pointer in Ref and as a code
// in Code. Both are references into the sensor's record, so they must be changed together: the
// code says what kind of actuator it is, and for a switch only the pointer says which one.
void TSensorManager::WriteActuator(int Index, QComboBox* Combo, TBoundedIntEdit* Bit, bool High) {
    TSensorInfo* Item = TempLst().Items(Index);
    TSensorInfo*& Ref = High ? Item->MaxActuator : Item->MinActuator;
    int32_t& Code = Setting(Item, High ? devices::swMaxAction : devices::swMinAction);
    // The upper and the lower alarm have separate owner words, so a switch can serve one sensor's
    // upper alarm and another's lower one.
    const int OwnerWord = High ? devices::swMaxOwner : devices::swMinOwner;
    // A switch gives up its owner only when the owner is this sensor: another sensor that chose
    // it later keeps it.
    if (Ref && SwLst().IndexOf(Ref) >= 0 && Setting(Ref, OwnerWord) == Index + 1)
        Setting(Ref, OwnerWord) = -1;
    TSensorInfo* Chosen = ChosenRecord(Combo);
    if (!Chosen) {
        if (Ref && PortLst().IndexOf(Ref) >= 0)
            Setting(Ref, High ? 3 : 4) = -1;
        Ref = nullptr;
        Code = 0;
    } else if (Chosen->Family() == devices::famPort) {
        // Packs port and bit into one number: bit 5 of the port at 888 becomes 888005. Dividing by
        // 1000 gives back the address and the remainder gives the bit. The largest four-digit hex
        // address gives 65535007, well within 32 bits.
        Code = Bit->value() + Setting(Chosen, devices::swAddress) * 1000;
        Ref = Chosen;
    } else {
        Code = 1;
        Ref = Chosen;
        // The owner is stored as list position plus one, so the sensor at index 2 is owner 3. The
        // latest choice wins: an earlier owner is overwritten without asking.
        Setting(Chosen, OwnerWord) = Index + 1;
    }
}

void TSensorManager::WriteSensor() {
    // Also the guard for a null record or one of another kind, for which IndexOf() gives a
    // negative index.
    const int Index = TempLst().IndexOf(Record);
    if (Index < 0)
        return;
    TSensorInfo* Item = Record;
    // The word is built anew from the three boxes and not merged with the old one, so an option
    // added later has to be handled here as well as in ReadSensor(), or each apply would clear it.
    Setting(Item, devices::swOptions) = (SignalOn->isChecked() ? devices::optAlarm : 0) |
                                        (LogOn->isChecked() ? devices::optLog : 0) |
                                        (SoundOn->isChecked() ? devices::optSound : 0);
    Item->Enabled = SensorOn->isChecked();
    WriteActuator(Index, ISMax, BitMax, true);
    WriteActuator(Index, ISMin, BitMin, false);
    if (MaxTEdit->IsEmpty() && MinTEdit->IsEmpty()) {
        // The limits were never read: writing the empty edits would overwrite the limits kept in
        // the sensor. Read it again instead, so the page can show them if it answers now.
        OnBus([this, Item] { TempLst().ReadScratchpad(Item); });
        if (Setup.TempLstChange)
            Setup.TempLstChange(Item);
    } else {
        // The upper limit goes first, in the same order as ReadSensor() takes them. The edits are
        // read here and not in the bus work, which may run on another thread where widgets must
        // not be touched.
        const devices::TLimits Limits{MaxTEdit->Value(), MinTEdit->Value()};
        OnBus([this, Index, Limits] { TempLst().SetLimits(Index, Limits); });
    }
    Journal(WindowText("SensorChanged"), Item->Name);
}

bool TSensorManager::TempApplyClick(QObject* Sender) {
    // Nothing is written while an edit is out of bounds: the edit says so and keeps the focus.
    for (TBoundedIntEdit* Edit : {MaxTEdit, MinTEdit, BitMax, BitMin})
        if (!Edit->CheckBounds())
            return false;
    WriteSensor();
    // The page is filled again from the record, so it shows what was stored and not what was
    // typed.
    const bool Valid = ReadSensor();
    // Still no valid limits after the write: the owner rebuilds its table, and no message claims
    // that the changes were saved.
    if (!Valid && Setup.CreateObjLst)
        Setup.CreateObjLst();
    // OK gives no message because the dialog is about to close. The result is true even without
    // valid limits, so a sensor that does not answer cannot keep the dialog open.
    if (Sender != OkBtn && Valid)
        Info(Q(Mes(lang::TMes::ChangesSaved)));
    return true;
}

void TSensorManager::MaxTEditBoundsError(const QString& Typed) {
    // Showing the message and moving the focus can set off another bounds check; the flag drops it
    // so that messages do not pile up. The other bounds handlers and AdrPortExitStart() share the
    // flag.
    if (InBoundsError)
        return;
    InBoundsError = true;
    const TBoundedIntEdit* E = MaxTEdit;
    const std::string U = S(Unit());
    // The range in the message is taken from the edit itself, so it matches the unit on show.
    Error(Q(lang::FormatMessage(
        Mes(lang::TMes::HighLimitOutOfRange),
        {S(Typed.trimmed()), U, (long long)E->MinValue(), U, (long long)E->MaxValue(), U})));
    // Puts back the limit from the record's values, converted to the current unit, in place of the
    // rejected number.
    if (Record)
        MaxTEdit->setValue(static_cast<int>(devices::RoundHalfEven(
            devices::LimitsOf(Record->Values, TempLst().GetTempFormat()).first)));
    // Comes after the value is restored, so the selection covers the restored number and typing
    // replaces it.
    MaxTEdit->FocusAndSelect();
    InBoundsError = false;
}

void TSensorManager::MinTEditBoundsError(const QString& Typed) {
    if (InBoundsError)
        return;
    InBoundsError = true;
    const TBoundedIntEdit* E = MinTEdit;
    const std::string U = S(Unit());
    Error(Q(lang::FormatMessage(
        Mes(lang::TMes::LowLimitOutOfRange),
        {S(Typed.trimmed()), U, (long long)E->MinValue(), U, (long long)E->MaxValue(), U})));
    // Here the second value of the pair is wanted, the lower limit; the rest works as for the
    // upper one.
    if (Record)
        MinTEdit->setValue(static_cast<int>(devices::RoundHalfEven(
            devices::LimitsOf(Record->Values, TempLst().GetTempFormat()).second)));
    MinTEdit->FocusAndSelect();
    InBoundsError = false;
}

void TSensorManager::BitMaxBoundsError(TBoundedIntEdit* Edit, const QString& Typed) {
    if (InBoundsError)
        return;
    InBoundsError = true;
    // The edit decides which alarm is meant, and with it both the combo named in the message and
    // the setting the bit is restored from.
    const bool High = Edit == BitMax;
    QComboBox* Combo = High ? ISMax : ISMin;
    const std::string Name = "\"" + S(Combo->currentText()) + "\"\r\n";
    Error(Q(lang::FormatMessage(Mes(lang::TMes::BadActuatorBit), {Name, S(Typed.trimmed())})));
    const int32_t Code =
        Record ? Setting(Record, High ? devices::swMaxAction : devices::swMinAction) : 0;
    // A port code gives its stored bit, 888005 giving 5. The codes 0 and 1 (no actuator, a switch)
    // contain no bit and give 0.
    Edit->setValue(Code > 1000 ? Code % 1000 : 0);
    Edit->FocusAndSelect();
    InBoundsError = false;
}

// ---------------------------------------------------------------------------------------------
// Switch

bool TSensorManager::ReadSwitch() {
    TSensorInfo* Item = Record;
    const int Index = SwLst().IndexOf(Item);
    if (!Item || Index < 0)
        return false;
    bool State = false, Level = false;
    int32_t Err = 0;
    // The lambda may write to these locals by reference because OnBus() returns only when the work
    // is done. All three queries go in one call, with the error fetched right after the state it
    // belongs to, and the level is asked for only if there was none.
    OnBus([&] {
        State = SwLst().GetState(Index);
        Err = SwLst().GetLastError();
        Level = Err == 0 && SwLst().GetLevel(Index);
    });
    if (Err != 0) {
        ErrLabel->setText(
            Q(platform::UpperCase(Mes(lang::TMes::Error)) + " : " + devices::ErrorText(Err)));
        // With an error the state is unknown, so the box is locked and the lamp is grey; the tick
        // itself is left as it was.
        Switch->setEnabled(false);
        Switch->setText(Q(Mes(lang::TMes::Unavailable)));
        Led->SetColor(Qt::gray);
    } else {
        ErrLabel->setText(Q(Description(*Item)));
        Switch->setChecked(State);
        Switch->setEnabled(true);
        Switch->setText(Q(Mes(State ? lang::TMes::TurnedOn : lang::TMes::TurnedOff)));
        // The lamp shows the level read from the device, which is a separate query from the switch
        // state shown by the tick.
        Led->SetColor(Level ? QColor(Qt::red) : QColor(Qt::blue));
    }
    SerialIDSw->setText(Q(Item->SerialID));
    return Err == 0;
}

bool TSensorManager::WriteSwitch() {
    const int Index = SwLst().IndexOf(Record);
    if (Index < 0)
        return false;
    // Read before the bus work, which may run on a thread where widgets must not be touched.
    const bool On = Switch->isChecked();
    OnBus([this, Index, On] { SwLst().SetState(Index, On); });
    // Remembers what the user asked for, whether or not the device obeyed; ReadSwitch() then shows
    // what it really reports.
    Setting(Record, devices::swManualState) = On ? 1 : 0;
    return ReadSwitch();
}

// ---------------------------------------------------------------------------------------------
// Port

void TSensorManager::ReadPort() {
    TSensorInfo* Item = Record;
    if (!Item)
        return;
    // The first three ports in the list, indexes 0 to 2, are fixed: they can be neither renamed,
    // deleted nor moved to another address. Ports from index 3 on belong to the user.
    const bool User = PortLst().IndexOf(Item) > 2;
    RenameObject->setEnabled(User);
    DeleteObject->setEnabled(User);
    AdrPort->setEnabled(User);
    PortDesc->setText(Q(Description(*Item)));
    const int32_t Address = Setting(Item, devices::swAddress);
    AdrPort->setText(Hex(Address, 1));
    uint8_t Byte = 0;
    OnBus([&] { Byte = Lent.value().Port.ReadByte(static_cast<uint16_t>(Address)); });
    // Shown inverted: an actuator bit is active at 0.
    const int Shown = ~Byte & 0xFF;
    // A port byte of FE is shown as 01 with only bit 0 ticked. The mask is needed because ~ works
    // on an int and sets the bits above the byte too.
    ValuePort->setText(Hex(Shown, 2));
    for (int K = 0; K < 8; ++K)
        Bits[static_cast<size_t>(K)]->setChecked(Shown & (1 << K));
}

void TSensorManager::BitsClick(int Bit) {
    if (!Record)
        return;
    const auto Address = static_cast<uint16_t>(Setting(Record, devices::swAddress));
    const bool Active = Bits[static_cast<size_t>(Bit)]->isChecked();
    // Reads the byte, changes one bit and writes it back, so the other seven keep what the port
    // holds now and not what the page showed earlier. With FF in the port, ticking bit 3 writes
    // F7. Both steps are in one piece of bus work so that they stay together.
    OnBus([&] {
        uint8_t Byte = Lent.value().Port.ReadByte(Address);
        // An actuator bit is active at 0.
        Byte = Active ? static_cast<uint8_t>(Byte & ~(1 << Bit))
                      : static_cast<uint8_t>(Byte | (1 << Bit));
        Lent.value().Port.WriteByte(Address, Byte);
    });
    // Reads the port again, so the boxes show what it returns even if the write had no effect.
    ReadPort();
}

bool TSensorManager::AdrPortExitStart() {
    // While a message from this method or a bounds handler is up, losing the focus must not raise
    // another.
    if (!Record || InBoundsError)
        return true;
    const QString Typed = AdrPort->text();
    bool Ok = false;
    const int Address = Typed.toInt(&Ok, 16);
    // Text that is not a hex number passes as "not taken"; WritePort() deals with it by restoring
    // the old address.
    const int Other = Ok ? PortLst().IndexOfAddress(Address) : -1;
    if (Other < 0 || PortLst().Items(Other) == Record)
        return true;
    InBoundsError = true;
    Error(Q(lang::FormatMessage(Mes(lang::TMes::AddressTaken),
                                {S(Typed) + "\r\n", PortLst().Items(Other)->Name})));
    // The focus goes back with the whole address selected, so the user can type another at once.
    AdrPort->setFocus();
    AdrPort->selectAll();
    InBoundsError = false;
    return false;
}

// Moves the port to the typed address and carries along the sensors that use it. True also means
// that there was nothing to change, so the caller may report success or close.
bool TSensorManager::WritePort() {
    TSensorInfo* Item = Record;
    if (!Item || PortLst().IndexOf(Item) < 0)
        return false;
    bool Ok = false;
    const int32_t New = AdrPort->text().toInt(&Ok, 16);
    const int32_t Old = Setting(Item, devices::swAddress);
    // An empty or unreadable address is not an error: ReadPort() puts the stored one back in the
    // field.
    if (!Ok || New == Old) {
        ReadPort();
        return true;
    }
    // Two ports at one address would make the actuator codes ambiguous.
    if (!AdrPortExitStart())
        return false;
    // Action codes contain the port's address, so each sensor using this port is updated: moving
    // from 888 to 632 turns 888005 into 632005 and keeps the bit. Otherwise SelectActuator() would
    // no longer find the port and would clear the code.
    for (int I = 0; I < TempLst().Count(); ++I) {
        TSensorInfo* S = TempLst().Items(I);
        for (int Word : {devices::swMaxAction, devices::swMinAction}) {
            int32_t& Code = Setting(S, Word);
            if (Code >= 1000 && Code / 1000 == Old)
                Code = Code % 1000 + New * 1000;
        }
    }
    Setting(Item, devices::swAddress) = New;
    ReadPort();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TSensorManager::ApplyBtnClick() {
    if (!Record)
        return;
    // A switch has no branch here because WriteSwitch() already acts on each click of its box.
    const int Family = Record->Family();
    if (devices::IsThermometerFamily(Family)) {
        TempApplyClick(ApplyBtn);
    } else if (Family == devices::famPort) {
        if (WritePort())
            Info(Q(Mes(lang::TMes::ChangesSaved)));
    }
}

void TSensorManager::OkBtnClick() {
    if (Record) {
        const int Family = Record->Family();
        // A page that refuses its input keeps the dialog open, with the focus left on the field to
        // correct. With no record selected there is nothing to store and the dialog just closes.
        if (devices::IsThermometerFamily(Family) && !TempApplyClick(OkBtn))
            return;
        else if (Family == devices::famPort && !WritePort())
            return;
    }
    accept();
}

} // namespace vantrel::dialogs
