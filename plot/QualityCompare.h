// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Before and after: the operator's notes of changes to the receiver (changes.txt in the data
// folder, read and never written) and the comparison of two periods' reliable ranges per band
// and sector. docs/QUALITY.md gives the verdict rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QualityCells.h"
#include "Result.h"

namespace drevanto {

// One noted change: "YYYY-MM-DD[ HH:MM] text" (UTC).
struct QualityChange {
    std::int64_t unixTime = 0;
    std::string when;  // as written: the day, with the time when given
    std::string text;
};
struct ChangesText {
    std::vector<QualityChange> changes;   // in the file's order
    std::vector<std::string> unreadable;  // the lines that are none (blank lines are skipped)
};
ChangesText ReadChanges(std::string_view text);

// A period of UTC days, both included.
struct DayPeriod {
    std::int64_t from = 0;
    std::int64_t to = 0;
};
// "YYYY-MM-DD..YYYY-MM-DD"; the reason for another text or a period that ends before it starts.
Result<DayPeriod> ParseDayPeriod(std::string_view text);
// The periods compared by default: the 14 days before the day of the latest change and the 14
// days from it (the day of the change counts as after); without a change, the 14 days before
// the last 14 days (ending with `today`) and those.
std::pair<DayPeriod, DayPeriod> DefaultComparison(const std::vector<QualityChange>& changes,
                                                  std::int64_t today);

// A difference counts only beyond max(kSameWithinNm, 2 x sqrt(ea^2 + eb^2)) where ea and eb are
// the two reliable ranges' standard errors.
inline constexpr double kSameWithinNm = 5.0;

struct SectorComparison {
    std::optional<double> aNm;
    std::optional<double> bNm;
    std::optional<double> diffNm;  // bNm - aNm
    std::string_view verdict;      // "better", "worse", "same", "too little traffic"
    std::optional<double> aFarthestNm;
    std::optional<double> bFarthestNm;
};
using QualityComparison = std::array<SectorComparison, kQualityBandSectors>;
QualityComparison CompareQuality(const QualityAnalysis& a, const QualityAnalysis& b);
// One line per band in words: "band 3: 28 NM farther in 0-90 degrees, no change elsewhere".
std::vector<std::string> ComparisonSummary(const QualityComparison& comparison);

}  // namespace drevanto
