// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of the range and data paths: a snapshot of what the path needs, taken under the
// flight table's lock, turned into its document.

#include <cstdint>
#include <optional>
#include <string>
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

// The answer of a range or data path; nothing for the flight list and the map library. The
// heatmap document and the map page come as their head and pieces (WebAnswer::pieces).
std::optional<WebAnswer> RangeRouteAnswer(WebRoute route, const RouteRequest& request);

}  // namespace drevanto
