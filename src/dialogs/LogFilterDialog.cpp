/*
 * Builds the modal dialog that edits the log filter, and converts between the stored filter and
 * the form the dialog works on. Showing the dialog reads the store into Copy and then into the
 * fields; from there the signals of the check boxes and pickers write the user's changes back to
 * Copy. The sensor name is the exception: it stays in its edit until the dialog is accepted, when
 * it is joined to Copy and saved. Cancelling saves nothing, and the next show overwrites Copy.
 */
#include "dialogs/LogFilterDialog.h"

#include "config/Settings.h"
#include "dialogs/DialogSupport.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vantrel::dialogs {

namespace {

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
// Only the time of day is replaced. With Value on 5 March at 10:00 and T at 18:30 the result is 5
// March at 18:30, so a time limit keeps the day it was read with.
TDateTime WithTime(TDateTime Value, QTime T) {
    auto P = platform::DecodeDateTime(Value);
    P.Hour = T.hour();
    P.Minute = T.minute();
    P.Second = T.second();
    P.Millisecond = T.msec();
    return platform::EncodeDateTime(P);
}

} // namespace

TFilterConfig FilterConfigOf(const std::optional<config::TLogFilter>& Saved, TDateTime Now) {
    TFilterConfig C;
    const config::TLogFilter F = Saved.value_or(config::TLogFilter{});
    C.Options = F.Options;
    auto Time = [Now](const std::optional<double>& V) {
        // The upper bound is exclusive so that the whole last day passes: 2958465.75 is kept,
        // 2958466 becomes Now. A NaN fails the comparisons and becomes Now too. Each of the four
        // values falls back on its own.
        return V && *V >= FirstDay && *V < LastDay ? *V : Now;
    };
    C.MaxDate = Time(F.MaxDate);
    C.MinDate = Time(F.MinDate);
    C.MaxTime = Time(F.MaxTime);
    C.MinTime = Time(F.MinTime);
    C.SensorName = F.SensorName;
    return C;
}

config::TLogFilter StoredFilter(const TFilterConfig& C) {
    // The list is positional and puts each maximum before its minimum. The four values have the
    // same type, so a swapped pair would still compile and would exchange the limits.
    return {C.Options, C.MaxDate, C.MinDate, C.MaxTime, C.MinTime, C.SensorName};
}

TLogFilterDialog::TLogFilterDialog(TFilterStore FilterStore, std::function<TDateTime()> NowFn,
                                   QWidget* Parent)
    : QDialog(Parent), Store(std::move(FilterStore)), Now(std::move(NowFn)) {
    setObjectName(QStringLiteral("LogFilterForm"));
    setWindowTitle(QStringLiteral("Настройки фильтра лог-файла"));
    setModal(true);
    setWindowFlags(DialogFrame);

    // Index ties a box to its place in both Boxes and Copy.Options. ReadFilterConfig relies on the
    // two agreeing, so the indices 0 to 5 must each be used once.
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
        // This has to come before FollowLocale: Qt gives an edit a calendar widget only when its
        // popup is switched on, and FollowLocale uses that widget without a check.
        E->setCalendarPopup(true);
        // Qt's own minimum for a date edit is in September 1752; an earlier stored date would be
        // moved up to it.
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
        // Upper case can be longer than what was typed ("ß" becomes "SS"), hence the cut. setText
        // does not emit textEdited, so this handler is not entered again, but it moves the cursor
        // to the end, hence the saved position.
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
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Reading the store then would throw away edits in progress.
    if (!Event->spontaneous())
        ReadFilterConfig();
    QDialog::showEvent(Event);
}

void TLogFilterDialog::FollowLocale() {
    // The dates and the calendar speak the interface language (its "Locale" message), with the
    // whole year, since a filter may reach back decades.
    const std::string Code =
        Translator
            ? Translator->Translate("Messages", "Locale", lang::BuiltinText("Messages", "Locale"))
            : std::string(lang::BuiltinText("Messages", "Locale"));
    const QLocale Language(QString::fromStdString(Code));
    QString Format = Language.dateFormat(QLocale::ShortFormat);
    // A short format such as "dd.MM.yy" becomes "dd.MM.yyyy". The test is needed because the
    // replacement would also match inside "yyyy" and double it to eight letters.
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
    Copy = FilterConfigOf(Store.Saved(), Now());
    // Filling the fields fires their signals, and the handlers rebuild the values in Copy from
    // whole date and time parts. Read keeps the original numbers, which are put back at the end.
    const TFilterConfig Read = Copy;
    MinDateEdit->setDate(ToQDate(Read.MinDate));
    MaxDateEdit->setDate(ToQDate(Read.MaxDate));
    MinTimeEdit->setTime(ToQTime(Read.MinTime));
    MaxTimeEdit->setTime(ToQTime(Read.MaxTime));
    NameEdit->setText(Q(Read.SensorName));
    // Only the first six options have a box. The others stay in Copy as they were read and are
    // saved again unchanged.
    for (size_t I = 0; I < Boxes.size(); ++I)
        Boxes[I]->setChecked(Read.Options[I]);
    // The pickers round nothing away: keep the values exactly as they were read.
    Copy = Read;
}

void TLogFilterDialog::WriteFilterConfig() {
    TFilterConfig Out = Copy;
    // No signal carries the name into Copy, so it is taken from the edit here, without blanks at
    // its ends. Out is a separate value, which leaves Copy as it was.
    Out.SensorName = platform::Trim(S(NameEdit->text()));
    Store.Save(StoredFilter(Out));
}

} // namespace vantrel::dialogs
