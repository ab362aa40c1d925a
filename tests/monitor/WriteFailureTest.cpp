// Files of the data folder that cannot be written: the data log, the journal, and the lists and
// settings saved at close. Each failure is an event and a journal entry, said once for a run of
// failures and once more when the file is written again; nothing else stops.

#include "MonitorFixture.h"

#include <filesystem>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

class WriteFailure : public test::TMonitorTest {
protected:
    template <class Kind> std::vector<std::string> Texts() const {
        std::vector<std::string> T;
        for (const auto* E : Of<Kind>())
            T.push_back(E->Text);
        return T;
    }
    // A folder where a file belongs: no save can replace it.
    void Block(const std::string& Name) {
        fs::remove(Dir.File(Name));
        fs::create_directory(Dir.File(Name));
    }
};

bool Has(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// Opening takes 750 ms, then each cycle 2750 ms.
constexpr uint32_t Cycle = 2750;

TEST_F(WriteFailure, ADataLogThatCannotBeCreatedIsReportedOnceAndAgainWhenItIsWritten) {
    Dir.Write("LOG", ""); // a file where the log folder belongs
    Make();
    Monitor->Start();
    At(750 + 3 * Cycle, [&] {
        EXPECT_GE(Monitor->CycleCount(), 2); // monitoring went on
        fs::remove(Dir.File("LOG"));
    });
    Run(750 + 5 * Cycle - 100);

    const auto Failed = Texts<monitor::TWriteFailedEvent>();
    ASSERT_EQ(Failed.size(), 1u);
    EXPECT_TRUE(Has(Failed[0], Dir.File("LOG/")) && Has(Failed[0], "Not a directory")) << Failed[0];
    const auto Again = Texts<monitor::TWrittenAgainEvent>();
    ASSERT_EQ(Again.size(), 1u);
    EXPECT_TRUE(Has(Again[0], Dir.File("LOG/"))) << Again[0];
    EXPECT_EQ(JournalCount("Ошибка записи файла"), 1);
    EXPECT_EQ(JournalCount("Запись файла восстановлена"), 1);
    EXPECT_FALSE(fs::is_empty(Dir.File("LOG")));
}

TEST_F(WriteFailure, AJournalThatCannotBeSavedIsReportedOnceAndItsEntriesAreSavedLater) {
    Make();
    Monitor->Start();
    At(3000, [&] {
        Block("event.dat");
        Monitor->Pause(); // a journal entry, saved a second later
    });
    At(9000, [&] {
        // The save was tried every second, and said once.
        EXPECT_EQ(Texts<monitor::TWriteFailedEvent>().size(), 1u);
        fs::remove(Dir.File("event.dat"));
    });
    // What happened while the file could not be written is in it now, before any close.
    log::TEventLog Saved;
    At(11500, [&] { Saved.LoadFromFile(Dir.File("event.dat")); });
    Run(12000);

    const auto Failed = Texts<monitor::TWriteFailedEvent>();
    ASSERT_EQ(Failed.size(), 1u);
    EXPECT_TRUE(Has(Failed[0], Dir.File("event.dat")) && Has(Failed[0], "not a regular file"))
        << Failed[0];
    EXPECT_EQ(Texts<monitor::TWrittenAgainEvent>(),
              std::vector<std::string>{Dir.File("event.dat") + ": written again"});
    ASSERT_GE(Saved.Count(), 3);
    EXPECT_EQ(Saved.Entry(0).Event, "Запись файла восстановлена");
    EXPECT_EQ(Saved.Entry(1).Event, "Ошибка записи файла");
    EXPECT_EQ(Saved.Entry(1).Extra, Failed[0]);
    EXPECT_EQ(Saved.Entry(2).Event, "Пауза в наблюдении");
}

TEST_F(WriteFailure, ListsAndSettingsThatCannotBeSavedAtCloseAreReportedInTheJournalFile) {
    Make();
    At(1000, [&] {
        Block("temp_lst.dat");
        Block("Vantrel.INI");
    });
    Run(2000);
    Monitor.reset();

    const auto Failed = Texts<monitor::TWriteFailedEvent>();
    ASSERT_EQ(Failed.size(), 2u);
    EXPECT_TRUE(Has(Failed[0], "temp_lst.dat")) << Failed[0];
    EXPECT_TRUE(Has(Failed[1], "Vantrel.INI")) << Failed[1];
    log::TEventLog Saved;
    ASSERT_TRUE(Saved.LoadFromFile(Dir.File("event.dat")));
    ASSERT_GE(Saved.Count(), 2);
    EXPECT_EQ(Saved.Entry(0).Extra, Failed[1]);
    EXPECT_EQ(Saved.Entry(1).Extra, Failed[0]);
}

} // namespace
