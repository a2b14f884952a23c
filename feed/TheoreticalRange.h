#pragma once
// The theoretical range: rings of the terrain-limited range around the site.

namespace drevanto {}  // namespace drevanto
