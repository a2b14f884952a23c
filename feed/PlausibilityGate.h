#pragma once
// The plausibility gate: positions that no aircraft could have flown to are kept out of the range.

namespace drevanto {}  // namespace drevanto
