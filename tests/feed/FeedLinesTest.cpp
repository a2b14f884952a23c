// SPDX-License-Identifier: GPL-3.0-or-later
// The feed's line rules: cutting lines from pieces, counting line ends, kinds and line times.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeedLines.h"

namespace drevanto {
namespace {

// Collects what a splitter hands over; an overlong line shows as "<overlong>".
struct Collected {
    std::vector<std::string> lines;
    void Line(std::string_view line) { lines.emplace_back(line); }
    void Overlong() { lines.emplace_back("<overlong>"); }
};

std::vector<std::string> Split(const std::vector<std::string>& pieces, NulRule rule,
                               std::uint64_t* lineEnds = nullptr) {
    LineSplitter splitter(rule);
    Collected sink;
    for (const std::string& piece : pieces) splitter.Take(piece, sink);
    splitter.End(sink);
    if (lineEnds != nullptr) *lineEnds = splitter.LineEnds();
    return sink.lines;
}

// Every way of cutting `text` into two pieces gives the same lines and the same count of line
// ends, under either NUL rule (the texts hold no NUL).
TEST(LineSplitter, LinesAndLineEndsWhereverThePiecesAreCut) {
    struct Expected {
        std::vector<std::string> lines;
        std::uint64_t lineEnds;
    };
    const std::string longLine(4097, 'x');
    const std::string longestLine(4096, 'y');
    const std::vector<std::pair<std::string, Expected>> Tests = {
        {"a\r\nb\nc\rd", {{"a", "b", "c", "d"}, 3}},
        {"a\r\n\r\nb\r\n", {{"a", "", "b"}, 3}},  // CR LF ends one line, once
        {"", {{}, 0}},
        {"\n", {{""}, 1}},
        {"\n\n\r\n\r", {{"", "", "", ""}, 4}},
        {"a\r\r\n", {{"a", ""}, 2}},  // a lone CR, then CR LF
        {"no end", {{"no end"}, 0}},
        {"a\n" + longLine + "\nb", {{"a", "<overlong>", "b"}, 2}},  // longer than any feed line
        {longestLine + "\r", {{longestLine}, 1}},
        {longLine, {{"<overlong>"}, 0}},
    };
    for (auto const& [input, expected] : Tests) {
        for (const NulRule rule : {NulRule::EndsChunk, NulRule::Text}) {
            for (std::size_t cut = 0; cut <= input.size(); ++cut) {
                SCOPED_TRACE(input.substr(0, 40) + " cut at " + std::to_string(cut));
                std::uint64_t lineEnds = 0;
                const auto lines =
                    Split({input.substr(0, cut), input.substr(cut)}, rule, &lineEnds);
                EXPECT_TRUE(lines == expected.lines)
                    << lines.size() << " lines, not " << expected.lines.size();
                EXPECT_EQ(lineEnds, expected.lineEnds);
            }
        }
    }
}

// The live feed's chunk ends at its first NUL (its line ends are still counted); a recording
// read line by line keeps the NUL in its line.
TEST(LineSplitter, ANulEndsTheLiveChunkAndIsTextInARecording) {
    using namespace std::string_literals;
    const std::vector<std::string> pieces = {"ab"s, "c\0de\r\nfg\nhi"s, "jk\n"s};
    std::uint64_t lineEnds = 0;
    EXPECT_EQ(Split(pieces, NulRule::EndsChunk, &lineEnds),
              (std::vector<std::string>{"abc", "jk"}));
    EXPECT_EQ(lineEnds, 3u);
    EXPECT_EQ(Split(pieces, NulRule::Text, &lineEnds),
              (std::vector<std::string>{"abc\0de"s, "fg", "hijk"}));
    EXPECT_EQ(lineEnds, 3u);
}

// A break in the stream drops the carried tail, and a LF after it ends a line of its own.
TEST(LineSplitter, DropForgetsTheTailAndTheCr) {
    LineSplitter splitter;
    Collected sink;
    splitter.Take("first part", sink);
    splitter.Drop();
    splitter.Take("second\r", sink);
    splitter.Drop();
    splitter.Take("\nthird\n", sink);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"second", "", "third"}));
    EXPECT_EQ(splitter.LineEnds(), 3u);
}

TEST(LineKinds, TheExactFirstThreeCharacters) {
    const std::vector<std::pair<std::string, LineKind>> Tests = {
        {"MSG,3", LineKind::Msg}, {"AIR,,", LineKind::Air},   {"ID,,1", LineKind::Id},
        {"STA,,", LineKind::Sta}, {"msg,3", LineKind::Other}, {"IDX", LineKind::Other},
        {"MS", LineKind::Other},  {"", LineKind::Other},
    };
    for (auto const& [input, expected] : Tests) EXPECT_EQ(KindOf(input), expected) << input;
}

TEST(LineClock, GeneratedElseLoggedElsePreviousElseStart) {
    struct Step {
        std::string line;
        std::optional<double> time;
    };
    // 2024/03/09 17:45:00 is 1710006300.
    const std::vector<Step> steps = {
        {"MSG,3,1,1,400A01,1,,,,,,35000,,,51.0,0.1,,,0,0,0,0", 1000},  // none yet: the start
        {"MSG,3,1,1,400A01,1,2024/03/09,17:45:00.250,,,,35000", 1710006300.25},
        {"MSG,3,1,1,400A01,1,,,2024/03/09,17:46:00.000,,35000", 1710006360},  // logged
        {"MSG,3,1,1,400A01,1,2024/02/30,17:47:00.000,,,,35000", 1710006360},  // no such day
        {"AIR,,1,1,400A01,1,2024/03/09,17:40:00.000,,", 1710006000},          // any kind, earlier
        {"ID,,1,1,400A01,1,2024/03/09,17:50:00.000,,,CALL", 1710006600},
        {"STA,,1,1,400A01,1,,,,,RM", 1710006600},
        {"MSGX", std::nullopt},  // too short: never handed over
        {"XYZ,3,1,1,400A01,1,2024/03/09,18:00:00.000,,", std::nullopt},  // no kind
        {"MSG,3,1,1,400A01,1,,,,,,35000,,,51.0", 1710006600},
    };
    LineClock clock(1000);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        const std::optional<double> t = clock.Observe(s.line);
        ASSERT_EQ(t.has_value(), s.time.has_value());
        if (t) {
            EXPECT_EQ(static_cast<std::int64_t>(*t * 1000),
                      static_cast<std::int64_t>(*s.time * 1000));
        }
    }
    ASSERT_TRUE(clock.Latest().has_value());
    EXPECT_EQ(static_cast<std::int64_t>(*clock.Latest()), 1710006600);
}

}  // namespace
}  // namespace drevanto
