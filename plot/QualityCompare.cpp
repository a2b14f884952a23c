// SPDX-License-Identifier: GPL-3.0-or-later
#include "QualityCompare.h"

#include <cmath>

namespace drevanto {

namespace {

constexpr std::int64_t kCompareDays = 14;

bool Digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

ChangesText ReadChanges(std::string_view text) {
    ChangesText out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const std::optional<std::int64_t> day = ParseUtcDay(line.substr(0, 10));
        QualityChange change;
        std::string_view rest = line.size() > 10 ? line.substr(10) : std::string_view();
        bool good = day.has_value() && !rest.empty() && (rest[0] == ' ' || rest[0] == '\t');
        if (good) {
            change.unixTime = *day * 86400;
            change.when = std::string(line.substr(0, 10));
            rest.remove_prefix(1);
            // An optional time of day.
            if (rest.size() >= 5 && rest[2] == ':' && Digits(rest.substr(0, 2)) &&
                Digits(rest.substr(3, 2)) && (rest.size() == 5 || rest[5] == ' ')) {
                const int hours = (rest[0] - '0') * 10 + (rest[1] - '0');
                const int minutes = (rest[3] - '0') * 10 + (rest[4] - '0');
                good = hours < 24 && minutes < 60;
                change.unixTime += hours * 3600 + minutes * 60;
                change.when += ' ';
                change.when += rest.substr(0, 5);
                rest.remove_prefix(rest.size() == 5 ? 5 : 6);
            }
            const std::size_t first = rest.find_first_not_of(" \t");
            good = good && first != std::string_view::npos;
            if (good) change.text = std::string(rest.substr(first));
        }
        if (good) {
            out.changes.push_back(std::move(change));
        } else {
            out.unreadable.emplace_back(line);
        }
    }
    return out;
}

Result<DayPeriod> ParseDayPeriod(std::string_view text) {
    const std::size_t dots = text.find("..");
    const std::optional<std::int64_t> from =
        dots == std::string_view::npos ? std::nullopt : ParseUtcDay(text.substr(0, dots));
    const std::optional<std::int64_t> to =
        dots == std::string_view::npos ? std::nullopt : ParseUtcDay(text.substr(dots + 2));
    if (!from || !to) {
        return Result<DayPeriod>::Failed("Bad period \"" + std::string(text) +
                                         "\": use YYYY-MM-DD..YYYY-MM-DD (UTC days, both "
                                         "included).");
    }
    if (*from > *to) {
        return Result<DayPeriod>::Failed("Bad period \"" + std::string(text) +
                                         "\": it ends before it starts.");
    }
    return Result<DayPeriod>::Ok(DayPeriod{*from, *to});
}

std::pair<DayPeriod, DayPeriod> DefaultComparison(const std::vector<QualityChange>& changes,
                                                  std::int64_t today) {
    std::optional<std::int64_t> latest;
    for (const QualityChange& c : changes) {
        if (!latest || c.unixTime > *latest) latest = c.unixTime;
    }
    if (!latest) {
        return {DayPeriod{today - 2 * kCompareDays + 1, today - kCompareDays},
                DayPeriod{today - kCompareDays + 1, today}};
    }
    const std::int64_t day = UtcDayOf(*latest);
    return {DayPeriod{day - kCompareDays, day - 1}, DayPeriod{day, day + kCompareDays - 1}};
}

QualityComparison CompareQuality(const QualityAnalysis& a, const QualityAnalysis& b) {
    QualityComparison out{};
    for (std::size_t i = 0; i < kQualityBandSectors; ++i) {
        const SectorQuality& sa = a.sectors[i];
        const SectorQuality& sb = b.sectors[i];
        SectorComparison& c = out[i];
        c.aNm = sa.reliableNm;
        c.bNm = sb.reliableNm;
        c.aFarthestNm = sa.farthestNm;
        c.bFarthestNm = sb.farthestNm;
        if (!c.aNm || !c.bNm) {
            c.verdict = "too little traffic";
            continue;
        }
        c.diffNm = *c.bNm - *c.aNm;
        const double limit =
            std::max(kSameWithinNm, 2.0 * std::hypot(sa.reliableErrorNm, sb.reliableErrorNm));
        c.verdict = *c.diffNm > limit ? "better" : (*c.diffNm < -limit ? "worse" : "same");
    }
    return out;
}

std::vector<std::string> ComparisonSummary(const QualityComparison& comparison) {
    std::vector<std::string> lines;
    for (int band = 0; band < kQualityBands; ++band) {
        const auto cell = [&](int sector) -> const SectorComparison& {
            return comparison[static_cast<std::size_t>(
                band * kQualitySectors + (sector + kQualitySectors) % kQualitySectors)];
        };
        // For the words, a sector with too little traffic between two of one verdict takes
        // theirs (its difference counts in no mean).
        std::array<SectorComparison, kQualitySectors> filled;
        for (int s = 0; s < kQualitySectors; ++s) {
            filled[static_cast<std::size_t>(s)] = cell(s);
            if (cell(s).verdict != "too little traffic") continue;
            int left = s - 1;
            int right = s + 1;
            while (left > s - kQualitySectors && cell(left).verdict == "too little traffic") --left;
            while (right < s + kQualitySectors && cell(right).verdict == "too little traffic")
                ++right;
            if (cell(left).verdict != "too little traffic" &&
                cell(left).verdict == cell(right).verdict)
                filled[static_cast<std::size_t>(s)].verdict = cell(left).verdict;
        }
        const auto at = [&](int sector) -> const SectorComparison& {
            return filled[static_cast<std::size_t>((sector + kQualitySectors) % kQualitySectors)];
        };
        int tooLittle = 0;
        int changed = 0;
        for (int s = 0; s < kQualitySectors; ++s) {
            if (cell(s).verdict == "too little traffic") ++tooLittle;
            if (at(s).verdict == "better" || at(s).verdict == "worse") ++changed;
        }
        std::string line = "band " + std::to_string(band) + ": ";
        if (tooLittle == kQualitySectors) {
            lines.push_back(line + "too little traffic");
            continue;
        }
        // Runs of neighbouring sectors with the same verdict, starting after a sector of
        // another verdict so that a run across north stays one.
        int start = 0;
        while (changed > 0 && changed < kQualitySectors &&
               at(start - 1).verdict == at(start).verdict)
            ++start;
        std::vector<std::string> parts;
        for (int s = start; s < start + kQualitySectors;) {
            const std::string_view verdict = at(s).verdict;
            int end = s;
            double sum = 0.0;
            int counted = 0;
            while (end < start + kQualitySectors && at(end).verdict == verdict) {
                if (at(end).diffNm) {
                    sum += *at(end).diffNm;
                    ++counted;
                }
                ++end;
            }
            if ((verdict == "better" || verdict == "worse") && counted > 0) {
                const double mean = std::fabs(sum / counted);
                const int fromDeg = (s % kQualitySectors) * 10;
                const int toDeg = ((end - 1) % kQualitySectors) * 10 + 10;
                parts.push_back(std::to_string(static_cast<int>(std::lround(mean))) + " NM " +
                                (verdict == "better" ? "farther" : "shorter") + " in " +
                                std::to_string(fromDeg) + "-" + std::to_string(toDeg) + " degrees");
            }
            s = end;
        }
        if (parts.empty()) {
            line += "no change";
        } else {
            for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? ", " : "") + parts[i];
            line += ", no change elsewhere";
        }
        if (tooLittle > 0)
            line += " (too little traffic in " + std::to_string(tooLittle) + " of 36 sectors)";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace drevanto
