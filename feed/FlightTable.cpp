// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlightTable.h"

#include <cstring>

namespace drevanto {

namespace {

bool IsFree(const TFlight& slot) {
    return slot.status == SlotStatus::Free;
}

// lastSeen holds whole seconds in decimal (or is empty, before the first tick). Compared as
// whole numbers: empty is oldest, then by the number of significant digits, then by text.
int CompareSeen(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

FlightTable::FlightTable(const StationLock& lock) : lock_(lock) {
    // Every slot starts with an empty modeS: one group holding all slots in order.
    for (int i = 0; i < kSlots; ++i) {
        groupPrev_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i - 1);
        groupNext_[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(i + 1 < kSlots ? i + 1 : kNone);
    }
    Bucket& bucket = buckets_[Hash({}) & (kBuckets - 1)];
    bucket.hash = Hash({});
    bucket.head = 0;
}

std::uint32_t FlightTable::Hash(std::string_view key) {
    // Idents are short hexadecimal texts: up to eight bytes at a time are packed into a word
    // and mixed with one multiplication (the packing has no long dependency chain, unlike a
    // byte-wise hash).
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    const char* p = key.data();
    std::size_t left = key.size();
    while (left > 0) {
        const std::size_t n = left < 8 ? left : 8;
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < n; ++i) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        }
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t FlightTable::FindBucket(std::string_view key, std::uint32_t hash) const {
    std::size_t b = hash & (kBuckets - 1);
    while (true) {
        const Bucket& bucket = buckets_[b];
        if (bucket.head == kNone) return b;
        if (bucket.hash == hash && KeyEquals(bucket, key)) return b;
        b = (b + 1) & (kBuckets - 1);
    }
}

bool FlightTable::KeyEquals(const Bucket& bucket, std::string_view key) const {
    if (key.size() < kInlineKey) {
        // A byte loop: keys are a few bytes, shorter than a library call's set-up.
        if (bucket.keyLength != key.size()) return false;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (bucket.key[i] != key[i]) return false;
        }
        return true;
    }
    return slots_[static_cast<std::size_t>(bucket.head)].modeS == key;
}

void FlightTable::LinkSlot(int index) {
    const auto i = static_cast<std::size_t>(index);
    const std::string_view key = slots_[i].modeS;
    const std::uint32_t hash = Hash(key);
    Bucket& bucket = buckets_[FindBucket(key, hash)];
    if (bucket.head == kNone) {
        bucket.hash = hash;
        bucket.head = static_cast<std::int16_t>(index);
        // Keys of kInlineKey characters or more are marked by a length no short key has.
        bucket.keyLength =
            static_cast<std::uint8_t>(key.size() < kInlineKey ? key.size() : kInlineKey);
        if (key.size() < kInlineKey) std::memcpy(bucket.key, key.data(), key.size());
        groupPrev_[i] = kNone;
        groupNext_[i] = kNone;
        return;
    }
    // Keep the group in ascending order; groups other than the empty ident are tiny.
    std::int16_t prev = kNone;
    std::int16_t next = bucket.head;
    while (next != kNone && next < index) {
        prev = next;
        next = groupNext_[static_cast<std::size_t>(next)];
    }
    groupPrev_[i] = prev;
    groupNext_[i] = next;
    if (next != kNone)
        groupPrev_[static_cast<std::size_t>(next)] = static_cast<std::int16_t>(index);
    if (prev != kNone) {
        groupNext_[static_cast<std::size_t>(prev)] = static_cast<std::int16_t>(index);
    } else {
        bucket.head = static_cast<std::int16_t>(index);
    }
}

void FlightTable::UnlinkSlot(int index) {
    const auto i = static_cast<std::size_t>(index);
    const std::int16_t prev = groupPrev_[i];
    const std::int16_t next = groupNext_[i];
    if (next != kNone) groupPrev_[static_cast<std::size_t>(next)] = prev;
    if (prev != kNone) {
        groupNext_[static_cast<std::size_t>(prev)] = next;
        return;
    }
    // The slot was the group's head: the bucket moves to the next one, or goes away.
    const std::string_view key = slots_[i].modeS;
    std::size_t b = FindBucket(key, Hash(key));
    if (next != kNone) {
        buckets_[b].head = next;
        return;
    }
    // Backward-shift deletion keeps every probe sequence unbroken without tombstones.
    std::size_t hole = b;
    std::size_t j = b;
    while (true) {
        j = (j + 1) & (kBuckets - 1);
        if (buckets_[j].head == kNone) break;
        const std::size_t home = buckets_[j].hash & (kBuckets - 1);
        // Move j into the hole unless its home lies cyclically in (hole, j].
        const bool homeBetween =
            hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!homeBetween) {
            buckets_[hole] = buckets_[j];
            hole = j;
        }
    }
    buckets_[hole] = Bucket{};
}

void FlightTable::MarkAllFree() {
    const auto held = lock_.Hold();
    for (auto& slot : slots_) slot.status = SlotStatus::Free;
}

int FlightTable::LinearFind(std::string_view ident) const {
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[static_cast<std::size_t>(i)].modeS == ident) return i;
    }
    return kSlots;
}

int FlightTable::FindFlight(std::string_view ident) const {
    if (linearScan_) return LinearFind(ident);
    const Bucket& bucket = buckets_[FindBucket(ident, Hash(ident))];
    return bucket.head == kNone ? kSlots : bucket.head;
}

void FlightTable::ResetForAllocation(TFlight& s, std::string_view currentTimeText) {
    for (SlotText* f : {&s.flight, &s.altitude, &s.groundSpeed, &s.track, &s.latitude, &s.longitude,
                        &s.verticalRate, &s.squawk, &s.alert, &s.emergency, &s.spi, &s.onGround}) {
        f->clear();
    }
    s.lastSeen.assign(currentTimeText);
    s.messages = 0;
    s.lastPositionSeen.clear();
}

int FlightTable::AllocateFlight(std::string_view currentTimeText) {
    for (int i = 0; i < kSlots; ++i) {
        TFlight& s = slots_[static_cast<std::size_t>(i)];
        if (IsFree(s)) {
            ResetForAllocation(s, currentTimeText);
            return i;
        }
    }
    return kSlots;
}

int FlightTable::AllocateLeastRecentlySeen(std::string_view currentTimeText) {
    int oldest = 0;
    for (int i = 1; i < kSlots; ++i) {
        if (CompareSeen(slots_[static_cast<std::size_t>(i)].lastSeen,
                        slots_[static_cast<std::size_t>(oldest)].lastSeen) < 0) {
            oldest = i;
        }
    }
    ResetForAllocation(slots_[static_cast<std::size_t>(oldest)], currentTimeText);
    return oldest;
}

void FlightTable::SetModeS(int index, std::string_view ident) {
    SlotText& modeS = slots_[static_cast<std::size_t>(index)].modeS;
    if (modeS == ident) return;
    UnlinkSlot(index);
    modeS.assign(ident);
    LinkSlot(index);
}

}  // namespace drevanto
