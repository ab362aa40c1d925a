// Packing of the DS2480B search accelerator's request and answer.

#include "onewire/DS2480B.h"

#include <gtest/gtest.h>

using namespace vantrel::onewire;

namespace {
std::array<uint8_t, 16> Bytes(std::initializer_list<std::pair<size_t, uint8_t>> Set,
                              uint8_t Fill = 0) {
    std::array<uint8_t, 16> A{};
    A.fill(Fill);
    for (auto [I, V] : Set)
        A[I] = V;
    return A;
}
} // namespace

TEST(SearchAccelerator, RequestPrefersThePreviousPathThenOneAtTheDiscrepancy) {
    TSearchState First;
    EXPECT_EQ(SearchAcceleratorRequest(First), Bytes({}));

    // ROM bits 0 and 1 of family 0x28 are 0, bit 2 is the last discrepancy: r2 = 1 (byte 0, bit 5).
    TSearchState Next;
    Next.Rom = {0x28, 0, 0, 0, 0, 0, 0, 0};
    Next.LastDiscrepancy = 3;
    EXPECT_EQ(SearchAcceleratorRequest(Next), Bytes({{0, 0x20}}));

    // A family search: the family's bits 3 and 5, then 1 at bit 63.
    TSearchState Family;
    TargetFamily(Family, 0x28);
    EXPECT_EQ(SearchAcceleratorRequest(Family), Bytes({{0, 0x80}, {1, 0x08}, {15, 0x80}}));
}

TEST(SearchAccelerator, AnswerGivesRomAndLastZeroDiscrepancy) {
    struct TCase {
        std::array<uint8_t, 16> Reply;
        uint8_t Rom0;
        int LastZero, FamilyZero;
        bool NoDevice;
    } Cases[] = {
        {Bytes({}, 0xAA), 0xFF, 0, 0, false},                // ones everywhere, no discrepancy
        {Bytes({}, 0xFF), 0xFF, 0, 0, true},                 // nobody answered from the start
        {Bytes({{0, 0x01}}), 0x00, 1, 1, false},             // discrepancy at bit 0, 0 taken
        {Bytes({{0, 0x03}}), 0x01, 0, 0, false},             // discrepancy at bit 0, 1 taken
        {Bytes({{0, 0x01}, {2, 0x04}}), 0x00, 10, 1, false}, // bit 9 is the last zero
    };
    for (const TCase& C : Cases) {
        const TSearchAcceleratorResult R = DecodeSearchAccelerator(C.Reply);
        EXPECT_EQ(R.Rom[0], C.Rom0);
        EXPECT_EQ(R.LastZero, C.LastZero);
        EXPECT_EQ(R.LastFamilyZero, C.FamilyZero);
        EXPECT_EQ(R.NoDevice, C.NoDevice);
    }
}
