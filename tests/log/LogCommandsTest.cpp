/*
 * Runs the log and journal commands in-process and checks exit codes, printed text, JSON and
 * exported bytes. The fixture writes a three-record log to a temporary folder; its Log helper
 * empties both streams, runs the command and returns the exit code, so Out and Err hold the latest
 * call's output alone. Across the tests 0 is success, 1 a file that cannot be used or has nothing
 * to export, and 2 bad usage. The journal test saves its own entries first and calls its command
 * directly with its own streams.
 */
#include "log/LogCommands.h"
#include "log/EventLog.h"

#include "LogFixtures.h"
#include "platform/Locale.h"
#include "platform/TimeStamp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace vantrel::log {
namespace {

using namespace test;

class Commands : public ::testing::Test {
protected:
    Commands() {
        // The separator is set outside the fixture's own state, and the expected texts such as
        // "21.500" depend on it, so it is fixed before each test.
        platform::SetDecimalSeparator(".");
        // The third record has status -300, which makes it a failed reading, and it lies after the
        // header's closing time. Its day differs from the others', so date filters can tell all
        // three apart.
        Dir.Write("t.log",
                  HeaderBytes(At(2005, 3, 1), At(2005, 3, 2)) +
                      RecordBytes(At(2005, 3, 1, 8), RomA, "Kitchen", B20Values(21.5)) +
                      RecordBytes(At(2005, 3, 2, 9), RomB, "\xC1\xE0\xEA", // Бак
                                  {0x10, 0, 30, 10, 0, 0, 0x0C, 0x10, 0, 0, 0, 0, 1}) +
                      RecordBytes(At(2005, 3, 3, 10), RomA, "Kitchen", B20Values(0, 30, 10, -300)));
    }
    int Log(std::vector<std::string> Args, bool Json = false) {
        Out.str("");
        Err.str("");
        return RunLogCommand(Args, Json, Out, Err);
    }

    vantrel::test::TTempDir Dir;
    std::ostringstream Out, Err;
};

TEST_F(Commands, DumpListsItemsWithFilterAndSort) {
    ASSERT_EQ(Log({"dump", Dir.File("t.log")}), 0) << Err.str();
    // Without options the newest record comes first. IDs print the ROM bytes from last to first,
    // so RomB, which starts with 0x10, ends in "10".
    EXPECT_EQ(Out.str(), "03.03.2005 10:00:00 Kitchen A166554433221128 Sensor read error\n"
                         "02.03.2005 09:00:00 Бак 0706050403020110 8.000°C\n"
                         "01.03.2005 08:00:00 Kitchen A166554433221128 21.500°C\n");
    // The family is given in hexadecimal: "28" keeps the two RomA records. The failed reading
    // comes last although it is the newer one.
    ASSERT_EQ(Log({"dump", Dir.File("t.log"), "--sort", "temp", "--family", "28"}), 0);
    EXPECT_EQ(Out.str(), "01.03.2005 08:00:00 Kitchen A166554433221128 21.500°C\n"
                         "03.03.2005 10:00:00 Kitchen A166554433221128 Sensor read error\n");
    // The lower-case name has to find "Бак", so matching ignores case for Cyrillic too.
    ASSERT_EQ(Log({"dump", Dir.File("t.log"), "--sort", "1", "--desc", "--from", "2005-03-02",
                   "--name", "бак"}),
              0);
    EXPECT_EQ(Out.str(), "02.03.2005 09:00:00 Бак 0706050403020110 8.000°C\n");
    // The end date is written in the other accepted form and covers its day: the record at 09:00
    // on 2 March is kept.
    ASSERT_EQ(Log({"dump", Dir.File("t.log"), "--id", "0706050403020110", "--to", "02.03.2005"}),
              0);
    EXPECT_EQ(Out.str(), "02.03.2005 09:00:00 Бак 0706050403020110 8.000°C\n");
}

TEST_F(Commands, DumpAsJson) {
    ASSERT_EQ(Log({"dump", Dir.File("t.log"), "--json"}), 0);
    const auto J = nlohmann::json::parse(Out.str());
    // Times in RFC 3339 with the local offset.
    EXPECT_EQ(J["created"], platform::Rfc3339Text(At(2005, 3, 1)));
    EXPECT_EQ(J["closed"], platform::Rfc3339Text(At(2005, 3, 2)));
    // The first 19 characters leave out the offset, so this check holds in every time zone.
    EXPECT_EQ(J["closed"].get<std::string>().substr(0, 19), "2005-03-02T00:00:00");
    ASSERT_EQ(J["items"].size(), 3u);
    const auto& Error = J["items"][0];
    EXPECT_TRUE(Error["value"].is_null());
    EXPECT_EQ(Error["text"], "Sensor read error");
    const auto& Last = J["items"][2];
    EXPECT_EQ(Last["time"], platform::Rfc3339Text(At(2005, 3, 1, 8)));
    EXPECT_EQ(Last["id"], "A166554433221128");
    EXPECT_EQ(Last["name"], "Kitchen");
    EXPECT_EQ(Last["family"], 0x28);
    EXPECT_EQ(Last["value"], 21.5);
    EXPECT_EQ(Last["values"].size(), 13u);
    // 21.5 * 16 = 344 = 0x158, and the low byte 0x58 is stored first.
    EXPECT_EQ(Last["values"][0], 0x58);
}

TEST_F(Commands, StatsAsTheViewerComputesThem) {
    ASSERT_EQ(Log({"stats", Dir.File("t.log")}), 0);
    // The failed reading counts in "Count: 3" but not in the figures: the average is (21.5 + 8) /
    // 2 = 14.75.
    EXPECT_EQ(Out.str(), "Count: 3\nCreated: 01.03.2005 00:00:00\nClosed: 02.03.2005 00:00:00\n"
                         "Maximum: 21.500°C\nMinimum: 8.000°C\nAverage: 14.750°C\n");
    // Here JSON is asked for through the command's Json parameter, not by a "--json" argument as
    // in the dump test; both must work.
    ASSERT_EQ(Log({"stats", Dir.File("t.log")}, true), 0);
    const auto J = nlohmann::json::parse(Out.str());
    EXPECT_EQ(J["count"], 3);
    EXPECT_EQ(J["average"], 14.75);
}

TEST_F(Commands, ExportWritesTheViewersTexts) {
    // Item numbers start at 0 in newest-first order, so 1..1 picks only the middle record, between
    // the two "Kitchen" ones.
    ASSERT_EQ(Log({"export", Dir.File("t.log"), "--format", "csv", "--from-item", "1", "--to-item",
                   "1", "-o", Dir.File("out.csv")}),
              0)
        << Err.str();
    const std::string Csv = Dir.Read("out.csv");
    EXPECT_NE(Csv.find("VANTREL1.1"), std::string::npos);
    // The literals are split after \xB0 because a hex escape takes in every hex digit that
    // follows, and the "C" of "°C" is one.
    EXPECT_NE(
        Csv.find("\r\n02.\xCC\xE0\xF0\xF2.2005;09:00:00;\xC1\xE0\xEA;0706050403020110;8.000\xB0"
                 "C;\xCC\xE0\xEA\xF1. 30\xB0"
                 "C | \xCC\xE8\xED. 10\xB0"
                 "C;\r\n"),
        std::string::npos);
    EXPECT_EQ(Csv.find("Kitchen"), std::string::npos);
}

TEST_F(Commands, ReportsFileErrorsAndBadUsage) {
    // 40 bytes are more than the 32-byte header, so the file is refused for its content and not
    // for being short.
    Dir.Write("bad.log", std::string(40, 'x'));
    EXPECT_EQ(Log({"dump", Dir.File("bad.log")}), 1);
    EXPECT_EQ(Err.str(), Dir.File("bad.log") + ": Not log file\n");
    EXPECT_EQ(Log({"stats", Dir.File("none.log")}), 1);
    EXPECT_NE(Err.str().find("Cannot open log to read"), std::string::npos);
    // A failed read must not leave a new file behind.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("none.log")));
    Dir.Write("empty.log", HeaderBytes(1, 2));
    EXPECT_EQ(Log({"export", Dir.File("empty.log"), "--format", "txt", "-o", Dir.File("o")}), 1);

    // Each entry breaks one rule, for example a day that does not exist, an ID that is too short,
    // a name one byte over the 30-byte field, or an export with no output file.
    const std::vector<std::vector<std::string>> Bad = {
        {},
        {"frobnicate"},
        {"dump"},
        {"dump", Dir.File("t.log"), "--sort", "9"},
        {"dump", Dir.File("t.log"), "--family", "zz"},
        {"dump", Dir.File("t.log"), "--id", "123"},
        {"dump", Dir.File("t.log"), "--from", "2005-02-30"},
        {"dump", Dir.File("t.log"), "--name", std::string(31, 'n')},
        {"dump", Dir.File("t.log"), "--bogus"},
        {"export", Dir.File("t.log"), "--format", "pdf", "-o", "x"},
        {"export", Dir.File("t.log"), "--format", "txt"},
    };
    // back() on an empty vector is undefined, so the entry without arguments gets an empty label.
    for (const auto& Args : Bad)
        EXPECT_EQ(Log(Args), 2) << (Args.empty() ? "" : Args.back());
}

TEST_F(Commands, JournalListsTheEntries) {
    TEventLog J;
    J.Add("01-Март-2005 10:00:00", "Запуск программы", "");
    J.Add("01-Март-2005 10:05:00", "Удален порт", "LPT1");
    J.Add("02-March-2005 07:00:09", "Program closed", "");
    J.Add("garbled", "?", "");
    ASSERT_TRUE(J.SaveToFile(Dir.File("event.dat")));
    std::ostringstream O, E;
    // With no file argument the journal is looked up in the given folder, under the name event.dat
    // used above.
    ASSERT_EQ(RunJournalCommand({}, false, Dir.Path(), O, E), 0);
    // The order is the reverse of adding, not by date, so the entry with the unreadable date comes
    // first. The extra text is printed only where there is one.
    EXPECT_EQ(O.str(), "garbled  ?\n"
                       "02-March-2005 07:00:09  Program closed\n"
                       "01-Март-2005 10:05:00  Удален порт  LPT1\n"
                       "01-Март-2005 10:00:00  Запуск программы\n");
    O.str("");
    ASSERT_EQ(RunJournalCommand({Dir.File("event.dat"), "--json"}, false, "", O, E), 0);
    const auto Doc = nlohmann::json::parse(O.str());
    ASSERT_EQ(Doc.size(), 4u);
    EXPECT_EQ(Doc[2]["extra"], "LPT1");
    EXPECT_EQ(Doc[3]["event"], "Запуск программы");
    // The entry's text as written, and its time in RFC 3339 when the text is a date.
    EXPECT_EQ(Doc[3]["date"], "01-Март-2005 10:00:00");
    // Russian and English month names are both understood, whereas "garbled" keeps its text and
    // gets a null time.
    EXPECT_EQ(Doc[3]["time"], platform::Rfc3339Text(At(2005, 3, 1, 10)));
    EXPECT_EQ(Doc[1]["time"], platform::Rfc3339Text(At(2005, 3, 2, 7, 0, 9)));
    EXPECT_TRUE(Doc[0]["time"].is_null());
    EXPECT_EQ(RunJournalCommand({Dir.File("nothing.dat")}, false, "", O, E), 1);
    EXPECT_EQ(RunJournalCommand({"a", "b"}, false, "", O, E), 2);
}

} // namespace
} // namespace vantrel::log
