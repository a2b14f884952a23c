// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of the range and data paths: a snapshot of what the path needs, taken under the
// flight table's lock, turned into its document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "RangeSnapshot.h"
#include "WebRoutes.h"

namespace drevanto {

// What a range or data path answers from: the sources, the query and the time of the request.
struct RouteRequest {
    const WebSources& sources;
    const RangeQuery& query;
    const std::vector<std::string>& params;
    const Clock& clock;
    std::int64_t nowUnix;
    std::uint64_t requestsServed;

    // The chosen window's snapshot with the parts asked for.
    RangeSnapshot Snapshot(RangeSnapshotParts parts = {}) const {
        return TakeRangeSnapshot(sources, query.window, nowUnix, parts);
    }
    StationStatus::Values Status() const {
        return sources.status != nullptr ? sources.status->Get() : StationStatus::Values{};
    }
};

// One range or data path, one row each: the path (matched exactly, without the query), its
// route, its answer (the heatmap document and the map page come as their head and pieces,
// WebAnswer::pieces), whether it reads the range query (a bad band, range, window or days is
// then refused with 400; the paths that do not read it take any query) and the window it shows
// when the query names none.
struct RangeRoute {
    std::string_view path;
    WebRoute route;
    WebAnswer (*answer)(const RouteRequest& request);
    bool readsRangeQuery;
    RangeWindowChoice defaultWindow;
};

// Every range and data path.
std::span<const RangeRoute> RangeRoutes();

// The row of `route`; nullptr for the flight list, the map library and the documents' folder's
// unknown paths.
const RangeRoute* RangeRouteOf(WebRoute route);

}  // namespace drevanto
