// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FieldReader.h"
#include "Number.h"

namespace drevanto {
namespace {

std::vector<std::string> AllFields(std::string_view line, std::size_t prefix, int count) {
    FieldText text = BeginFields(line, prefix);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(TakeField(text));
    return out;
}

TEST(FieldReader, FieldsThenEmptyOnesOnly) {
    EXPECT_EQ(AllFields("MSG,3,,ABC", 4, 6),
              (std::vector<std::string>{"3", "", "ABC", "", "", ""}));
    // Blanks and control characters around a field go; a field of blanks reads as empty.
    EXPECT_EQ(AllFields("MSG,  7 ,   ,\t x\r", 4, 4), (std::vector<std::string>{"7", "", "x", ""}));
    // "ID," is a three-character prefix: field 2 follows directly.
    EXPECT_EQ(AllFields("ID,5,6", 3, 3), (std::vector<std::string>{"5", "6", ""}));
    // A line shorter than its prefix reads as empty fields.
    EXPECT_EQ(AllFields("MS", 4, 2), (std::vector<std::string>{"", ""}));
}

TEST(FieldReader, OnlyTheFirst255CharactersAfterThePrefixAreRead) {
    std::string line = "MSG,";
    line += std::string(250, 'a') + ",";  // field of 250 characters, then comma at 251
    line += "bcdefghij,";                 // cut after "bcde" (251 + 4 = 255)
    line += "k";
    const auto fields = AllFields(line, 4, 4);
    EXPECT_EQ(fields[0], std::string(250, 'a'));
    EXPECT_EQ(fields[1], "bcde");
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[3], "");
}

TEST(FieldReader, SkipFieldsMatchesTakeField) {
    FieldText a = BeginFields("MSG,1,2,3,4,5", 4);
    FieldText b = a;
    SkipFields(a, 3);
    for (int i = 0; i < 3; ++i) TakeField(b);
    EXPECT_EQ(TakeField(a), TakeField(b));
    SkipFields(a, 10);
    EXPECT_EQ(TakeField(a), "");
}

// SplitFields gives what TakeField gives, field by field, on lines of every shape: fewer and
// more fields than a message has, blanks and control characters, commas at block edges, lines
// beyond the 255-character limit; whole, scanned in two steps, or told where the commas are.
TEST(FieldReader, SplitFieldsAgreesWithTakeField) {
    std::mt19937 rng(11);
    const std::string alphabet = ",,,,,  \t\r0123456789.-ABCxyz";
    std::vector<std::string> lines = {"",
                                      "MSG",
                                      "MSG,",
                                      "MSG,,",
                                      "MSG,1",
                                      "ID,5,6,7",
                                      "MSG," + std::string(300, ','),
                                      "MSG," + std::string(300, 'x')};
    for (int n = 0; n < 3000; ++n) {
        std::string line = "MSG,";
        const std::size_t length = rng() % 320;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[rng() % alphabet.size()];
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        for (const std::size_t prefix : {std::size_t{3}, std::size_t{4}}) {
            const auto expected = AllFields(line, prefix, SplitFields::kMaxSplitFields);
            const SplitFields whole(line, prefix);
            SplitFields stepwise(line, prefix, 4);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(stepwise[i], expected[static_cast<std::size_t>(i)]) << line;
            }
            stepwise.ScanRest();
            // Told where the commas are, as a writer of the line knows: every comma after the
            // prefix, those beyond the 255 characters included.
            std::vector<const char*> commas;
            for (std::size_t i = prefix; i < line.size(); ++i) {
                if (line[i] == ',') commas.push_back(line.data() + i);
            }
            SplitFields told(line, prefix, commas.data(), static_cast<int>(commas.size()));
            told.ScanRest();
            for (int i = 0; i < SplitFields::kMaxSplitFields; ++i) {
                EXPECT_EQ(whole[i], expected[static_cast<std::size_t>(i)])
                    << "field " << i << " of " << line;
                EXPECT_EQ(stepwise[i], expected[static_cast<std::size_t>(i)])
                    << "field " << i << " of " << line;
                EXPECT_EQ(told[i], expected[static_cast<std::size_t>(i)])
                    << "field " << i << " of " << line;
            }
        }
    }
}

struct NumberCase {
    const char* text;
    char separator;
    std::optional<double> expected;
};

TEST(FieldReader, DecimalGrammar) {
    const NumberCase cases[] = {
        {"53.97", '.', 53.97},
        {"53.97", ',', 53.97},
        {"1,5", ',', 1.5},
        {"1,5", '.', std::nullopt},
        {"1.5,3", ',', std::nullopt},  // two decimal marks
        {"", '.', std::nullopt},
        {"   ", '.', std::nullopt},
        {"12a", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"-180", '.', -180},
        {"1e3", '.', 1000},
        {"1E+3", '.', 1000},
        {"25e-1", '.', 2.5},
        {"1e", '.', std::nullopt},
        {"1e+", '.', std::nullopt},
        {"e3", '.', std::nullopt},
        {"  3.00  ", '.', 3},
        {"+4", '.', 4},
        {"-0.5", '.', -0.5},
        {".5", '.', 0.5},
        {"5.", '.', 5},
        {",5", ',', 0.5},
        {".", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {"+-1", '.', std::nullopt},
        {"inf", '.', std::nullopt},
        {"nan", '.', std::nullopt},
        {"INF", '.', std::nullopt},
        {"0x10", '.', std::nullopt},
        {"1,000", '.', std::nullopt},
        {"1 000", '.', std::nullopt},
        {"\t5", '.', std::nullopt},
        {"1e400", '.', std::nullopt},  // beyond the range of a double
        {"-1e400", '.', std::nullopt},
        {"1e-400", '.', 0},  // too small: zero, not a failure
        {"0.000e999999", '.', 0},
        {"51.4706", '.', 51.4706},
        {"-0.4619", '.', -0.4619},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanDecimal(c.text, c.separator), c.expected)
            << "'" << c.text << "' with separator '" << c.separator << "'";
    }
}

TEST(FieldReader, DecimalsAgreeWithCorrectRounding) {
    // Every short decimal the feed writes (coordinates, altitudes) must read exactly as the
    // correctly rounded value, whichever path the reader takes.
    char text[64];
    for (int i = -200000; i <= 200000; i += 7) {
        for (const int decimals : {0, 1, 3, 5}) {
            std::snprintf(text, sizeof text, "%.*f", decimals, i * 0.00091);
            EXPECT_EQ(ScanDecimal(text, '.'), std::strtod(text, nullptr)) << text;
        }
    }
}

TEST(FieldReader, FilterRangeFromChoice) {
    EXPECT_EQ(FilterRangeFromChoice("NEVER", '.'), 999.0);
    EXPECT_EQ(FilterRangeFromChoice("450", ','), 450.0);
    EXPECT_EQ(FilterRangeFromChoice("never", '.'), std::nullopt);
}

}  // namespace
}  // namespace drevanto
