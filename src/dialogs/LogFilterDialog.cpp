#include "dialogs/LogFilterDialog.h"

#include "config/Settings.h"
#include "dialogs/DialogSupport.h"
#include "lang/Catalogue.h"
#include "lang/Format.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::dialogs {

namespace {

constexpr const char* Section = "Filter";
// 1 January 0001 and 31 December 9999: what a date picker can hold.
constexpr double FirstDay = -693593, LastDay = 2958466;

QDate ToQDate(TDateTime Value) {
    const auto P = platform::DecodeDateTime(Value);
    return QDate(P.Year, P.Month, P.Day);
}
QTime ToQTime(TDateTime Value) {
    const auto P = platform::DecodeDateTime(Value);
    return QTime(P.Hour, P.Minute, P.Second, P.Millisecond);
}
// The pickers hold a whole date-time value: changing the date keeps the time and the reverse.
TDateTime WithDate(TDateTime Value, QDate D) {
    auto P = platform::DecodeDateTime(Value);
    P.Year = D.year();
    P.Month = D.month();
    P.Day = D.day();
    return platform::EncodeDateTime(P);
}
TDateTime WithTime(TDateTime Value, QTime T) {
    auto P = platform::DecodeDateTime(Value);
    P.Hour = T.hour();
    P.Minute = T.minute();
    P.Second = T.second();
    P.Millisecond = T.msec();
    return platform::EncodeDateTime(P);
}

} // namespace

TFilterConfig ReadFilterSection(const std::string& SettingsFile, TDateTime Now) {
    platform::IniFile Ini(SettingsFile);
    Ini.Load();
    TFilterConfig C;
    for (size_t I = 0; I < C.Options.size(); ++I)
        C.Options[I] = Ini.ReadBool(Section, "Option" + std::to_string(I), false);
    auto Time = [&](const char* Key) {
        const double V = Ini.ReadFloat(Section, Key, Now);
        return std::isfinite(V) && V >= FirstDay && V < LastDay ? V : Now;
    };
    C.MaxDate = Time("MaxDate");
    C.MinDate = Time("MinDate");
    C.MaxTime = Time("MaxTime");
    C.MinTime = Time("MinTime");
    C.SensorName = Ini.ReadString(Section, "SensorName", "");
    return C;
}

bool WriteFilterSection(const std::string& SettingsFile, const TFilterConfig& C) {
    platform::IniFile Ini(SettingsFile);
    Ini.Load();
    for (size_t I = 0; I < C.Options.size(); ++I)
        Ini.WriteBool(Section, "Option" + std::to_string(I), C.Options[I]);
    Ini.WriteString(Section, "MaxDate", config::FloatText(C.MaxDate));
    Ini.WriteString(Section, "MinDate", config::FloatText(C.MinDate));
    Ini.WriteString(Section, "MaxTime", config::FloatText(C.MaxTime));
    Ini.WriteString(Section, "MinTime", config::FloatText(C.MinTime));
    Ini.WriteString(Section, "SensorName", C.SensorName);
    return Ini.Save();
}

TLogFilterDialog::TLogFilterDialog(std::string File, std::function<TDateTime()> NowFn, QWidget* Parent)
    : QDialog(Parent), SettingsFile(std::move(File)), Now(std::move(NowFn)) {
    setObjectName(QStringLiteral("LogFilterForm"));
    setWindowTitle(QStringLiteral("Настройки фильтра лог-файла"));
    setModal(true);
    setWindowFlags(DialogFrame);

    auto MakeBox = [this](int Index, const QString& Caption, const char* Name) {
        auto* Box = new QCheckBox(Caption, this);
        Box->setObjectName(QString::fromLatin1(Name));
        connect(Box, &QCheckBox::toggled, this,
                [this, Index](bool On) { Copy.Options[static_cast<size_t>(Index)] = On; });
        Boxes[static_cast<size_t>(Index)] = Box;
        return Box;
    };
    auto Dashes = [this] {
        auto* L = new QLabel(QStringLiteral("------"), this);
        L->setAlignment(Qt::AlignCenter);
        return L;
    };

    auto* Layout = new QVBoxLayout(this);

    auto* Errors = new QGroupBox(this);
    Errors->setObjectName(QStringLiteral("GroupBox1"));
    auto* ErrorsLayout = new QVBoxLayout(Errors);
    ErrorsLayout->addWidget(MakeBox(0, QStringLiteral("Игнорировать ошибки"), "CheckBox1"));
    ErrorsLayout->addWidget(MakeBox(1, QStringLiteral("Макс.тревога"), "CheckBox2"));
    ErrorsLayout->addWidget(MakeBox(2, QStringLiteral("Мин.тревога"), "CheckBox3"));
    Layout->addWidget(Errors);

    auto* Dates = new QGroupBox(QStringLiteral("Дата"), this);
    Dates->setObjectName(QStringLiteral("GroupBox2"));
    auto* DatesLayout = new QHBoxLayout(Dates);
    MinDateEdit = new QDateEdit(this);
    MaxDateEdit = new QDateEdit(this);
    for (QDateEdit* E : {MinDateEdit, MaxDateEdit}) {
        E->setCalendarPopup(true);
        E->setMinimumDate(QDate(1, 1, 1));
    }
    FollowLocale();
    MinDateEdit->setObjectName(QStringLiteral("MinDate"));
    MaxDateEdit->setObjectName(QStringLiteral("MaxDate"));
    DatesLayout->addWidget(MakeBox(3, QString(), "CheckBox4"));
    DatesLayout->addWidget(MinDateEdit, 1);
    DatesLayout->addWidget(Dashes());
    DatesLayout->addWidget(MaxDateEdit, 1);
    Layout->addWidget(Dates);
    connect(MinDateEdit, &QDateEdit::dateChanged, this,
            [this](QDate D) { Copy.MinDate = WithDate(Copy.MinDate, D); });
    connect(MaxDateEdit, &QDateEdit::dateChanged, this,
            [this](QDate D) { Copy.MaxDate = WithDate(Copy.MaxDate, D); });

    auto* Times = new QGroupBox(QStringLiteral("Время"), this);
    Times->setObjectName(QStringLiteral("GroupBox3"));
    auto* TimesLayout = new QHBoxLayout(Times);
    MinTimeEdit = new QTimeEdit(this);
    MaxTimeEdit = new QTimeEdit(this);
    for (QTimeEdit* E : {MinTimeEdit, MaxTimeEdit})
        E->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    MinTimeEdit->setObjectName(QStringLiteral("MinTime"));
    MaxTimeEdit->setObjectName(QStringLiteral("MaxTime"));
    TimesLayout->addWidget(MakeBox(4, QString(), "CheckBox5"));
    TimesLayout->addWidget(MinTimeEdit, 1);
    TimesLayout->addWidget(Dashes());
    TimesLayout->addWidget(MaxTimeEdit, 1);
    Layout->addWidget(Times);
    connect(MinTimeEdit, &QTimeEdit::timeChanged, this,
            [this](QTime T) { Copy.MinTime = WithTime(Copy.MinTime, T); });
    connect(MaxTimeEdit, &QTimeEdit::timeChanged, this,
            [this](QTime T) { Copy.MaxTime = WithTime(Copy.MaxTime, T); });

    auto* Names = new QGroupBox(QStringLiteral("Имя датчика"), this);
    Names->setObjectName(QStringLiteral("GroupBox4"));
    auto* NamesLayout = new QHBoxLayout(Names);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("SNameEdit"));
    NameEdit->setMaxLength(30);
    // Names are compared in upper case; the edit shows them so.
    connect(NameEdit, &QLineEdit::textEdited, this, [this](const QString& Text) {
        const QString Upper = Text.toUpper();
        if (Upper == Text)
            return;
        const int Cursor = NameEdit->cursorPosition();
        NameEdit->setText(Upper.left(NameEdit->maxLength()));
        NameEdit->setCursorPosition(Cursor);
    });
    NamesLayout->addWidget(MakeBox(5, QString(), "CheckBox6"));
    NamesLayout->addWidget(NameEdit, 1);
    Layout->addWidget(Names);

    Layout->addStretch(1);
    Layout->addWidget(OkCancelButtons(this));

    connect(this, &QDialog::accepted, this, [this] { WriteFilterConfig(); });
    setMinimumSize(341, 292);
    setFixedSize(std::max(341, sizeHint().width()), std::max(292, sizeHint().height()));
}

void TLogFilterDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous())
        ReadFilterConfig();
    QDialog::showEvent(Event);
}

void TLogFilterDialog::FollowLocale() {
    // The dates and the calendar speak the interface language (its "Locale" message), with the
    // whole year, since a filter may reach back decades.
    const std::string Code =
        Translator ? Translator->Translate("Messages", "Locale", lang::BuiltinText("Messages", "Locale"))
                   : std::string(lang::BuiltinText("Messages", "Locale"));
    const QLocale Language(QString::fromStdString(Code));
    QString Format = Language.dateFormat(QLocale::ShortFormat);
    if (!Format.contains(QLatin1String("yyyy")))
        Format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    for (QDateEdit* E : {MinDateEdit, MaxDateEdit}) {
        E->setLocale(Language);
        E->calendarWidget()->setLocale(Language);
        E->setDisplayFormat(Format);
    }
}

void TLogFilterDialog::ReadFilterConfig() {
    FollowLocale();
    Copy = ReadFilterSection(SettingsFile, Now());
    const TFilterConfig Read = Copy;
    MinDateEdit->setDate(ToQDate(Read.MinDate));
    MaxDateEdit->setDate(ToQDate(Read.MaxDate));
    MinTimeEdit->setTime(ToQTime(Read.MinTime));
    MaxTimeEdit->setTime(ToQTime(Read.MaxTime));
    NameEdit->setText(Q(Read.SensorName));
    for (size_t I = 0; I < Boxes.size(); ++I)
        Boxes[I]->setChecked(Read.Options[I]);
    // The pickers round nothing away: keep the values exactly as they were read.
    Copy = Read;
}

void TLogFilterDialog::WriteFilterConfig() {
    TFilterConfig Out = Copy;
    Out.SensorName = platform::Trim(S(NameEdit->text()));
    if (WriteFilterSection(SettingsFile, Out))
        return;
    const std::string_view Builtin = lang::BuiltinText("TLogFilterForm", "SaveFailed");
    const std::string Text = Translator
                                 ? Translator->Translate("TLogFilterForm", "SaveFailed", Builtin)
                                 : std::string(Builtin);
    QMessageBox::warning(this, windowTitle(), Q(lang::FormatMessage(Text, {SettingsFile})));
}

} // namespace vantrel::dialogs
