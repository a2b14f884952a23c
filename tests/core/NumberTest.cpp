// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "Number.h"

namespace drevanto {
namespace {

struct DecimalCase {
    const char* text;
    char separator;
    std::optional<double> expected;
};

// Plain decimals take a one-pass route up to 15 significant digits and 22 decimals; the rows
// sit on both sides of those edges, and on the grammar's refusals, so that both routes agree.
TEST(Number, ScanDecimalAtTheEdgesOfThePlainRoute) {
    const DecimalCase cases[] = {
        {"52.30861", '.', 52.30861},
        {"-122.30000", '.', -122.3},
        {"123456789012345", '.', 123456789012345.0},    // 15 significant digits
        {"1234567890123456", '.', 1234567890123456.0},  // 16: general route
        {"0.000000000000000000001", '.', 1e-21},
        {"0.0000000000000000000001", '.', 1e-22},       // 22 decimals
        {"0.00000000000000000000001", '.', 1e-23},      // 23: general route
        {"000000000000000000000000007", '.', 7.0},      // leading zeros are not significant
        {"9007199254740993", '.', 9007199254740992.0},  // rounds to even
        {"0.1", '.', 0.1},
        {"-0.00000", '.', -0.0},
        {"+5", '.', 5.0},
        {"5,25", ',', 5.25},
        {"5,25", '.', std::nullopt},
        {"5.25", ',', 5.25},  // a point is always a mark
        {"1.2.3", '.', std::nullopt},
        {"1,2.3", ',', std::nullopt},
        {"-", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"  7.5  ", '.', 7.5},
        {"7.5e1", '.', 75.0},
        {"1e-400", '.', 0.0},
        {"1e400", '.', std::nullopt},
        {"12a", '.', std::nullopt},
        {"nan", '.', std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = ScanDecimal(c.text, c.separator);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.text;
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << c.text;
        }
    }
}

// Every decimal as a feed writes it (up to 17 significant digits, up to 25 decimals) reads as
// the correctly rounded double, as strtod gives it.
TEST(Number, ScanDecimalRoundsCorrectly) {
    std::mt19937_64 rng(99);
    char text[64];
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        const int decimals = static_cast<int>(rng() % 26);
        std::string s = (rng() % 2) != 0 ? "-" : "";
        std::string body;
        for (int i = 0; i < digits; ++i) body += static_cast<char>('0' + rng() % 10);
        if (decimals > 0) {
            while (static_cast<int>(body.size()) <= decimals) body.insert(body.begin(), '0');
            body.insert(body.end() - decimals, '.');
        }
        s += body;
        std::snprintf(text, sizeof text, "%s", s.c_str());
        const std::optional<double> got = ScanDecimal(text, '.');
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, std::strtod(text, nullptr)) << text;
    }
}

}  // namespace
}  // namespace drevanto
