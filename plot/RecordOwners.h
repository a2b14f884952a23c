// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who set each entry of the range plot: per band and degree, the aircraft's Mode-S ident and
// the time the entry was entered, with the distance it was entered with. An owner counts only
// while the plot's entry still holds that very distance (a cleared, cleaned-up or loaded entry
// has no owner). Kept in a side file beside the plot file, which stays as it is.
//
// Not thread-safe: every reader and writer holds the flight table's lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RangePlot.h"

namespace drevanto {

inline constexpr const char* kRecordOwnersFileName = "rangeowners.dat";

struct RecordOwner {
    std::string hex;  // "" for a position without ident
    std::int64_t unixTime = 0;
};

class RecordOwners {
  public:
    // Remembers the entry (band 0..3, degree 0..359) as set by `ident` at `unixTime` with
    // `distanceNm`. An ident longer than 15 characters keeps its first 15.
    void Set(int band, int degree, std::string_view ident, std::int64_t unixTime,
             double distanceNm);
    // The owner of the plot's entry, when the entry holds the distance it was set with.
    std::optional<RecordOwner> Of(const RangePlot& plot, int band, int degree) const;
    void Clear();

    // "DRVOWNR1", a little-endian 32-bit version (1), then one record per band: the band
    // (uint8), 360 entries of ident length (uint8), ident (15 bytes, zero padded), time (int64)
    // and distance (double), and a CRC-32 of the record's bytes before it.
    std::string Serialize() const;
    // Loads the bands whose records are sound; returns how many (0 for a foreign file).
    int Load(std::string_view bytes);

  private:
    struct Slot {
        std::array<char, 15> ident{};
        std::uint8_t length = 0;
        std::int64_t unixTime = 0;
        double distanceNm = 0.0;  // 0: no owner
    };
    std::array<std::array<Slot, kDegrees>, kBands> slots_{};
};

}  // namespace drevanto
