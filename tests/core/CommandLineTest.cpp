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

// A small program's option table: a value option, a flag and the reading they fill.
struct Reading {
    std::string port;
    bool loop = false;
};

const OptionRow<Reading> kRows[] = {
    {"--port", "N", "listen on port N",
     [](const std::string& v, Reading& r) -> std::optional<std::string> {
         if (v == "bad") return "--port wants a number";
         r.port = v;
         return std::nullopt;
     }},
    {"--loop", nullptr, "start over",
     [](const std::string&, Reading& r) -> std::optional<std::string> {
         r.loop = true;
         return std::nullopt;
     }},
};

TEST(CommandLine, AnOptionTableTakesItsOptionsAndRefusesTheRestByName) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> refusal;
        std::string port;
        bool loop;
    };
    const std::vector<Case> cases = {
        {{"--port", "80", "--loop"}, std::nullopt, "80", true},
        {{"--port=81"}, std::nullopt, "81", false},
        {{"--port"}, "--port needs N", "", false},
        {{"--port", "bad"}, "--port wants a number", "", false},
        {{"--loop=yes"}, "--loop takes no value", "", false},
        {{"--lop"}, "unknown option '--lop'", "", false},
    };
    for (const Case& c : cases) {
        Reading reading;
        std::optional<std::string> refusal;
        CommandLine line(c.args);
        while (!refusal && line.Next()) refusal = TakeOption(line, kRows, reading);
        EXPECT_EQ(refusal, c.refusal) << c.args[0];
        if (!c.refusal) {
            EXPECT_EQ(reading.port, c.port) << c.args[0];
            EXPECT_EQ(reading.loop, c.loop) << c.args[0];
        }
    }
}

TEST(CommandLine, OptionHelpPutsTheMeaningInColumn25) {
    EXPECT_EQ(OptionsHelp(kRows),
              "  --port N              listen on port N\n"
              "  --loop                start over\n");
    // A name too long for the column gets a line of its own; every line of the meaning is
    // indented alike.
    EXPECT_EQ(OptionHelp("--reception", "R[,FROM-TO:+D]...", "one\ntwo"),
              "  --reception R[,FROM-TO:+D]...\n"
              "                        one\n"
              "                        two\n");
    EXPECT_EQ(OptionHelp("--drop-every", "SECONDS", "close"), "  --drop-every SECONDS  close\n");
}

}  // namespace
}  // namespace drevanto
