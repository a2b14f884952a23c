#pragma once
// Map exports of the range plot: GeoJSON and KML.

namespace drevanto {}  // namespace drevanto
