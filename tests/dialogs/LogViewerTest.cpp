// The log viewer and its filter dialog on small logs written by the tests: what the window shows,
// how it sorts and filters, which files it opens and what it does to the data log.

#include "dialogs/LogViewer.h"
#include "config/SettingsStore.h"
#include "dialogs/LogFilterDialog.h"
#include "dialogs/Pictures.h"
#include "log/DateFormat.h"
#include "log/LogFixtures.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vantrel::dialogs {
namespace {

using log::test::At;
using log::test::B20Values;
using log::test::HeaderBytes;
using log::test::RecordBytes;
using log::test::RomA;
using log::test::RomB;

const std::vector<uint8_t> RomC = {0x28, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x33};

// Five readings of 2 March 2005: normal, high alarm, low alarm, below the low limit with a status
// of 0 (not counted as an alarm by the filter), and a failed reading.
std::string MixedRecords() {
    // The limits default to 30 and 10, so 35 is a high alarm and 5 a low one. The records are
    // written oldest first but shown newest first: the 12:00 reading is row 0 and the 08:10 one
    // row 4.
    return RecordBytes(At(2005, 3, 2, 8, 10), RomA, "Boiler", B20Values(21.5)) +
           RecordBytes(At(2005, 3, 2, 9, 0), RomA, "Boiler", B20Values(35)) +
           RecordBytes(At(2005, 3, 2, 10, 0), RomC, "Cellar", B20Values(5)) +
           RecordBytes(At(2005, 3, 2, 11, 0), RomC, "Cellar", B20Values(4, 30, 10, 0)) +
           RecordBytes(At(2005, 3, 2, 12, 0), RomA, "Attic", B20Values(20, 30, 10, -2));
}

// Builds a viewer around a temporary folder, a virtual clock and fields that answer in place of
// the dialogs. Form is the last member, so the window is destroyed before the pump, journal and
// translator its setup points to.
class LogViewer : public ::testing::Test {
protected:
    vantrel::test::TTempDir Dir;
    // The clock stands at 18:30:12 on 2 March 2005, which makes Day_02_03_2005.log the current
    // log. Tests of default times rely on the same value.
    platform::TVirtualEventPump Pump{At(2005, 3, 2, 18, 30, 12)};
    log::TEventLog Journal;
    lang::TTranslator Translator;
    log::TLogFileSettings LogSettings;
    std::vector<QString> Warnings;
    QString NextOpen;
    QString ExportName;
    log::TLogExportType ExportAs = log::etCSV;
    // Plays the user in the filter dialog: true means accepted, false cancelled. Unless a test
    // replaces it, the dialog is cancelled.
    std::function<bool(TLogFilterDialog&)> FilterAnswer = [](TLogFilterDialog&) { return false; };
    std::unique_ptr<TLogViewer> Form;

    std::string CurrentLog() const { return Dir.File("LOG/Day_02_03_2005.log"); }
    std::string SettingsFile() const { return Dir.File("Vantrel.INI"); }
    // The filter kept in the folder's settings file.
    TFilterStore FilterStore() const {
        // Both functions capture the store by value, because this local is gone by the time they
        // run.
        const config::TSettingsStore Store(Dir.Path());
        return {[Store] { return Store.Read().Filter; },
                [Store](const config::TLogFilter& Filter) {
                    // Reads all the settings, replaces the filter and writes everything back, so a
                    // saved filter leaves the other settings as they were.
                    config::TSettings S = Store.Read();
                    S.Filter = Filter;
                    Store.Write(S);
                }};
    }

    // Writes a header followed by the raw record bytes. Both header times are 08:00:01, the values
    // expected in the status line. The records may be cut short on purpose.
    void WriteLog(const std::string& Name, const std::string& Records) {
        std::filesystem::create_directories(std::filesystem::path(Dir.File(Name)).parent_path());
        Dir.Write(Name, HeaderBytes(At(2005, 3, 2, 8, 0, 1), At(2005, 3, 2, 8, 0, 1)) + Records);
    }
    void WriteCurrent(const std::string& Records) { WriteLog("LOG/Day_02_03_2005.log", Records); }

    // Replaces any earlier window, so a reference returned before is no longer valid. The setup's
    // functions read the fixture's fields when called, which lets a test change NextOpen,
    // ExportName or FilterAnswer after the window is made.
    TLogViewer& Make() {
        LogSettings.DataDir = Dir.Path();
        TLogViewerSetup S;
        S.DataDir = Dir.Path();
        S.FilterStore = FilterStore();
        S.Pump = &Pump;
        S.AddJournal = [this](lang::TMes Message, const std::string& Extra) {
            Journal.Add({}, Translator.Message(Message), Extra);
        };
        S.Translator = &Translator;
        S.LogSettings = [this] { return LogSettings; };
        S.Scale = [] { return devices::tfCelsius; };
        S.ThermoIcon = [](int) { return QIcon(); };
        S.Dialogs.OpenFileName = [this](const QString&) { return NextOpen; };
        S.Dialogs.ExportFileName = [this](QString& Name, log::TLogExportType& Type) {
            Name = ExportName;
            Type = ExportAs;
            // An empty name stands for a cancelled dialog, as it does for opening a file.
            return !Name.isEmpty();
        };
        S.Dialogs.EditFilter = [this](TLogFilterDialog& F) { return FilterAnswer(F); };
        S.Dialogs.Warn = [this](const QString& Text) { Warnings.push_back(Text); };
        Form = std::make_unique<TLogViewer>(std::move(S));
        return *Form;
    }

    // The texts of one column, top to bottom.
    std::vector<std::string> Column(int C) const {
        // Reads the model rather than the table widget, so the texts come in the sorted and
        // filtered order without any painting.
        std::vector<std::string> Out;
        for (int R = 0; R < Form->Model().rowCount(); ++R)
            Out.push_back(Form->Model().CellText(R, C).toStdString());
        return Out;
    }
    // Index 0 is the newest entry: after closing, the end of viewing is found there and no longer
    // its start.
    std::string Event(int Index) const { return Journal.Entry(Index).Event; }
    std::string Extra(int Index) const { return Journal.Entry(Index).Extra; }
};

TEST_F(LogViewer, OpensTheCurrentLogForReadingWhileShownAndHoldsNoFileHidden) {
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    log::TDataLog& Log = F.DataLog();
    EXPECT_FALSE(Log.GetOpen());

    F.show();
    EXPECT_EQ(Log.GetOpenMode(), log::TLogParam::Read);
    EXPECT_EQ(F.Model().rowCount(), 5);
    // Newest first; the header's times are the writer's.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"12:00:00", "11:00:00", "10:00:00", "09:00:00",
                                                   "08:10:00"}));
    EXPECT_EQ(F.StatusText().toStdString(), "Создан:02-03-2005 08:00:01 Открыт:02-03-2005 "
                                            "08:00:01 Кол-во записей-5 Фильтр:Выключен");
    EXPECT_EQ(F.windowTitle().toStdString(), "Лог-файл (" + CurrentLog() + ")");
    EXPECT_EQ(Event(0), "Начат просмотр лог-файла");
    EXPECT_EQ(Extra(0), CurrentLog());

    // Readings offered while the window is shown are refused.
    const auto Size = std::filesystem::file_size(CurrentLog());
    // The viewer holds the log open for reading only, so the write is refused with an access mode
    // error.
    Log.WriteRecord(log::test::Sensor(RomA, "Boiler", B20Values(22)));
    EXPECT_EQ(Log.LastError(), log::logErrAccessMode);

    F.close();
    EXPECT_FALSE(Log.GetOpen());
    EXPECT_EQ(F.Model().rowCount(), 0);
    EXPECT_EQ(Event(0), "Завершен просмотр лог-файла");
    EXPECT_EQ(Extra(0), CurrentLog());
    // Compared after closing, so bytes written out only on close would be noticed too.
    EXPECT_EQ(std::filesystem::file_size(CurrentLog()), Size);
}

TEST_F(LogViewer, ADamagedEndOfTheFileIsNamedWithTheBytesSkipped) {
    // The third record's head is cut short by a crash while writing.
    const std::string Third =
        RecordBytes(At(2005, 3, 2, 10, 0), RomC, "Cellar", B20Values(5)).substr(0, 40);
    // Two whole records are followed by the first 40 bytes of a third. The whole ones are still
    // shown, and the status line counts everything from the start of the broken one as skipped.
    WriteCurrent(RecordBytes(At(2005, 3, 2, 8, 10), RomA, "Boiler", B20Values(21.5)) +
                 RecordBytes(At(2005, 3, 2, 9, 0), RomA, "Boiler", B20Values(35)) + Third);
    TLogViewer& F = Make();
    F.show();
    EXPECT_EQ(F.Model().rowCount(), 2);
    EXPECT_TRUE(F.StatusText().endsWith(QStringLiteral("пропущено байт: 40")))
        << F.StatusText().toStdString();
    F.close();
    // Rewritten while the window is closed and holds no file. The next showing loads it afresh, so
    // the notice about skipped bytes must not remain from the first one.
    WriteCurrent(MixedRecords());
    F.show();
    EXPECT_FALSE(F.StatusText().contains(QStringLiteral("пропущено"))); // a whole file says nothing
}

TEST_F(LogViewer, RowsShowTextsAndPicturesOfEachReading) {
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    F.show();
    const TLogListModel& M = F.Model();
    // Row 1 is the 11:00 reading of 4 °C, row 3 the 35 °C one, row 0 the failed reading.
    EXPECT_EQ(M.CellText(3, 0).toStdString(), "02.03.2005");
    EXPECT_EQ(M.CellText(3, 2).toStdString(), "Boiler");
    EXPECT_EQ(M.CellText(3, 3).toStdString(), "A166554433221128");
    EXPECT_EQ(M.CellText(3, 4).toStdString(), devices::FormatTemp(devices::tfCelsius, 3, 35));
    EXPECT_EQ(M.CellText(3, 5).toStdString(), devices::FormatTemp(devices::tfCelsius, 0, 30));
    EXPECT_EQ(M.CellText(3, 6).toStdString(), devices::FormatTemp(devices::tfCelsius, 0, 10));
    // A failed reading shows the text of its status code where the temperature would be.
    EXPECT_EQ(M.CellText(0, 4).toStdString(), devices::ErrorText(-2));
    struct TCase {
        int Row, Column, Image;
    };
    // In column 4 the highest and lowest readings of the log get their own pictures, here 35 and
    // 4. The 21.5 reading gets the plain one above zero. Columns 5 and 6 draw only alarms: 35 is
    // over its limit of 30, and 5 is under its limit of 10. Row 5 is past the end of the model and
    // gives -1 instead of failing.
    for (const TCase& C :
         {TCase{3, 4, thermoLogMaximum}, TCase{1, 4, thermoLogMinimum},
          TCase{4, 4, thermoAboveZero}, TCase{0, 4, thermoFailed}, TCase{3, 5, thermoHighAlarm},
          TCase{3, 6, -1}, TCase{2, 6, thermoLowAlarm},
          // Below the low limit, but a status of 0 draws no alarm.
          TCase{1, 6, -1}, TCase{5, 4, -1}})
        EXPECT_EQ(M.CellImage(C.Row, C.Column), C.Image) << C.Row << "," << C.Column;
    EXPECT_EQ(M.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Макс.t ");
}

// All columns share one direction flag, and each click flips it whichever column is clicked. The
// direction thus depends on the number of clicks so far: clicks one and three on the temperature
// give coldest first, click four gives warmest first. Failed readings stay last in both
// directions.
TEST_F(LogViewer, ColumnClicksSortWithOneDirectionFlag) {
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    F.show();
    const std::string Err = devices::ErrorText(-2);
    auto T = [](double C) { return devices::FormatTemp(devices::tfCelsius, 3, C); };

    F.LogLstColumnClick(4); // coldest first, the failed reading last
    EXPECT_EQ(Column(4), (std::vector<std::string>{T(4), T(5), T(21.5), T(35), Err}));
    F.LogLstColumnClick(0); // the flag flipped twice: by date, newest first
    EXPECT_EQ(Column(1).front(), "12:00:00");
    EXPECT_EQ(Column(1).back(), "08:10:00");
    F.LogLstColumnClick(4);
    F.LogLstColumnClick(4); // warmest first, the failed reading still last
    EXPECT_EQ(Column(4), (std::vector<std::string>{T(35), T(21.5), T(5), T(4), Err}));
    EXPECT_EQ(F.LogLst()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    F.LogLstColumnClick(5); // readings in high alarm first
    EXPECT_EQ(Column(4).front(), T(35));
    F.LogLstColumnClick(6); // low alarm first, whatever the status
    // The order of the two low readings between themselves is not part of the check, so both are
    // sorted as text before the comparison.
    std::vector<std::string> Top = {Column(4)[0], Column(4)[1]};
    std::sort(Top.begin(), Top.end());
    EXPECT_EQ(Top, (std::vector<std::string>{T(4), T(5)}));

    // The order stays with the log across showings.
    F.close();
    F.show();
    // The last click was on the low alarm column, so the two cold Cellar readings must still be on
    // top after closing and showing again.
    EXPECT_EQ(Column(2)[0], "Cellar");
    EXPECT_EQ(Column(2)[1], "Cellar");
}

// Option 0 drops failed readings, option 1 keeps high alarms and option 2 low ones. With 1 and 2
// together a reading passes if it has either alarm, hence 5 and 35. The 4 degree reading has a
// status of 0 and so fails option 2. Option 5 compares the sensor name without regard to case or
// outer spaces: " cellar " finds Cellar.
TEST_F(LogViewer, FilterSettingsSelectTheReadingsShown) {
    const std::string Err = devices::ErrorText(-2);
    auto T = [](double C) { return devices::FormatTemp(devices::tfCelsius, 3, C); };
    struct TCase {
        const char* Settings;
        std::vector<std::string> Shown; // column 4, after a sort by temperature
        const char* State;
    };
    // Dates are day numbers and times are fractions of a day. From 0.37 to 0.45 is about 08:53 to
    // 10:48, which keeps the 09:00 and 10:00 readings. Day 38413 is 2 March 2005, so a range
    // starting at 38414 shows nothing. A range from 38413.9 to 38413.1 still shows the whole day,
    // because only the day part of a date limit counts.
    const std::vector<TCase> Cases = {
        {"Option2=1", {T(5)}, "Включен"},
        {"Option0=1", {T(4), T(5), T(21.5), T(35)}, "Включен"},
        {"Option0=1\r\nOption1=1", {T(35)}, "Включен"},
        {"Option1=1\r\nOption2=1", {T(5), T(35)}, "Включен"},
        // A key the dialog does not show still switches filtering on, with nothing to filter.
        {"Option7=1", {T(4), T(5), T(21.5), T(35), Err}, "Включен"},
        {"Option5=1\r\nSensorName= cellar ", {T(4), T(5)}, "Включен"},
        {"Option4=1\r\nMinTime=0.37\r\nMaxTime=0.45", {T(5), T(35)}, "Включен"},
        {"Option3=1\r\nMinDate=38414\r\nMaxDate=38415", {}, "Включен"},
        {"Option3=1\r\nMinDate=38413.9\r\nMaxDate=38413.1",
         {T(4), T(5), T(21.5), T(35), Err},
         "Включен"},
        {"Option6=0\r\nMaxDate=garbage", {T(4), T(5), T(21.5), T(35), Err}, "Выключен"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Settings);
        WriteCurrent(MixedRecords());
        // The file is written before the window is made and shown, so the first load already uses
        // this case's filter.
        Dir.Write("Vantrel.INI", std::string("[Filter]\r\n") + C.Settings + "\r\n");
        TLogViewer& F = Make();
        F.show();
        // The window is new in each case, so a single click gives coldest first with the failed
        // reading last, the order used in the table.
        F.LogLstColumnClick(4);
        EXPECT_EQ(Column(4), C.Shown);
        EXPECT_TRUE(F.StatusText().endsWith(QString::fromUtf8(C.State)))
            << F.StatusText().toStdString();
        F.close();
        // Destroys the window before the next case rewrites the log and the settings.
        Form.reset();
    }
}

TEST_F(LogViewer, StatisticsLeaveFailedReadingsOut) {
    WriteCurrent(
        RecordBytes(At(2005, 3, 2, 9), RomA, "Boiler", B20Values(21.5)) +
        RecordBytes(At(2005, 3, 2, 10), RomA, "Boiler", B20Values(0, 30, 10, -2)) +
        RecordBytes(At(2005, 3, 2, 11), RomB, "Cellar", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5}));
    TLogViewer& F = Make();
    F.show();
    // The two failed readings carry 0 as their temperature. If they were counted, the minimum
    // would be 0 and the average 21.5 / 3, about 7.17.
    EXPECT_EQ(F.Statistics().Valid, 1);
    EXPECT_EQ(F.Statistics().Maximum, 21.5);
    EXPECT_EQ(F.Statistics().Minimum, 21.5);
    EXPECT_EQ(F.Statistics().Average, 21.5);
    const QString T = QString::fromStdString(devices::FormatTemp(devices::tfCelsius, 3, 21.5));
    EXPECT_EQ(F.StatisticsText(), "Макс.t " + T + " Мин.t " + T + " Сред.t " + T);
    // The only temperature is both maximum and minimum: the minimum's picture wins.
    EXPECT_EQ(F.Model().CellImage(2, 4), thermoLogMinimum);

    // A log of failed readings only has no statistics to show.
    F.close();
    WriteCurrent(RecordBytes(At(2005, 3, 2, 10), RomA, "Boiler", B20Values(0, 30, 10, -2)));
    F.show();
    EXPECT_EQ(F.Model().rowCount(), 1);
    // The failed reading still has its row; only the statistics text is empty, as there is no
    // valid temperature to take it from.
    EXPECT_TRUE(F.StatisticsText().isEmpty());
}

TEST_F(LogViewer, OpensFilesTheUserChoosesAndGoesBackToTheCurrentLog) {
    WriteCurrent(MixedRecords());
    // Starts with text that looks like a log's signature and is longer than a header, so neither
    // its first characters nor its size is enough for the file to pass as a log.
    Dir.Write("notes.txt", "DSLOG2.0 and then some more text than a header");
    WriteLog("LOG/Archive/Day_01_03_2005.a001",
             RecordBytes(At(2005, 3, 1, 7), RomA, "Boiler", B20Values(18)));
    TLogViewer& F = Make();
    F.show();

    NextOpen = QString::fromStdString(Dir.File("notes.txt"));
    F.OpenLogClick();
    EXPECT_EQ(F.Model().rowCount(), 0);
    EXPECT_EQ(F.StatusText().toStdString(),
              Dir.File("notes.txt") + " неявляется лог-файлом или поврежден");
    // Opening a file that is not a log must leave its contents untouched.
    EXPECT_EQ(Dir.Read("notes.txt"), "DSLOG2.0 and then some more text than a header");
    EXPECT_EQ(Event(0), "Открыт пользовательский лог-файл");
    // The journal gets the bare file name here, while the entries for the current log carry the
    // full path. The entry is made even though the file was not accepted.
    EXPECT_EQ(Extra(0), "notes.txt");

    NextOpen = QString::fromStdString(Dir.File("LOG/Archive/Day_01_03_2005.a001"));
    F.OpenLogClick();
    EXPECT_EQ(F.Model().rowCount(), 1);
    EXPECT_EQ(F.Model().CellText(0, 0).toStdString(), "01.03.2005");

    // With NextOpen empty the open dialog counts as cancelled, so the archive log stays loaded.
    NextOpen.clear(); // cancelled: nothing changes
    F.OpenLogClick();
    EXPECT_EQ(F.Model().rowCount(), 1);

    F.CurLogClick();
    EXPECT_EQ(F.DataLog().GetFileName(), CurrentLog());
    EXPECT_EQ(F.Model().rowCount(), 5);

    // The user's file is forgotten when the window closes: it opens on the current log again.
    F.OpenLogClick();
    // Opens the archive log again, so that there is a user file to forget when the window closes.
    NextOpen = QString::fromStdString(Dir.File("LOG/Archive/Day_01_03_2005.a001"));
    F.OpenLogClick();
    F.close();
    EXPECT_TRUE(F.UserFile().empty());
    F.show();
    EXPECT_EQ(F.DataLog().GetFileName(), CurrentLog());
    F.close();
}

TEST_F(LogViewer, AcceptedFilterDialogReloadsWithTheNewFilter) {
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    F.show();

    FilterAnswer = [](TLogFilterDialog& D) { // cancelled after a change: nothing happens
        D.ReadFilterConfig();
        D.OptionBox(2)->click();
        D.reject();
        return false;
    };
    F.FilterItemClick();
    EXPECT_EQ(F.Model().rowCount(), 5);
    // Load fails because there is no settings file: cancelling must not write one.
    EXPECT_FALSE(platform::TIniFile(SettingsFile()).Load());

    // Reads the stored filter into the boxes first, so the click on box 2 changes a known state.
    // Accepting then saves the filter, and the viewer reloads once this returns true.
    FilterAnswer = [](TLogFilterDialog& D) {
        D.ReadFilterConfig();
        D.OptionBox(2)->click();
        D.accept();
        return true;
    };
    F.FilterItemClick();
    // One row, not two: the other Cellar reading is also below its limit, but its status of 0
    // keeps it out.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Cellar"}));
    EXPECT_TRUE(F.StatusText().endsWith("Фильтр:Включен"));
    EXPECT_EQ(Event(0), "Изменен фильтр лог-файла");
    EXPECT_EQ(Extra(0), "");
    platform::TIniFile Ini(SettingsFile());
    ASSERT_TRUE(Ini.Load());
    EXPECT_EQ(Ini.ReadString("Filter", "Option2", ""), "1");
    // Accepting also writes an option that is off, as 0, rather than leaving its key out.
    EXPECT_EQ(Ini.ReadString("Filter", "Option0", ""), "0");
}

TEST_F(LogViewer, FilterDatesSpeakTheInterfaceLanguage) {
    TLogFilterDialog D(FilterStore(), [this] { return Pump.Now(); });
    D.Translator = &Translator;
    D.ReadFilterConfig();
    EXPECT_EQ(D.MinDate()->displayFormat(), "dd.MM.yyyy");
    EXPECT_EQ(D.MinDate()->locale().language(), QLocale::Russian);
    // The drop-down calendar is a widget with a locale of its own, so it is checked apart from the
    // edit field.
    EXPECT_EQ(D.MinDate()->calendarWidget()->locale().language(), QLocale::Russian);
    ASSERT_TRUE(Translator.LoadLanguage(VANTREL_LANG_DIR "/English.lng"));
    // Reading the configuration again is what brings the newly loaded language into a dialog that
    // already exists.
    D.ReadFilterConfig();
    EXPECT_EQ(D.MaxDate()->locale().language(), QLocale::English);
    EXPECT_TRUE(D.MaxDate()->displayFormat().contains("yyyy"))
        << D.MaxDate()->displayFormat().toStdString();
}

TEST_F(LogViewer, FilterDialogKeepsWholeDateTimesAndUnshownOptions) {
    Dir.Write("Vantrel.INI", "[Filter]\r\nOption3=1\r\nOption9=1\r\nMinDate=38413.75\r\n"
                             "MaxDate=38414.25\r\nMinTime=38000.5\r\nMaxTime=oops\r\n"
                             "SensorName=KITCHEN\r\n");
    TLogFilterDialog D(FilterStore(), [this] { return Pump.Now(); });
    D.ReadFilterConfig();
    EXPECT_TRUE(D.OptionBox(3)->isChecked());
    EXPECT_FALSE(D.OptionBox(0)->isChecked());
    // 38413.75 is 18:00 on 2 March 2005. The date field shows only the day, and the time of day
    // must survive until the filter is saved.
    EXPECT_EQ(D.MinDate()->date(), QDate(2005, 3, 2));
    // 38000.5 is noon on some other day. Only the time is shown, but the day part must be kept as
    // well.
    EXPECT_EQ(D.MinTime()->time(), QTime(12, 0));
    EXPECT_EQ(D.MaxTime()->time(), QTime(18, 30, 12)); // not a number: now
    EXPECT_EQ(D.SNameEdit()->text(), "KITCHEN");

    // A new date keeps the time of day the value had; typed names become upper case.
    D.MaxDate()->setDate(QDate(2005, 3, 9));
    // Cleared first, so the field holds only what the key presses below put in.
    D.SNameEdit()->clear();
    // Sends real key events, because setText would bypass the handling of typed characters. The
    // key code is 0 and the letter travels in the event's text.
    for (const QChar Ch : QStringLiteral("  котельная ")) {
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Ch));
        QApplication::sendEvent(D.SNameEdit(), &Press);
    }
    EXPECT_EQ(D.SNameEdit()->text(), "  КОТЕЛЬНАЯ ");
    D.accept();

    // Reads the filter back from disk through a new store, so the checks see what was saved and
    // not what the dialog holds.
    const TFilterConfig C = FilterConfigOf(config::TSettingsStore(Dir.Path()).Read().Filter, 0);
    EXPECT_EQ(C.MinDate, 38413.75);
    // The stored 38414.25 was 06:00 on 3 March; after the change of date it is 06:00 on 9 March.
    EXPECT_EQ(C.MaxDate, At(2005, 3, 9, 6));
    EXPECT_EQ(C.MinTime, 38000.5);
    EXPECT_EQ(C.MaxTime, At(2005, 3, 2, 18, 30, 12));
    EXPECT_TRUE(C.Options[3]);
    // The dialog has no box for option 9, yet saving must not drop it.
    EXPECT_TRUE(C.Options[9]);
    EXPECT_FALSE(C.Options[4]);
    // The outer spaces still seen in the edit field are gone from the filter's name.
    EXPECT_EQ(C.SensorName, "КОТЕЛЬНАЯ");
}

TEST_F(LogViewer, ExportsTheLoadedLogWithTheViewersTexts) {
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    EXPECT_FALSE(F.ExportItem->isEnabled()); // nothing loaded while hidden
    F.show();
    ASSERT_TRUE(F.ExportItem->isEnabled());
    // The type stays at the fixture's default, CSV.
    ExportName = QString::fromStdString(Dir.File("out.csv"));
    F.ExportClick();
    EXPECT_TRUE(Warnings.empty());
    const std::string Text = Dir.Read("out.csv");
    // Windows-1251 on disk: "VANTREL1.1 (лог-файл)" and the captions of the last two columns.
    EXPECT_EQ(Text.substr(0, 23), "VANTREL1.1 (\xEB\xEE\xE3-\xF4\xE0\xE9\xEB)\r\n");
    EXPECT_NE(Text.find(";\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0;\xD2\xF0\xE5\xE2\xEE\xE3"
                        "\xE0;\r\n"),
              std::string::npos);
    EXPECT_NE(Text.find("Boiler;A166554433221128;35"), std::string::npos);

    // A file that cannot be written is named in a message.
    ExportName = QString::fromStdString(Dir.File("missing/out.html"));
    F.ExportClick();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(Warnings[0].contains("missing/out.html")) << Warnings[0].toStdString();

    // The program's own export settings: an HTML page of the whole log.
    F.DataLog().LogExport().FileName = Dir.File("n11.html");
    F.DataLog().LogExport().ExportType = log::etHTML;
    EXPECT_TRUE(F.ExportWithLogSettings());
    EXPECT_EQ(Dir.Read("n11.html").substr(0, 24), "<html><head><a name=0 a>");
}

TEST_F(LogViewer, AnEnglishExportHasNoRussianWordLeft) {
    // Loaded before the window is made, so its captions and the export texts are English from the
    // start.
    ASSERT_TRUE(Translator.LoadLanguage(VANTREL_LANG_DIR "/English.lng"));
    // The program sets the month names with the language.
    log::SetLongMonthNames({"January", "February", "March", "April", "May", "June", "July",
                            "August", "September", "October", "November", "December"});
    WriteCurrent(MixedRecords());
    TLogViewer& F = Make();
    F.show();
    for (const char* Name : {"out.html", "out.txt"}) {
        ExportName = QString::fromStdString(Dir.File(Name));
        ExportAs = std::string(Name).ends_with("html") ? log::etHTML : log::etTxt;
        F.ExportClick();
        // The bytes are counted as unsigned below. Where char is signed, a Cyrillic byte would be
        // negative and the comparison with 0xC0 would miss it.
        const std::string Text = Dir.Read(Name);
        EXPECT_NE(Text.find("VANTREL1.1 (log file)"), std::string::npos) << Name;
        EXPECT_NE(Text.find("Max. 30"), std::string::npos) << Name;
        EXPECT_NE(Text.find("Readings - 5"), std::string::npos) << Name;
        // Windows-1251 puts Cyrillic letters at 0xC0..0xFF: none is left.
        EXPECT_EQ(std::count_if(Text.begin(), Text.end(),
                                [](char C) { return static_cast<unsigned char>(C) >= 0xC0; }),
                  0)
            << Name;
    }
    EXPECT_NE(Dir.Read("out.html").find("<a href=#0>Top</a>"), std::string::npos);
    // The month names are shared by the whole program, so without this later tests would get the
    // English ones.
    log::SetLongMonthNames(log::BuiltinLongMonthNames());
}

TEST_F(LogViewer, AClockSetToAnotherDayShowsThatDaysLog) {
    WriteCurrent(MixedRecords());
    // This log has one reading and that of 2 March has five, so the row count also tells which
    // file was loaded.
    WriteLog("LOG/Day_03_03_2005.log",
             RecordBytes(At(2005, 3, 3, 8, 10), RomA, "Boiler", B20Values(21.5)));
    TLogViewer& F = Make();
    // One day in milliseconds: the clock now reads 18:30:12 on 3 March.
    Pump.Advance(24u * 3600u * 1000u);
    F.DoTimeChange(); // hidden: nothing is opened
    EXPECT_FALSE(F.DataLog().GetOpen());
    F.show();
    Pump.Advance(1000);
    F.DoTimeChange();
    EXPECT_EQ(F.DataLog().GetFileName(), Dir.File("LOG/Day_03_03_2005.log"));
    EXPECT_EQ(F.Model().rowCount(), 1);
    F.close();
}

} // namespace
} // namespace vantrel::dialogs
