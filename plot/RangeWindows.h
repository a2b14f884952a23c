#pragma once
// Rolling windows of the range plot: the last 24 hours and the last 7 days in hourly buckets.

namespace drevanto {}  // namespace drevanto
