/*
 * Opens small logs and checks what the exporter makes of them as CSV, plain text and HTML. Lines()
 * returns the output as UTF-8 lines without touching the disk, and Execute() writes it to
 * FileName. The texts start from defaults, and an OnExportItem handler may replace them one by
 * one; later tests plug in the viewer's own handler or a simple one. Settings on the exporter stay
 * in force between calls, so several tests change one field and ask for the lines again.
 */
#include "log/DataLog.h"
#include "log/LogViewerLogic.h"

#include "LogFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "platform/Locale.h"

#include <algorithm>
#include <filesystem>

namespace vantrel::log {
namespace {

using namespace test;
using TLines = std::vector<std::string>;

class LogExporter : public ::testing::Test {
protected:
    LogExporter() : Pump(At(2005, 3, 10, 12)), Log(Pump) {
        // Whatever name the log proposes, it is sent to the temporary folder, to the same file
        // that Open writes.
        Log.OnFilenameQuery = [this](TComponent*, TLogType, std::string& Name) {
            Name = Dir.File("user.log");
        };
        // Read mode is set before any opening, so the log uses the prepared file as its source.
        Log.SetOpenMode(TLogParam::Read);
    }
    // Writes a log of the given number of records, one minute apart from 08:00, and opens it. Zero
    // gives a file with a header only. A failed ASSERT here leaves just this helper; the calling
    // test goes on.
    void Open(int Items) {
        std::string Records;
        for (int i = 0; i < Items; ++i)
            Records += RecordBytes(At(2005, 3, 1, 8, i), RomA, "\xCA\xEE\xF2\xB8\xEB", // Котёл
                                   B20Values(21.5));
        Dir.Write("user.log",
                  HeaderBytes(At(2005, 3, 1, 8, 0, 1), At(2005, 3, 2, 18, 30, 12)) + Records);
        Log.SetOpen(true);
        ASSERT_TRUE(Log.GetOpen());
    }

    vantrel::test::TTempDir Dir;
    // The log is built on the pump, so the pump is declared first: members are made in this order
    // and destroyed in reverse.
    platform::TVirtualEventPump Pump;
    TDataLog Log;
};

TEST_F(LogExporter, WritesCsvWithTheDefaultTexts) {
    Open(1);
    TLogExport& E = Log.LogExport();
    E.ExportType = etCSV;
    E.FileName = Dir.File("out.csv");
    // No handler is set, so the data and extra fields stay empty and the item line ends in three
    // semicolons: one after the ID and one after each empty field.
    EXPECT_EQ(E.Lines(), (TLines{"Лог-файл", "С 01.03.2005 08:00:01 по 02.03.2005 18:30:12",
                                 "Кол-во измерений - 1", "Дата;Время;Имя;ID;Данные;Дополнительно;",
                                 "01.Март.2005;08:00:00;Котёл;A166554433221128;;;"}));
    ASSERT_TRUE(E.Execute());
    // CR LF line ends, Windows-1251 text.
    const std::string File = Dir.Read("out.csv");
    // The output starts directly with the title's bytes, with no byte order mark, and the last
    // line also gets its line end.
    EXPECT_TRUE(File.starts_with("\xCB\xEE\xE3-\xF4\xE0\xE9\xEB\r\n"));
    EXPECT_TRUE(File.ends_with(";;\r\n"));
}

TEST_F(LogExporter, WritesTextWithBlanksBetweenFields) {
    Open(1);
    TLogExport& E = Log.LogExport();
    E.ExportType = etTxt;
    const TLines L = E.Lines();
    ASSERT_EQ(L.size(), 5u);
    EXPECT_EQ(L[3], "Дата Время Имя ID Данные Дополнительно ");
    // Each field is followed by a blank, even an empty one, hence three blanks after the ID.
    EXPECT_EQ(L[4], "01.Март.2005 08:00:00 Котёл A166554433221128   ");
}

TEST_F(LogExporter, WritesTheHtmlPageLineByLine) {
    Open(1);
    // The handler changes only the kinds it knows; where it leaves S alone, the default text
    // stands.
    Log.OnExportItem = [](TComponent*, const TLogItem* Item, TExportItemType Type, std::string& S) {
        if (Type == eitCellPrefix)
            S = "<font>";
        if (Type == eitData && Item)
            S = "21";
    };
    TLogExport& E = Log.LogExport();
    E.ExportType = etHTML;
    // Tags are compared character for character, spacing included. The handler's prefix shows up
    // in the date, time, name and ID cells, while the data and extra cells use another form
    // without it.
    EXPECT_EQ(E.Lines(), (TLines{"<html><head><a name=0 a>",
                                 "<font size=\"36\">",
                                 "<big>Лог-файл</big></font>",
                                 "<br>",
                                 "<br> <B> С 01.03.2005 08:00:01 по 02.03.2005 18:30:12</B>",
                                 "<br> <B>Кол-во измерений - 1</B>",
                                 "</head><body><br><hr>",
                                 "<table WIDTH=100% border=1> ",
                                 "<tr>",
                                 "<td ><tt>Дата</tt></td>",
                                 "<td ><tt>Время</tt></td>",
                                 "<td ><tt>Имя</tt></td>",
                                 "<td ><tt>ID</tt></td>",
                                 "<td ><tt>Данные</tt></td>",
                                 "<td ><tt>Дополнительно</tt></td>",
                                 "<tr>",
                                 "<td> <tt><font>01.Март.2005</font/tt /td >",
                                 "<td> <tt><font>08:00:00</font/tt /td >",
                                 "<td> <tt><font>Котёл</font/tt /td >",
                                 "<td> <tt><font>A166554433221128</font/tt /td >",
                                 "<td> <tt >21</font /tt /td >",
                                 "<td> <tt ></font /tt /td >",
                                 "</tr>",
                                 "</table>",
                                 "</B></a></p>",
                                 "<hr>",
                                 "<p align=center><a href=#0>Начало</a>",
                                 "</body></html>"}));
}

TEST_F(LogExporter, HandlerTextsCanDropTheTitleAndThePeriod) {
    Open(2);
    std::vector<TExportItemType> HeaderKinds;
    Log.OnExportItem = [&](TComponent*, const TLogItem* Item, TExportItemType Type,
                           std::string& S) {
        // A null Item marks texts that belong to the heading and not to a record.
        if (!Item)
            HeaderKinds.push_back(Type);
        if (Type == eitTitle)
            S = "";
        if (Type == eitFrom)
            S = "  ";
    };
    TLogExport& E = Log.LogExport();
    E.ExportType = etCSV;
    const TLines L = E.Lines();
    // The usual four heading lines lose the title and the period, leaving two, and two records
    // follow. A text of blanks alone counts as empty, and a blank start drops the whole period
    // line.
    ASSERT_EQ(L.size(), 4u);
    EXPECT_EQ(L[0], "Кол-во измерений - 2");
    // Captions are asked for first though they are printed below the other heading lines. This
    // check has to come before the next Lines() call, which would add the same kinds again.
    EXPECT_EQ(HeaderKinds,
              (std::vector<TExportItemType>{eitCaptionDate, eitCaptionTime, eitCaptionName,
                                            eitCaptionID, eitCaptionData, eitCaptionExtra, eitTitle,
                                            eitFrom, eitTo, eitCount}));
    E.ExportType = etHTML;
    const TLines H = E.Lines();
    // Without title and period the page goes from its opening line straight to the count; the four
    // lines in between are gone.
    EXPECT_EQ(H[1], "<br> <B>Кол-во измерений - 2</B>");
}

TEST_F(LogExporter, ExportsTheRangeAsAsked) {
    Open(10);
    TLogExport& E = Log.LogExport();
    E.ExportType = etCSV;
    struct TCase {
        int From, To;
        size_t ItemLines;
        std::string FirstTime;
    };
    // A start of -1 selects everything, even with an end of 0, where clamping to 0..0 would give
    // one item. A start past the end gives none, and an end of 1000 stops at the last item. For
    // 2..3 the newest-first times run 08:09, 08:08, 08:07, so the first line is 08:07.
    const TCase Cases[] = {
        {-1, 0, 10, "08:09:00"}, {5, 2, 0, ""}, {0, 1000, 10, "08:09:00"}, {2, 3, 2, "08:07:00"}};
    for (const auto& C : Cases) {
        E.iFrom = C.From;
        E.iTo = C.To;
        const TLines L = E.Lines();
        ASSERT_EQ(L.size(), 4 + C.ItemLines) << C.From << ".." << C.To;
        // The count line tells the size of the log, not of the exported range.
        EXPECT_EQ(L[2], "Кол-во измерений - 10");
        // With an empty range there is no L[4] to read.
        if (C.ItemLines) {
            EXPECT_EQ(L[4].substr(L[4].find(';') + 1, 8), C.FirstTime);
        }
    }
}

TEST_F(LogExporter, WritesNothingForAnEmptyLogAndNamesAFileItCannotWrite) {
    Open(0);
    TLogExport& E = Log.LogExport();
    E.FileName = Dir.File("empty.csv");
    // An empty log gives false with no error text, so a caller has to look at Error() to tell it
    // from a failed write.
    EXPECT_FALSE(E.Execute());
    EXPECT_TRUE(E.Error().empty());
    EXPECT_FALSE(std::filesystem::exists(E.FileName));

    // The log is closed before its file is replaced, so that the next opening reads the new
    // record. The exporter reference is used across the reopening.
    Log.SetOpen(false);
    Open(1);
    E.FileName = Dir.File("no/such/folder/out.txt");
    EXPECT_FALSE(E.Execute());
    EXPECT_NE(E.Error().find("no/such/folder/out.txt"), std::string::npos);
}

TEST_F(LogExporter, ViewerTextsGiveTemperatureLimitsTitleAndPeriod) {
    platform::SetDecimalSeparator(".");
    Open(1);
    TViewerOptions Options{};
    Log.OnExportItem = [&](TComponent*, const TLogItem* Item, TExportItemType Type,
                           std::string& S) {
        ViewerExportItem(Log, devices::tfCelsius, Options, Item, Type, S);
    };
    TLogExport& E = Log.LogExport();
    E.ExportType = etCSV;
    TLines L = E.Lines();
    EXPECT_EQ(L[0], "VANTREL1.1 (лог-файл)");
    // With all options off the period shows dates alone; the blank that would precede each time
    // remains.
    EXPECT_EQ(L[1], "С 01.Март.2005  по 02.Март.2005 ");
    EXPECT_EQ(L[3], "Дата;Время;Имя;ID;Температура;Тревога;");
    EXPECT_EQ(L[4],
              "01.Март.2005;08:00:00;Котёл;A166554433221128;21.500°C;Макс. 30°C | Мин. 10°C;");

    // With the date and time options on and the log filtered, the period is the filter's range.
    Options[3] = Options[4] = true;
    Log.Filter().LogDateTime().SetMinDate(At(2005, 2, 1));
    Log.Filter().LogDateTime().SetMaxDate(At(2005, 4, 1));
    // The calendar day in the two time limits does not matter: the expected text takes the day
    // from the date limits and only 06:00 and 22:00 from these.
    Log.Filter().LogDateTime().SetMinTime(At(2000, 1, 1, 6));
    Log.Filter().LogDateTime().SetMaxTime(At(2000, 1, 1, 22));
    Log.SetFiltered(true);
    L = E.Lines();
    EXPECT_EQ(L[1], "С 01.Февраль.2005 06:00:00 по 01.Апрель.2005 22:00:00");
}

} // namespace
} // namespace vantrel::log

namespace vantrel::log {
namespace {

TEST(LogExportHtml, ItemTextsAreTextNeverMarkup) {
    vantrel::test::TTempDir Dir;
    platform::TVirtualEventPump Pump(test::At(2005, 3, 10, 12));
    TDataLog Log(Pump);
    Log.OnFilenameQuery = [&](TComponent*, TLogType, std::string& Name) {
        Name = Dir.File("user.log");
    };
    Log.SetOpenMode(TLogParam::Read);
    // The name is 25 bytes long, so it fits the 30-byte field uncut and reaches the exporter
    // whole.
    Dir.Write("user.log", test::HeaderBytes(test::At(2005, 3, 1), test::At(2005, 3, 2)) +
                              test::RecordBytes(test::At(2005, 3, 1, 8), test::RomA,
                                                "<img src=x onerror=\"a&b\">", test::B20Values(1)));
    Log.SetOpen(true);
    Log.OnExportItem = [](TComponent*, const TLogItem* Item, TExportItemType Kind, std::string& S) {
        if (Item && Kind == eitCellPrefix)
            S = "<font color=red>"; // a handler's markup stays markup
        // Data text is escaped even when a handler supplies it; of the handler's texts here only
        // the cell prefix passes through as markup.
        if (Item && Kind == eitData)
            S = "1<2";
    };
    TLogExport& E = Log.LogExport();
    E.ExportType = etHTML;
    const std::vector<std::string> L = E.Lines();
    // Looks for the text inside any single line; a match cannot run across two lines.
    const auto Has = [&](const std::string& Text) {
        return std::any_of(L.begin(), L.end(), [&](const std::string& Line) {
            return Line.find(Text) != std::string::npos;
        });
    };
    EXPECT_TRUE(Has(
        "<td> <tt><font color=red>&lt;img src=x onerror=&quot;a&amp;b&quot;&gt;</font/tt /td >"));
    EXPECT_TRUE(Has("<td> <tt >1&lt;2</font /tt /td >"));
    EXPECT_FALSE(Has("<img"));
}

} // namespace
} // namespace vantrel::log
