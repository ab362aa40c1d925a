/*
 * Checks the list of parallel and user ports. Reset puts in three fixed ports that cannot be
 * deleted, and AddPort appends user ports behind them. Numbers come from a counter that deleting
 * does not turn back, so a number stays tied to one port.
 */
#include "devices/PortList.h"

#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

TEST(PortListTest, ParallelPortsAreFixedAndNumbersAreNotReused) {
    TPortList Ports;
    int Added = 0;
    Ports.OnAddPort = [&](TComponent*, TSensorInfo*) { ++Added; };
    Ports.Reset();
    ASSERT_EQ(Ports.Count(), 3);
    EXPECT_EQ(Ports.GetUnique(), 3);
    EXPECT_EQ(Added, 3);
    const struct {
        const char* Name;
        int Address;
    } Defaults[] = {{"LPT1", 0x378}, {"LPT2", 0x278}, {"LPT3", 0x3BC}};
    for (int i = 0; i < 3; ++i) {
        const TSensorInfo* P = Ports.Items(i);
        EXPECT_EQ(P->Number, i);
        EXPECT_EQ(P->Name, Defaults[i].Name);
        EXPECT_EQ(P->Settings[swAddress], Defaults[i].Address);
        EXPECT_EQ(P->Settings[swBitCount], 8);
        EXPECT_EQ(P->SerialID, "00000000000000FF");
        EXPECT_EQ(GetDescription(*P), "Parallel Port");
    }
    // Address 888 is 0x378 and already belongs to LPT1, so a second port there is refused with
    // null.
    EXPECT_EQ(Ports.AddPort("Other", 888, 8), nullptr);
    EXPECT_EQ(Ports.IndexOfName("  lpt2 "), 1);
    EXPECT_EQ(Ports.IndexOfAddress(956), 2);

    TSensorInfo* User = Ports.AddPort("I/O Port_0", 0x300, 8);
    ASSERT_NE(User, nullptr);
    EXPECT_EQ(User->Number, 3);
    EXPECT_EQ(GetDescription(*User), "User I/O Port");
    for (int i = 0; i <= 2; ++i)
        EXPECT_FALSE(Ports.Delete(i));
    EXPECT_FALSE(Ports.Delete(4));
    EXPECT_TRUE(Ports.Delete(3));
    // Number 3 was free again, but the counter had moved on to 4.
    EXPECT_EQ(Ports.AddPort("I/O Port_1", 129, 8)->Number, 4);
    EXPECT_EQ(Ports.GetUnique(), 5);
}

} // namespace
} // namespace vantrel::devices
