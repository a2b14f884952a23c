// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of drevanto-replay, read without starting the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReplayOptions.h"

namespace drevanto {
namespace {

// What the command line asks for; nothing when it is refused.
std::optional<CommandAction> ActionOf(const ReplayArguments& a) {
    if (!a) return std::nullopt;
    return a.value->action;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

TEST(ReplayOptions, ValuesLandInTheirFields) {
    const ReplayArguments a = ParseReplayArguments({"--home",
                                                    "52.5,13.4",
                                                    "--data-dir",
                                                    "d",
                                                    "--outlines-dir",
                                                    "o",
                                                    "--filter",
                                                    "250",
                                                    "--log",
                                                    "--load",
                                                    "--chunk",
                                                    "7",
                                                    "--now",
                                                    "1700000000",
                                                    "--flights",
                                                    "f.txt",
                                                    "--kml",
                                                    "r.kml",
                                                    "--geojson",
                                                    "r.geojson",
                                                    "--outline-json",
                                                    "outline.json",
                                                    "--range-json",
                                                    "range.json",
                                                    "--reject-implausible",
                                                    "--window",
                                                    "24",
                                                    "--theoretical",
                                                    "upintheair.json",
                                                    "a.sbs",
                                                    "-",
                                                    "b.sbs.gz"});
    ASSERT_EQ(ActionOf(a), CommandAction::Run) << a.message;
    const ReplayOptions& o = a.value->options;
    EXPECT_EQ(o.home, "52.5,13.4");
    EXPECT_TRUE(o.homeGiven);
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.outlinesDir, "o");
    EXPECT_EQ(o.filter, "250");
    EXPECT_TRUE(o.log);
    EXPECT_TRUE(o.load);
    EXPECT_EQ(o.chunk, 7u);
    EXPECT_EQ(o.now, 1700000000);
    EXPECT_EQ(o.flightsFile, "f.txt");
    EXPECT_EQ(o.kmlFile, "r.kml");
    EXPECT_EQ(o.geoJsonFile, "r.geojson");
    EXPECT_EQ(o.outlineJsonFile, "outline.json");
    EXPECT_EQ(o.rangeJsonFile, "range.json");
    EXPECT_TRUE(o.rejectImplausible);
    EXPECT_EQ(o.windowHours, 24);
    EXPECT_EQ(o.theoreticalFile, "upintheair.json");
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.sbs", "-", "b.sbs.gz"}));
}

TEST(ReplayOptions, DefaultsWithoutTheOptions) {
    const ReplayArguments a = ParseReplayArguments({"--data-dir", "d", "a.sbs"});
    ASSERT_EQ(ActionOf(a), CommandAction::Run) << a.message;
    const ReplayOptions& o = a.value->options;
    EXPECT_FALSE(o.homeGiven);
    EXPECT_EQ(o.filter, "NEVER");
    EXPECT_EQ(o.chunk, 4096u);
    EXPECT_FALSE(o.now.has_value());
    EXPECT_FALSE(o.windowHours.has_value());
    EXPECT_FALSE(o.rejectImplausible);
    EXPECT_FALSE(o.log);
    EXPECT_FALSE(o.load);
    EXPECT_TRUE(o.kmlFile.empty() && o.geoJsonFile.empty() && o.outlineJsonFile.empty() &&
                o.rangeJsonFile.empty() && o.theoreticalFile.empty() && o.flightsFile.empty());
}

TEST(ReplayOptions, NumbersAtTheEdgesOfTheirRanges) {
    struct Case {
        std::vector<std::string> option;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{"--chunk", "1"}, true},
        {{"--chunk", "67108864"}, true},
        {{"--chunk", "67108865"}, false},
        {{"--chunk", "0"}, false},
        {{"--chunk", "+8"}, true},
        {{"--chunk", "0x10"}, false},
        {{"--chunk", " 8"}, false},
        {{"--chunk", ""}, false},
        {{"--now", "0"}, true},
        {{"--now", "253402300799"}, true},
        {{"--now", "253402300800"}, false},
        {{"--now", "-1"}, false},
        {{"--now", "1.5"}, false},
        {{"--window", "1"}, true},
        {{"--window", "168"}, true},
        {{"--window", "1000000"}, true},
        {{"--window", "1000001"}, false},
        {{"--window", "0"}, false},
        {{"--window", "-24"}, false},
        {{"--window", "24h"}, false},
        {{"--window", "9999999999999999999999"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.option;
        args.insert(args.end(), {"--data-dir", "d", "a.sbs"});
        SCOPED_TRACE(Joined(args));
        const ReplayArguments a = ParseReplayArguments(args);
        EXPECT_EQ(ActionOf(a) == CommandAction::Run, c.accepted) << a.message;
        if (!c.accepted) {
            EXPECT_EQ(ActionOf(a), std::nullopt);
            EXPECT_EQ(a.message.rfind(c.option[0], 0), 0u) << a.message;
        }
    }
}

TEST(ReplayOptions, RefusalsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"a.sbs"}, "--data-dir is required"},
        {{"--data-dir", "d"}, "no feed file given"},
        {{"--data-dir", "d", "--bogus", "a.sbs"}, "unknown option '--bogus'"},
        {{"--data-dir", "d", "-x", "a.sbs"}, "unknown option '-x'"},
        {{"--data-dir", "d", "--log=yes", "a.sbs"}, "--log takes no value"},
        {{"--data-dir", "d", "a.sbs", "--home"}, "--home needs LAT,LON"},
        {{"--data-dir", "d", "a.sbs", "--home", "91,0"},
         "--home: the latitude must be a number from -90 to 90, not '91'"},
        {{"--data-dir", "d", "a.sbs", "--home", "10,-181"},
         "--home: the longitude must be a number from -180 to 180, not '-181'"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--data-dir", "d", "a.sbs", "--window"}, "--window needs a number of hours"},
        {{"--data-dir", "d", "a.sbs", "--kml"}, "--kml needs a file"},
        {{"--data-dir", "d", "a.sbs", "--geojson"}, "--geojson needs a file"},
        {{"--data-dir", "d", "a.sbs", "--outline-json"}, "--outline-json needs a file"},
        {{"--data-dir", "d", "a.sbs", "--range-json"}, "--range-json needs a file"},
        {{"--data-dir", "d", "a.sbs", "--theoretical"}, "--theoretical needs a file"},
        {{"--data-dir", "d", "a.sbs", "--flights"}, "--flights needs a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ReplayArguments a = ParseReplayArguments(c.args);
        EXPECT_EQ(ActionOf(a), std::nullopt);
        EXPECT_EQ(a.message, c.message);
    }
}

// help2man reads "--help" for the usage, description and option list, and the first line of
// "--version" for the program name and version.
TEST(ReplayOptions, HelpAndVersionInTheFormHelp2manReads) {
    for (const char* arg : {"--help", "-h"}) {
        EXPECT_EQ(ActionOf(ParseReplayArguments({"--bogus-after", arg})), std::nullopt);
        EXPECT_EQ(ActionOf(ParseReplayArguments({arg, "--bogus-after"})), CommandAction::ShowHelp);
    }
    EXPECT_EQ(ActionOf(ParseReplayArguments({"--version"})), CommandAction::ShowVersion);

    const std::string help = ReplayHelpText();
    EXPECT_EQ(help.rfind("Usage: drevanto-replay ", 0), 0u);
    for (const char* option : {"--home LAT,LON",
                               "--data-dir DIR",
                               "--outlines-dir DIR",
                               "--filter CHOICE",
                               "--log",
                               "--load",
                               "--chunk BYTES",
                               "--now UNIXTIME",
                               "--flights FILE",
                               "--kml FILE",
                               "--geojson FILE",
                               "--outline-json FILE",
                               "--range-json FILE",
                               "--reject-implausible",
                               "--window HOURS",
                               "--theoretical FILE",
                               "--feed-format FORMAT",
                               "--start TIME",
                               "--positions-csv FILE",
                               "--max-range NM",
                               "--fix-errors",
                               "--include-mlat",
                               "--include-tisb",
                               "--help",
                               "--version"}) {
        // Each option starts a line of the option list, indented by two blanks.
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }

    const std::string version = ReplayVersionText();
    EXPECT_EQ(version.rfind("drevanto-replay (Drevanto) ", 0), 0u) << version;
    EXPECT_EQ(version.find('\n'), version.size() - 1);
    const std::string number = version.substr(27, version.size() - 28);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
}

}  // namespace
}  // namespace drevanto
