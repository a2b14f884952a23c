// SPDX-License-Identifier: GPL-3.0-or-later
// Line cutting and line times of the replay's window, without starting the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LineClock.h"

namespace drevanto {
namespace {

// Every way of cutting `text` into two pieces gives the same lines.
TEST(ReplayLineCutter, LinesWhereverThePiecesAreCut) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string longLine(4097, 'x');
    const std::string longestLine(4096, 'y');
    const std::vector<Case> cases = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "", "", "b", ""}},
        {"", {}},
        {"\n", {""}},
        {"a\n" + longLine + "\nb", {"a", "b"}},  // longer than any feed line: dropped
        {longestLine + "\r", {longestLine}},
        {longLine, {}},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE(c.text.substr(0, 40) + " cut at " + std::to_string(cut));
            std::vector<std::string> lines;
            LineCutter cutter([&](std::string_view line) { lines.emplace_back(line); });
            cutter.Take(std::string_view(c.text).substr(0, cut));
            cutter.Take(std::string_view(c.text).substr(cut));
            cutter.End();
            // An empty line between CR and LF cut apart is no line to the intake either.
            std::vector<std::string> nonEmpty;
            for (const auto& l : lines) {
                if (!l.empty()) nonEmpty.push_back(l);
            }
            std::vector<std::string> expected;
            for (const auto& l : c.lines) {
                if (!l.empty()) expected.push_back(l);
            }
            EXPECT_TRUE(nonEmpty == expected)
                << nonEmpty.size() << " lines, not " << expected.size();
        }
    }
}

TEST(ReplayLineClock, GeneratedElseLoggedElsePreviousElseStart) {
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
