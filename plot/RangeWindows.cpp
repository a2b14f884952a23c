// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeWindows.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "LittleEndian.h"

namespace drevanto {

namespace {

constexpr std::int64_t kHourSeconds = 3600;
constexpr char kMagic[8] = {'D', 'R', 'V', 'R', 'W', 'I', 'N', '1'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 8 + 4;
// hour start, positions, the plot, the checksum
constexpr std::size_t kRecordBytes = 8 + 4 + kRangePlotBytes + 4;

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

// The plot's byte image as in the plot file: band-major, distance, latitude and longitude of
// each entry as little-endian doubles. On a little-endian host that is the memory image.
void AppendPlot(std::string& out, const RangePlot& plot) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(sizeof(RangePlot) == kRangePlotBytes);
        out.append(reinterpret_cast<const char*>(plot.data()), kRangePlotBytes);
    } else {
        out += RangePlotBytes(plot);
    }
}

void ReadPlot(RangePlot& plot, std::string_view bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(plot.data(), bytes.data(), kRangePlotBytes);
    } else {
        LoadRangePlotBytes(plot, bytes);
    }
}

}  // namespace

// The record checksum: zlib's CRC-32 (a week of buckets is 5.8 MB).
std::uint32_t Crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32_z(
        crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

const char* RangeWindowWebName(RangeWindowChoice choice) {
    switch (choice) {
        case RangeWindowChoice::Last24Hours:
            return "24h";
        case RangeWindowChoice::Last7Days:
            return "7d";
        case RangeWindowChoice::SinceClear:
            break;
    }
    return "all";
}

std::optional<RangeWindowChoice> RangeWindowFromWebName(std::string_view name) {
    if (name == "all") return RangeWindowChoice::SinceClear;
    if (name == "24h") return RangeWindowChoice::Last24Hours;
    if (name == "7d") return RangeWindowChoice::Last7Days;
    return std::nullopt;
}

int RangeWindowHours(RangeWindowChoice choice) {
    switch (choice) {
        case RangeWindowChoice::Last24Hours:
            return 24;
        case RangeWindowChoice::Last7Days:
            return kWindowHours;
        case RangeWindowChoice::SinceClear:
            break;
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
    hours = std::clamp(hours, 1, kWindowHours);
    RangePlot merged{};
    const std::int64_t last = HourOf(nowUnix);
    for (std::int64_t hour = last - hours + 1; hour <= last; ++hour) {
        const Bucket* bucket = BucketOfHour(hour);
        if (bucket == nullptr) continue;
        for (std::size_t b = 0; b < kBands; ++b) {
            for (std::size_t d = 0; d < kDegrees; ++d) {
                const RangeEntry& e = bucket->plot[b][d];
                if (e.distanceNm > merged[b][d].distanceNm) merged[b][d] = e;
            }
        }
    }
    return merged;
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

std::string RangeWindows::Serialize() const {
    std::array<const Bucket*, kWindowHours> filed{};
    std::size_t count = 0;
    for (const Bucket& bucket : *buckets_) {
        // A slot not refilled since its hour left the window is not worth keeping.
        if (bucket.used && bucket.hour > newestHour_ - kWindowHours) filed[count++] = &bucket;
    }
    std::sort(filed.begin(), filed.begin() + static_cast<std::ptrdiff_t>(count),
              [](const Bucket* a, const Bucket* b) { return a->hour < b->hour; });

    std::string out;
    out.reserve(kHeaderBytes + count * kRecordBytes);
    out.append(kMagic, sizeof kMagic);
    AppendLittleEndian(out, kVersion, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const Bucket& bucket = *filed[i];
        const std::size_t start = out.size();
        AppendLittleEndian(out, static_cast<std::uint64_t>(bucket.hour * kHourSeconds), 8);
        AppendLittleEndian(out, bucket.positions, 4);
        AppendPlot(out, bucket.plot);
        AppendLittleEndian(out, Crc32(std::string_view(out).substr(start)), 4);
    }
    return out;
}

int RangeWindows::Load(std::string_view bytes) {
    Clear();
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return 0;
    if (ReadLittleEndian(bytes, 8, 4) != kVersion) return 0;

    for (std::size_t at = kHeaderBytes; at + kRecordBytes <= bytes.size(); at += kRecordBytes) {
        const std::string_view record = bytes.substr(at, kRecordBytes);
        const std::size_t crcAt = kRecordBytes - 4;
        if (Crc32(record.substr(0, crcAt)) != ReadLittleEndian(record, crcAt, 4)) continue;
        const auto start = static_cast<std::int64_t>(ReadLittleEndian(record, 0, 8));
        if (start % kHourSeconds != 0) continue;
        Bucket bucket;
        bucket.hour = start / kHourSeconds;
        bucket.used = true;
        bucket.positions = static_cast<std::uint32_t>(ReadLittleEndian(record, 8, 4));
        ReadPlot(bucket.plot, record.substr(12, kRangePlotBytes));
        const bool sound =
            std::all_of(bucket.plot.begin(), bucket.plot.end(), [](const auto& band) {
                return std::all_of(band.begin(), band.end(), [](const RangeEntry& e) {
                    return std::isfinite(e.distanceNm) && e.distanceNm >= 0.0 &&
                           std::isfinite(e.latitude) && std::isfinite(e.longitude);
                });
            });
        if (!sound) continue;
        for (std::size_t b = 0; b < kBands; ++b) {
            for (const RangeEntry& e : bucket.plot[b])
                bucket.farthest[b] = std::max(bucket.farthest[b], e.distanceNm);
            bucket.farthest[kBands] = std::max(bucket.farthest[kBands], bucket.farthest[b]);
        }
        Bucket& slot = (*buckets_)[SlotOf(bucket.hour)];
        // Of two records for one ring slot the newer hour wins; a repeated hour keeps the first.
        if (slot.used && slot.hour >= bucket.hour) continue;
        slot = bucket;
        if (!any_ || bucket.hour > newestHour_) {
            newestHour_ = bucket.hour;
            any_ = true;
        }
    }

    int loaded = 0;
    for (Bucket& slot : *buckets_) {
        if (!slot.used) continue;
        if (slot.hour <= newestHour_ - kWindowHours) {
            slot = Bucket{};
        } else {
            ++loaded;
        }
    }
    return loaded;
}

}  // namespace drevanto
