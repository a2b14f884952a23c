// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plausibility gate: positions that no aircraft could have flown to are kept out of the range.
//
// A position counts only when the same aircraft's previous position is at most 120 s away in
// time and the distance between the two is at most 2 NM + 1000 kt x |t - t_prev|. Every judged
// position becomes the aircraft's new reference, whatever the verdict: a wrong position costs at
// most the next good one and never sticks, and an aircraft seen again after a gap starts afresh.
//
// One more test catches a run of wrong positions that agree with each other (a repeated or
// steadily shifted bad position): when the previous position was itself too far from its own
// predecessor, the new one must also be within reach of the aircraft's last accepted position,
// if that is at most 120 s away. A single wrong position still costs only the next good one,
// since the good one after it agrees with the last accepted position.
//
// One reference per flight table slot, in fixed memory. Not thread-safe: the feed engine judges
// on the thread that writes the flight table.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "FlightTable.h"

namespace drevanto {

inline constexpr double kGateMaxGapSeconds = 120.0;
inline constexpr double kGateSlackNm = 2.0;
inline constexpr double kGateMaxSpeedKnots = 1000.0;

// The feed's generated or logged date "yyyy/mm/dd" and time "hh:mm:ss" or "hh:mm:ss.fff" (any
// number of fraction digits), read as UTC, in seconds since 1970. Blanks around either field are
// allowed. Nothing for an empty or unreadable field, a date or time that does not exist, a year
// before 1970 or a second 60.
std::optional<double> LineTimeSeconds(std::string_view date, std::string_view time);

enum class GateVerdict {
    Accepted,           // close enough in time and distance to the aircraft's previous position
    NoRecentReference,  // the aircraft's first position, or its previous one is over 120 s away
    TooFar,             // farther from the previous position than the aircraft could have flown
};

// The numbers behind a verdict, for the ignored-message log.
struct GateDetail {
    double secondsSincePrevious = 0.0;  // t - t_prev; 0 without a reference
    double distanceNm = 0.0;            // from the previous position; 0 without a reference
    double limitNm = 0.0;               // 2 NM + 1000 kt x |t - t_prev|
    // TooFar against the last accepted position (the previous one was too far itself); the
    // numbers above are then those against the last accepted position.
    bool againstLastAccepted = false;
};

class PlausibilityGate {
  public:
    // Judges the position (latitude, longitude in degrees) at time `t` (seconds) of the aircraft
    // in `slot` against that slot's reference, then makes it the reference. A slot outside the
    // table keeps nothing and gives NoRecentReference. `detail`, when given, receives the
    // numbers.
    GateVerdict Judge(int slot, double t, double latitude, double longitude,
                      GateDetail* detail = nullptr);

    // The slot now holds another aircraft (or none): its reference is dropped.
    void Forget(int slot);
    void Clear();

  private:
    struct Fix {
        double t = 0.0;
        double latitude = 0.0;
        double longitude = 0.0;
        bool set = false;
    };
    struct Reference {
        Fix previous;                 // the last judged position
        bool previousTooFar = false;  // its verdict was TooFar
        Fix accepted;                 // the last accepted position
    };
    std::array<Reference, FlightTable::kSlots> references_{};
};

// A short reason for the log of ignored messages, such as "implausible: 812.4 NM from the
// previous position 10.0 s away (at most 4.8 NM)", with a point as decimal mark whatever the
// locale. Empty for an accepted position.
std::string GateReasonText(GateVerdict verdict, const GateDetail& detail);

}  // namespace drevanto
