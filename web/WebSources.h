// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web service reads from the running station.
//
// Locking: the flight table, the range plot store, the rolling windows and the theoretical range
// are read only while holding the station's lock (table.Lock()); every writer of them holds that
// same lock while it changes them. The status has its own lock.

#include <string>

#include "FlightTable.h"
#include "RangePlot.h"
#include "StationStatus.h"

namespace drevanto {

class RangeWindows;
class CoverageHeatmap;
class RecordOwners;
class DailyHistory;
struct TheoreticalRange;
struct QualityStore;

// Everything but the table may be missing: the answers then use an empty plot, no windows
// (the plot since its last clear serves every window), no theoretical rings, no heatmap cells,
// no record owners, no daily history, and a status of default values.
struct WebSources {
    const FlightTable& table;
    const RangePlotStore* plot = nullptr;
    const StationStatus* status = nullptr;
    const RangeWindows* windows = nullptr;
    const TheoreticalRange* theoretical = nullptr;
    const CoverageHeatmap* heatmap = nullptr;
    const RecordOwners* owners = nullptr;
    const DailyHistory* days = nullptr;
    // The reception quality per day; missing: every period is empty.
    const QualityStore* quality = nullptr;
    // The base map's tile URL template for /map; empty: OpenStreetMap's standard tiles.
    std::string tilesUrl{};
};

}  // namespace drevanto
