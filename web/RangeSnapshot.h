// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A copy of the range data one answer needs, taken under the flight table's lock so that it is
// one consistent state; the answer is formatted from the copy after the lock is released. The
// exception is a rolling window's heatmap: its blocks are summed one per hold of the lock (each
// a moment), so a position entered meanwhile may count in a later block and not an earlier one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "RangeDocuments.h"
#include "WebSources.h"

namespace drevanto {

struct RangeSnapshotParts {
    bool history = false;      // the range over the last 168 hours
    bool theoretical = false;  // the theoretical rings
    bool owners = false;       // who set each entry
    bool heatmap = false;      // the heatmap cells of the window
    int days = 0;              // the daily history of this many days (0: none)
};

struct RangeSnapshot {
    RangePlot plot{};  // the plot of the chosen window
    MaxDistanceRecord max{};
    std::string maxModeS;
    std::string window = "all";     // the window served: "all" where no windows are kept
    bool windowsAvailable = false;  // the station keeps the rolling windows
    std::vector<HistoryHour> history;
    std::vector<RangeRing> rings;
    std::vector<TheoreticalShareRow> shares;
    // Per band 0..3 and degree, who set the entry served (empty hex and time 0 where unknown;
    // `ownerKnown` tells them apart from a position without ident).
    std::vector<RangeOwner> owners;
    std::vector<HeatKeyCount> heatCells;  // compact: a week's cells take 0.7 MB
    std::vector<HistoryDay> days;
};

class RecordOwners;

// Who set each entry of `plot` (kBands x kDegrees, band-major), idents in lower case.
std::vector<RangeOwner> RangeOwnersOf(const RecordOwners& owners, const RangePlot& plot);

// The quality cells of UTC days `fromDay` to `toDay` (both included): the file's days and the
// unsaved ones (an empty table without a quality store).
// `signal` false: without the signal (the comparison and the metrics do not use it).
QualityTable GatherQuality(const WebSources& sources, std::int64_t fromDay, std::int64_t toDay,
                           bool signal = true);
// `window` is "all", "24h" or "7d"; the rolling windows end with the hour of nowUnix.
RangeSnapshot TakeRangeSnapshot(const WebSources& sources, std::string_view window,
                                std::int64_t nowUnix, RangeSnapshotParts parts);

}  // namespace drevanto
