/*
 * Compares the output of FormatMessage with exact strings, for values that fit their placeholders
 * and for missing, mismatched or huge ones. The decimal separator is set outside the call and
 * stays set, so the first test puts the point back at its end.
 */
#include "lang/Format.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

TEST(FormatMessage, FillsPlaceholdersAndNeverReadsMissingValues) {
    platform::SetDecimalSeparator(".");
    EXPECT_EQ(lang::FormatMessage("Тип адаптера:%s Порт:%s Кол-во датчиков:%d Время опроса:%2.2f",
                                  {std::string("DS9097U"), std::string("COM1"), 4LL, 1.0}),
              "Тип адаптера:DS9097U Порт:COM1 Кол-во датчиков:4 Время опроса:1.00");
    // A language file may ask for more values, or other kinds, than the program gives.
    EXPECT_EQ(lang::FormatMessage("%s %s %s %d %n", {std::string("a")}), "a   0 0.00");
    EXPECT_EQ(lang::FormatMessage("%d%%", {std::string("x")}), "0%");
    EXPECT_EQ(lang::FormatMessage("50%", {}), "50%");
    // The unknown %q is copied as it stands and uses up no value, so 7 still goes to %5d and "ab"
    // to %-4s.
    EXPECT_EQ(lang::FormatMessage("%q %5d|%-4s|", {7LL, std::string("ab")}), "%q     7|ab  |");
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(lang::FormatMessage("%2.2f", {2.5}), "2,50");
    platform::SetDecimalSeparator(".");
}

TEST(FormatMessage, AbsurdNumbersUnderAnIntegerPlaceholderAreClamped) {
    EXPECT_EQ(lang::FormatMessage("%d|%d|%d", {1e300, -1e300, std::nan("")}),
              "9223372036854775807|-9223372036854775808|0");
}
