// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The flight table: 2000 fixed slots, one per aircraft, keyed by the Mode-S ident. The fields
// but the status are the feed's texts exactly as read (trimmed), never converted.
//
// Threads: only the station's event-loop thread (the one that runs the feed engine) writes. It
// holds the station's lock (StationLock, given at construction) while one message changes one
// slot; web workers copy slots under the same lock, so a listed slot is never seen half-changed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "SlotText.h"
#include "StationLock.h"

namespace drevanto {

// A slot's state: not yet marked (before the table's start-up, neither free nor in use), free,
// or what the feed last said of its aircraft: the status of its last "STA" line (added, OK,
// position lost, signal lost); any other message marks it OK.
enum class SlotStatus : unsigned char { NotMarked, Free, Added, Ok, PositionLost, SignalLost };

// The text a slot's status is written out as: "0" free, "1" added, "2" OK, "3" position lost,
// "4" signal lost; nothing for a slot not yet marked.
inline std::string_view StatusText(SlotStatus status) {
    constexpr std::string_view kTexts[] = {"", "0", "1", "2", "3", "4"};
    return kTexts[static_cast<int>(status)];
}

// Laid out by how often a message writes a field: every message writes the flags, the status,
// its count, its signal (from a Beast stream) and lastSeen (the first two cache lines of a
// slot), positions, altitudes and speeds the next ones; the squawk, callsign and key last.
// Each text is a SlotText of 16 bytes, so a slot is five cache lines.
struct alignas(64) TFlight {
    SlotText alert;
    SlotText emergency;
    SlotText spi;
    SlotText onGround;
    SlotText lastSeen;  // currentTimeText when last set
    SlotStatus status = SlotStatus::NotMarked;
    // The signal of the aircraft's last eight messages from a Beast stream, dBFS (SBS-1 text
    // has none): `signalCount` of them are set, the next goes to `signalNext`.
    std::uint8_t signalCount = 0;
    std::uint8_t signalNext = 0;
    // Beside the feed's texts (never shown in the flight lists): the lines that set lastSeen
    // since the slot was taken, and (below) currentTimeText when a line last gave a position.
    std::int64_t messages = 0;
    std::array<float, 8> signalDbfs{};
    SlotText altitude;
    SlotText latitude;
    SlotText longitude;
    SlotText lastPositionSeen;
    SlotText groundSpeed;
    SlotText track;
    SlotText verticalRate;
    SlotText squawk;
    SlotText flight;  // callsign
    SlotText modeS;   // the slot's key
};
static_assert(sizeof(TFlight) == 320);

struct LinearScanLookup;

class FlightTable {
  public:
    static constexpr int kSlots = 2000;

    // `lock` guards the table (and the rest of the station's shared state); it outlives the table.
    explicit FlightTable(const StationLock& lock);
    FlightTable(const FlightTable&) = delete;
    FlightTable& operator=(const FlightTable&) = delete;

    // Start-up: every slot's status becomes "0"; nothing else changes.
    void MarkAllFree();

    // The first slot whose modeS equals `ident` exactly (free or not; an empty ident matches
    // the first slot with an empty modeS). Returns its index, or kSlots when none matches.
    // Average O(1): an index is kept in step with every write of modeS.
    int FindFlight(std::string_view ident) const;

    // The first free slot (status "0"), reset: data fields emptied, lastSeen := timeText.
    // modeS and status are left for the caller. Returns its index, or kSlots when full.
    int AllocateFlight(std::string_view currentTimeText);

    // When every slot is in use: the slot whose lastSeen is the oldest (empty counts as
    // oldest, ties to the lowest index), reset like an allocation. A new aircraft then takes
    // the least recently seen slot instead of writing into another aircraft's data.
    int AllocateLeastRecentlySeen(std::string_view currentTimeText);

    // Read access on the writing thread (the only writer needs no lock to read).
    const TFlight& Slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }

    // Write access on the writing thread; hold Lock() around the changes of one message.
    // modeS must only be changed through SetModeS.
    TFlight& MutableSlot(int index) { return slots_[static_cast<std::size_t>(index)]; }

    // A hint that slot `index` is about to be written by a message: the cache lines up to the
    // vertical rate (all but the rarely written squawk, callsign and key) are fetched meanwhile.
    void Prefetch(int index) const {
        const TFlight& slot = slots_[static_cast<std::size_t>(index)];
        const char* p = reinterpret_cast<const char*>(&slot);
        const auto written = static_cast<std::size_t>(reinterpret_cast<const char*>(&slot.squawk) -
                                                      p);  // up to the vertical rate
        for (std::size_t at = 0; at < written; at += 64) __builtin_prefetch(p + at, 1);
    }
    void SetModeS(int index, std::string_view ident);

    // The station's lock, for readers on other threads that only see the table.
    const StationLock& Lock() const { return lock_; }

  private:
    // The ingest benchmark switches FindFlight to a plain linear scan (linearScan_) to measure
    // what the index saves; the answers are the same either way.
    friend struct LinearScanLookup;

    // The lookup index: an open-addressing hash table (linear probing, backward-shift
    // deletion) with one bucket per distinct modeS, pointing to the lowest slot holding it.
    // The slots sharing one modeS form a list in ascending index order (groupNext_/groupPrev_),
    // so removing the lowest one promotes the next. At most kSlots distinct keys exist, so the
    // table is never more than half full.
    static constexpr std::size_t kBuckets = 4096;
    static constexpr std::int16_t kNone = -1;
    // A copy of short keys (every Mode-S ident) sits in the bucket itself, so a lookup does
    // not touch the slots; longer keys are compared with the head slot's modeS.
    static constexpr std::size_t kInlineKey = 9;
    struct Bucket {
        std::uint32_t hash = 0;
        std::int16_t head = kNone;  // lowest slot with this key; kNone: bucket empty
        std::uint8_t keyLength = 0;
        char key[kInlineKey] = {};
    };
    static_assert(sizeof(Bucket) == 16);
    bool KeyEquals(const Bucket& bucket, std::string_view key) const;

    static std::uint32_t Hash(std::string_view key);
    // The bucket holding `key`, or the empty bucket where it would go.
    std::size_t FindBucket(std::string_view key, std::uint32_t hash) const;
    void LinkSlot(int index);
    void UnlinkSlot(int index);
    int LinearFind(std::string_view ident) const;
    void ResetForAllocation(TFlight& slot, std::string_view currentTimeText);

    std::array<TFlight, kSlots> slots_;
    std::array<Bucket, kBuckets> buckets_{};
    std::array<std::int16_t, kSlots> groupNext_{};
    std::array<std::int16_t, kSlots> groupPrev_{};
    bool linearScan_ = false;
    const StationLock& lock_;
};

}  // namespace drevanto
