// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeWindows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace drevanto {

namespace {

constexpr std::int64_t kHourSeconds = 3600;

std::int64_t HourOf(std::int64_t unixSeconds) {
    // Floor division: the hour before 1970 starts at -3600, not 0.
    std::int64_t hour = unixSeconds / kHourSeconds;
    if (unixSeconds % kHourSeconds < 0) --hour;
    return hour;
}

std::size_t SlotOf(std::int64_t hour) {
    std::int64_t slot = hour % kWindowHours;
    if (slot < 0) slot += kWindowHours;
    return static_cast<std::size_t>(slot);
}

bool ValidCell(int band, int degree) {
    return band >= 0 && band < kBands && degree >= 0 && degree < kDegrees;
}

const RangeEntry kZeroEntry{};
const RangeEntry kUnbeatableEntry{std::numeric_limits<double>::infinity(), 0.0, 0.0};

}  // namespace

const char* RangeWindowWebName(RangeWindowChoice choice) {
    for (const RangeWindowName& w : kRangeWindowNames) {
        if (w.choice == choice) return w.webName;
    }
    return kRangeWindowNames[0].webName;
}

std::optional<RangeWindowChoice> RangeWindowFromWebName(std::string_view name) {
    for (const RangeWindowName& w : kRangeWindowNames) {
        if (name == w.webName) return w.choice;
    }
    return std::nullopt;
}

int RangeWindowHours(RangeWindowChoice choice) {
    for (const RangeWindowName& w : kRangeWindowNames) {
        if (w.choice == choice) return w.hours;
    }
    return 0;
}

void RangeWindows::FreeBuckets::operator()(Buckets* buckets) const {
    std::free(buckets);
}

std::unique_ptr<RangeWindows::Buckets, RangeWindows::FreeBuckets> RangeWindows::AllocateBuckets() {
    // An aggregate of integers, a flag and doubles: zeroed storage holds unused buckets.
    static_assert(std::is_aggregate_v<Bucket> && std::is_trivially_destructible_v<Bucket>);
    void* storage = std::calloc(1, sizeof(Buckets));
    if (storage == nullptr) throw std::bad_alloc();
    return std::unique_ptr<Buckets, FreeBuckets>(static_cast<Buckets*>(storage));
}

RangeWindows::RangeWindows() : buckets_(AllocateBuckets()) {}

RangeWindows::RangeWindows(const RangeWindows& other)
    : buckets_(AllocateBuckets()), newestHour_(other.newestHour_), any_(other.any_) {
    *buckets_ = *other.buckets_;
}

RangeWindows& RangeWindows::operator=(const RangeWindows& other) {
    if (this != &other) {
        *buckets_ = *other.buckets_;
        newestHour_ = other.newestHour_;
        any_ = other.any_;
    }
    return *this;
}

const RangeWindows::Bucket* RangeWindows::BucketOfHour(std::int64_t hour) const {
    const Bucket& bucket = (*buckets_)[SlotOf(hour)];
    return bucket.used && bucket.hour == hour ? &bucket : nullptr;
}

bool RangeWindows::Enter(std::int64_t unixSeconds, int band, int degree, double distanceNm,
                         double latitude, double longitude) {
    if (!ValidCell(band, degree)) return false;
    const std::int64_t hour = HourOf(unixSeconds);
    if (any_ && hour <= newestHour_ - kWindowHours) return false;  // older than every window
    if (!any_ || hour > newestHour_) {
        newestHour_ = hour;
        any_ = true;
    }
    Bucket& bucket = (*buckets_)[SlotOf(hour)];
    if (!bucket.used || bucket.hour != hour) {
        // The slot held an hour 168 or more hours older, which no window reaches any more.
        bucket.hour = hour;
        bucket.used = true;
        bucket.positions = 0;
        bucket.farthest = {};
        bucket.plot = RangePlot{};
    }
    if (bucket.positions != std::numeric_limits<std::uint32_t>::max()) ++bucket.positions;
    RangeEntry& entry =
        bucket.plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
    if (!(distanceNm > entry.distanceNm)) return false;
    entry = {distanceNm, latitude, longitude};
    // Entries only grow within an hour, so the farthest of a band only grows too.
    double& farthest = bucket.farthest[static_cast<std::size_t>(band)];
    if (distanceNm > farthest) farthest = distanceNm;
    if (distanceNm > bucket.farthest[kBands]) bucket.farthest[kBands] = distanceNm;
    return true;
}

const RangeEntry& RangeWindows::BucketEntry(std::int64_t unixSeconds, int band, int degree) const {
    if (!ValidCell(band, degree)) return kUnbeatableEntry;
    const std::int64_t hour = HourOf(unixSeconds);
    if (any_ && hour <= newestHour_ - kWindowHours) return kUnbeatableEntry;
    const Bucket* bucket = BucketOfHour(hour);
    if (bucket == nullptr) return kZeroEntry;
    return bucket->plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
}

RangePlot RangeWindows::Merged(std::int64_t nowUnix, int hours) const {
    RangePlot merged{};
    MergeHours(merged, nowUnix, hours, 0, kWindowHours);
    return merged;
}

void RangeWindows::MergeHours(RangePlot& merged, std::int64_t nowUnix, int hours, int first,
                              int count) const {
    hours = std::clamp(hours, 1, kWindowHours);
    const std::int64_t last = HourOf(nowUnix);
    const std::int64_t from = last - hours + 1 + std::max(first, 0);
    const std::int64_t to = std::min(last, from + count - 1);
    for (std::int64_t hour = from; hour <= to; ++hour) {
        const Bucket* bucket = BucketOfHour(hour);
        if (bucket == nullptr) continue;
        for (std::size_t b = 0; b < kBands; ++b) {
            for (std::size_t d = 0; d < kDegrees; ++d) {
                const RangeEntry& e = bucket->plot[b][d];
                if (e.distanceNm > merged[b][d].distanceNm) merged[b][d] = e;
            }
        }
    }
}

std::array<HistoryHour, kWindowHours> RangeWindows::History(std::int64_t nowUnix) const {
    std::array<HistoryHour, kWindowHours> history{};
    const std::int64_t first = HourOf(nowUnix) - kWindowHours + 1;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const std::int64_t hour = first + static_cast<std::int64_t>(i);
        HistoryHour& h = history[i];
        h.startUnix = hour * kHourSeconds;
        const Bucket* bucket = BucketOfHour(hour);
        if (bucket == nullptr) continue;
        h.positions = bucket->positions;
        h.nm = bucket->farthest;
    }
    return history;
}

std::optional<std::int64_t> RangeWindows::NewestHourStart() const {
    if (!any_) return std::nullopt;
    return newestHour_ * kHourSeconds;
}

int RangeWindows::DropHoursAfter(std::int64_t nowUnix) {
    const std::int64_t last = HourOf(nowUnix);
    int dropped = 0;
    bool any = false;
    std::int64_t newest = 0;
    for (Bucket& bucket : *buckets_) {
        if (!bucket.used) continue;
        if (bucket.hour > last) {
            bucket = Bucket{};
            ++dropped;
        } else if (!any || bucket.hour > newest) {
            newest = bucket.hour;
            any = true;
        }
    }
    any_ = any;
    newestHour_ = any ? newest : 0;
    return dropped;
}

void RangeWindows::Clear() {
    // An unused bucket is all zero already: only the hours filed are written, so clearing a
    // nearly empty ring costs next to nothing and touches no page that was never filed.
    for (Bucket& bucket : *buckets_) {
        if (bucket.used) bucket = Bucket{};
    }
    newestHour_ = 0;
    any_ = false;
}

std::vector<RangeWindows::KeptHour> RangeWindows::KeptHours() const {
    std::vector<KeptHour> kept;
    for (const Bucket& bucket : *buckets_) {
        // A slot not refilled since its hour left the window is not worth keeping.
        if (bucket.used && bucket.hour > newestHour_ - kWindowHours) {
            kept.push_back({bucket.hour * kHourSeconds, bucket.positions, &bucket.plot});
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const KeptHour& a, const KeptHour& b) { return a.startUnix < b.startUnix; });
    return kept;
}

bool RangeWindows::RestoreHour(std::int64_t startUnix, std::uint32_t positions,
                               const RangePlot& plot) {
    if (startUnix % kHourSeconds != 0) return false;
    const std::int64_t hour = startUnix / kHourSeconds;
    Bucket& slot = (*buckets_)[SlotOf(hour)];
    // Of two hours for one ring slot the newer wins; a repeated hour keeps the first.
    if (slot.used && slot.hour >= hour) return false;
    slot = Bucket{};
    slot.hour = hour;
    slot.used = true;
    slot.positions = positions;
    slot.plot = plot;
    for (std::size_t b = 0; b < kBands; ++b) {
        for (const RangeEntry& e : slot.plot[b]) {
            slot.farthest[b] = std::max(slot.farthest[b], e.distanceNm);
        }
        slot.farthest[kBands] = std::max(slot.farthest[kBands], slot.farthest[b]);
    }
    if (!any_ || hour > newestHour_) {
        newestHour_ = hour;
        any_ = true;
    }
    return true;
}

int RangeWindows::ForgetHoursOutsideTheWeek() {
    int kept = 0;
    for (Bucket& slot : *buckets_) {
        if (!slot.used) continue;
        if (slot.hour <= newestHour_ - kWindowHours) {
            slot = Bucket{};
        } else {
            ++kept;
        }
    }
    return kept;
}

}  // namespace drevanto
