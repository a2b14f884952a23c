// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line rule every program follows: how options, values and operands are told
// apart, and which numbers are taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace drevanto {
namespace {

// Each argument as the parser sees it: "name=value" for an option given a value, "name" for
// one without, "<operand>" for an operand. The options taking a value are --port and --home.
std::vector<std::string> Read(const std::vector<std::string>& args) {
    std::vector<std::string> seen;
    CommandLine line(args);
    while (line.Next()) {
        if (!line.IsOption()) {
            seen.push_back("<" + line.Operand() + ">");
        } else if (line.Is("--port") || line.Is("--home")) {
            const std::optional<std::string> value = line.Value();
            seen.push_back(line.Name() + (value ? "=" + *value : " (no value)"));
        } else {
            seen.push_back(line.Name() + (line.HasInlineValue() ? " (with a value)" : ""));
        }
    }
    return seen;
}

TEST(CommandLine, OptionsValuesAndOperands) {
    using Args = std::vector<std::string>;
    const std::vector<std::pair<Args, Args>> Tests = {
        {{"--port", "30003", "a.sbs"}, {"--port=30003", "<a.sbs>"}},
        {{"--port=30003", "a.sbs"}, {"--port=30003", "<a.sbs>"}},
        {{"--port="}, {"--port="}},                         // an empty value is a value
        {{"--home", "-33.9,18.4"}, {"--home=-33.9,18.4"}},  // the next argument, whatever it is
        {{"--home=a=b"}, {"--home=a=b"}},                   // the first '=' ends the name
        {{"--port"}, {"--port (no value)"}},
        {{"--log=1", "--log"}, {"--log (with a value)", "--log"}},
        {{"-h", "--help"}, {"--help", "--help"}},
        {{"--", "--port", "-"}, {"<--port>", "<->"}},  // "--" ends the options
        {{"-", "a", "--", "--"}, {"<->", "<a>", "<-->"}},
        {{"-x=1"}, {"-x=1"}},  // only "--name" has "=value"
        {{}, {}},
    };
    for (auto const& [input, expected] : Tests) {
        std::string shown;
        for (const std::string& a : input) shown += "'" + a + "' ";
        EXPECT_EQ(Read(input), expected) << shown;
    }
}

TEST(CommandLine, WholeNumbersAreDecimalDigitsWithAnOptionalSign) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> Tests = {
        {"30003", 30003},
        {"+8", 8},
        {"-1", std::nullopt},
        {"0", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"0x7530", std::nullopt},
        {"$7530", std::nullopt},
        {" 8", std::nullopt},
        {"8 ", std::nullopt},
        {"1e3", std::nullopt},
        {"80.5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (auto const& [input, expected] : Tests) {
        EXPECT_EQ(WholeNumberArgument(input, 0, 65535), expected) << "'" << input << "'";
    }
}

TEST(CommandLine, DecimalNumbersHaveAPointAndLieInTheirRange) {
    const std::vector<std::pair<std::string, std::optional<double>>> Tests = {
        {"2.5", 2.5},          {"1e3", 1000},
        {"-90", -90},          {"1000.5", std::nullopt},
        {"2,5", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"1e999", std::nullopt},
        {"", std::nullopt},    {"x", std::nullopt},
    };
    for (auto const& [input, expected] : Tests) {
        EXPECT_EQ(DecimalArgument(input, -90, 1000), expected) << "'" << input << "'";
    }
}

}  // namespace
}  // namespace drevanto
