/*
 * Tests the switch list on a simulated 1-Wire bus with a virtual clock. Chips are put on the
 * network first, then the session is activated, and a search fills the list and reads each switch
 * it adds. After that the tests change the simulated chip or the list and compare the two,
 * together with the errors and state changes the fixture collected. The numbering test needs no
 * active session, as it adds ROM codes by hand.
 */
#include "devices/SwitchList.h"
#include "SimBus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

using ::testing::ElementsAre;

// Bus is declared before List, so the list that points at its session is destroyed first.
class SwitchListTest : public ::testing::Test {
protected:
    test::TSimBus Bus;
    TSwitchList List;
    std::vector<std::pair<int, std::string>> Errors;
    std::vector<bool> Changes;

    void SetUp() override {
        List.SetSession(&Bus.Session);
        List.OnError = [this](TComponent*, TSensorInfo*, int32_t Err, const std::string& Text) {
            Errors.emplace_back(Err, Text);
        };
        List.OnChange = [this](TComponent*, bool State) { Changes.push_back(State); };
    }
    void Activate() {
        Bus.Session.SetActive(true);
        ASSERT_TRUE(Bus.Session.GetActive());
    }
};

TEST_F(SwitchListTest, SearchAddsAndReadsEachSwitch) {
    Bus.AddSwitch(1).Output = true;
    auto& Low = Bus.AddSwitch(2);
    Low.ExternalLevel = false;
    // A chip of another family on the same bus, which the search must neither add nor count: both
    // totals stay at 2.
    Bus.AddThermometer(0x28, 3, 20);
    Activate();
    int EndTotal = -1, EndAdded = -1;
    List.OnSearchEnd = [&](TComponent*, int T, int A) { EndTotal = T, EndAdded = A; };
    int Total = 0;
    EXPECT_EQ(List.Search(Total), 2);
    EXPECT_EQ(EndTotal, 2);
    EXPECT_EQ(EndAdded, 2);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Items(0)->Name, "Switch_0");
    EXPECT_EQ(List.Items(1)->Name, "Switch_1");
    // Read at once: status, output state, sensed level.
    const int Index1 = List.IndexOfROM(test::TSimBus::RomOf(*Bus.Net->Chips()[0]));
    // Looked up by ROM code, so the test doesn't depend on the order in which the search finds the
    // chips.
    const int Index2 = List.IndexOfROM(test::TSimBus::RomOf(Low));
    // The level is 0 here because the switched-on output pulls the line low; for the second switch
    // it is 0 because of the external level, with the output off.
    EXPECT_THAT(List.Items(Index1)->Values, ElementsAre(1, 1, 0, 0));
    EXPECT_THAT(List.Items(Index2)->Values, ElementsAre(1, 0, 0, 0));
    EXPECT_TRUE(Errors.empty());
    // Reading never toggles an output.
    EXPECT_TRUE(List.GetState(Index1));
    EXPECT_FALSE(List.GetState(Index2));

    // The return value counts only switches added by this search, while Total counts those found.
    EXPECT_EQ(List.Search(Total), 0);
    EXPECT_EQ(Total, 2);
}

TEST_F(SwitchListTest, SetStateSendsOneAccessOnlyWhenTheStateMustChange) {
    auto& Chip = Bus.AddSwitch(1);
    Chip.Output = true;
    Activate();
    int Total = 0;
    List.Search(Total);

    // The search has already addressed the chip, so the count starts again from here.
    Bus.Matches = 0;
    List.SetState(0, true); // already on
    EXPECT_EQ(Bus.Matches, 0);
    EXPECT_TRUE(Changes.empty());
    EXPECT_TRUE(Chip.Output);

    List.SetState(0, false);
    // Checked before GetState, which goes to the bus itself and would add to the count.
    EXPECT_EQ(Bus.Matches, 1);
    EXPECT_THAT(Changes, ElementsAre(false));
    EXPECT_FALSE(Chip.Output);
    EXPECT_FALSE(List.GetState(0));
    EXPECT_TRUE(List.GetLevel(0)); // the line is released again
    EXPECT_EQ(List.GetLastError(), 0);
    List.SetState(7, true); // no such switch: nothing happens
    EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(SwitchListTest, FailuresSetLastErrorAndReportOnce) {
    auto& Chip = Bus.AddSwitch(1);
    Bus.AddThermometer(0x28, 2, 20);
    Activate();
    int Total = 0;
    List.Search(Total);

    Chip.Absent = true;
    // A failed read also returns false, so only GetLastError tells it from an output that is off.
    EXPECT_FALSE(List.GetState(0));
    EXPECT_EQ(List.GetLastError(), -7);
    EXPECT_EQ(List.Items(0)->Values[svStatus], -7);
    List.SetState(0, true);
    EXPECT_FALSE(Chip.Output);

    Bus.Session.SetActive(false);
    Errors.clear();
    EXPECT_FALSE(List.GetState(0));
    EXPECT_EQ(List.GetLastError(), -200);
    EXPECT_EQ(Errors, (std::vector<std::pair<int, std::string>>{{-200, "Session not valid"}}));
    // On failure the search returns the error code in place of a count.
    EXPECT_EQ(List.Search(Total), -200);
}

TEST_F(SwitchListTest, NumberingRestartsWhenTheListIsEmpty) {
    List.AddSwitch({0x05, 1, 0, 0, 0, 0, 0, 1});
    List.AddSwitch({0x05, 2, 0, 0, 0, 0, 0, 1});
    // A ROM code already in the list is refused and uses up no number: the next name is Switch_2.
    EXPECT_EQ(List.AddSwitch({0x05, 2, 0, 0, 0, 0, 0, 1}), nullptr);
    EXPECT_TRUE(List.Delete(0));
    EXPECT_EQ(List.AddSwitch({0x05, 3, 0, 0, 0, 0, 0, 1})->Name, "Switch_2");
    List.Clear();
    EXPECT_EQ(List.AddSwitch({0x05, 3, 0, 0, 0, 0, 0, 1})->Name, "Switch_0");
    // Deleting the last entry restarts the numbering just as Clear does.
    EXPECT_TRUE(List.Delete(0));
    EXPECT_FALSE(List.Delete(0));
    EXPECT_EQ(List.AddSwitch({0x05, 4, 0, 0, 0, 0, 0, 1})->Name, "Switch_0");
}

} // namespace
} // namespace vantrel::devices
