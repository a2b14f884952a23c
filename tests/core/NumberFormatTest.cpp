// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <tuple>

#include "NumberFormat.h"

namespace drevanto {
namespace {

struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

TEST(FormatFixed, RoundsHalfAwayFromZeroOnEighteenDigits) {
    const FixedCase cases[] = {
        {52.0625, 7, 3, " 52.063"},  // printf would give 52.062
        {12.25, 5, 1, " 12.3"},      // printf would give 12.2
        {-0.12, 8, 3, "  -0.120"},
        {51.5, 7, 3, " 51.500"},
        {45.66, 5, 1, " 45.7"},
        {0.0, 5, 1, "  0.0"},
        {1000.0, 5, 1, "1000.0"},
        {999.95, 5, 1, "1000.0"},
        {-12.25, 5, 1, "-12.3"},
        {0.05, 3, 1, "0.1"},
        {0.04, 3, 1, "0.0"},
        {-0.04, 4, 1, " 0.0"},  // a negative number that rounds to zero has no sign
        {950.0, 5, 0, "  950"},
        {39999.0, 5, 0, "39999"},
        {0.5, 1, 0, "1"},
        {2.5, 1, 0, "3"},
        {52.3149, 6, 2, " 52.31"},
        {13.4, 7, 2, "  13.40"},
        {245.66, 5, 1, "245.7"},
        {1e20, 1, 1, "100000000000000000000.0"},
        {1.0000000000000002, 1, 3, "1.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected)
            << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
    }
}

TEST(FormatFixed, UsesTheGivenDecimalSeparatorAndNamesNonFiniteValues) {
    EXPECT_EQ(FormatFixed(1.5, 5, 2, ','), " 1,50");
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 3, 1), "NAN");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 5, 1), " -INF");
}

TEST(FormatZeroPadded, PadsToTheDigitCount) {
    EXPECT_EQ(FormatZeroPadded(0, 3), "000");
    EXPECT_EQ(FormatZeroPadded(7, 3), "007");
    EXPECT_EQ(FormatZeroPadded(359, 3), "359");
}

TEST(TrimControls, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(TrimControls(" \t52.1\r\n"), "52.1");
    EXPECT_EQ(TrimControls("   "), "");
    EXPECT_EQ(TrimControls("a b"), "a b");
}

}  // namespace
}  // namespace drevanto
