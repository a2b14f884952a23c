// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rolling windows of the range plot: the last 24 hours and the last 7 days in hourly buckets.
//
// Each bucket is a full range plot (4 bands x 360 degrees) of the positions filed in one hour,
// with the hour's start and the number of positions filed. The 168 buckets form a ring indexed
// by the hour, so the memory is fixed (about 5.8 MB) and old hours age out by themselves when a
// newer hour takes their place. A window is the merge of the buckets of its hours.
//
// Not thread-safe: every reader and writer holds the flight table's lock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RangePlot.h"

namespace drevanto {

inline constexpr int kWindowHours = 168;
inline constexpr const char* kRangeWindowsFileName = "rangewindows.dat";

// What the radar display and the range documents show: the plot since its last clear, or one of
// the two rolling windows.
enum class RangeWindowChoice { SinceClear, Last24Hours, Last7Days };

// Each window once: its name in the web's "?window=", its caption in the window selectors and
// its length in hours (0 for the plot since its last clear).
struct RangeWindowName {
    RangeWindowChoice choice;
    const char* webName;
    const char* caption;
    int hours;
};
inline constexpr std::array<RangeWindowName, 3> kRangeWindowNames = {{
    {RangeWindowChoice::SinceClear, "all", "Since last clear", 0},
    {RangeWindowChoice::Last24Hours, "24h", "Last 24 hours", 24},
    {RangeWindowChoice::Last7Days, "7d", "Last 7 days", kWindowHours},
}};

const char* RangeWindowWebName(RangeWindowChoice choice);
std::optional<RangeWindowChoice> RangeWindowFromWebName(std::string_view name);
// 24 or 168 for the rolling windows, 0 for the plot since its last clear.
int RangeWindowHours(RangeWindowChoice choice);

// One hour of the range over time.
struct HistoryHour {
    std::int64_t startUnix = 0;   // the first second of the hour
    std::array<double, 5> nm{};   // farthest distance of bands 0..3, then of all bands; 0 = none
    std::uint32_t positions = 0;  // positions filed in the hour
};

class RangeWindows {
  public:
    RangeWindows();
    RangeWindows(const RangeWindows& other);
    RangeWindows& operator=(const RangeWindows& other);

    // Files a position in the bucket of the hour holding `unixSeconds`. The entry (band, degree)
    // is replaced only by a strictly greater distance, as in the plot. Every position filed is
    // counted in its hour, whether or not it replaced the entry. A band or degree outside the
    // plot, or an hour more than 167 hours before the newest hour filed so far, files nothing.
    // Returns true when the entry changed.
    bool Enter(std::int64_t unixSeconds, int band, int degree, double distanceNm, double latitude,
               double longitude);

    // The entry that a position filed at `unixSeconds` must beat to change its bucket: the
    // bucket's entry, a zero entry for an hour not filed yet, and an entry of infinite distance
    // where nothing can be filed (an hour that would be dropped, a band or degree outside the
    // plot).
    const RangeEntry& BucketEntry(std::int64_t unixSeconds, int band, int degree) const;

    // The farthest entry per band and degree over the `hours` hours (1..168) ending with the hour
    // of `nowUnix`. Between equal distances the older hour's entry stays.
    RangePlot Merged(std::int64_t nowUnix, int hours) const;
    // The same in parts: merges hours `first` to `first + count - 1` of those `hours` (0: the
    // oldest) into `merged`. Parts merged oldest first give Merged's plot.
    void MergeHours(RangePlot& merged, std::int64_t nowUnix, int hours, int first, int count) const;

    // The 168 hours ending with the hour of `nowUnix`, oldest first.
    std::array<HistoryHour, kWindowHours> History(std::int64_t nowUnix) const;

    // The start of the newest hour filed (or loaded); nothing when empty.
    std::optional<std::int64_t> NewestHourStart() const;

    // Forgets the hours after the hour of `nowUnix` (filed while the clock was ahead), so that a
    // clock set back does not keep the windows from taking positions. Returns how many hours.
    int DropHoursAfter(std::int64_t nowUnix);

    void Clear();

    // An hour kept in the windows, for saving: its start, positions and plot.
    struct KeptHour {
        std::int64_t startUnix = 0;
        std::uint32_t positions = 0;
        const RangePlot* plot = nullptr;
    };
    // The hours within the week ending with the newest hour, oldest first.
    std::vector<KeptHour> KeptHours() const;

    // Puts a saved hour back (the windows file, RangeWindowsFile.h). An hour start not on an
    // hour is refused; of two hours for one ring slot the newer stays, a repeated hour keeps
    // the first. Returns true when the hour was taken.
    bool RestoreHour(std::int64_t startUnix, std::uint32_t positions, const RangePlot& plot);
    // After restoring: forgets the hours more than 167 before the newest; returns the hours
    // kept.
    int ForgetHoursOutsideTheWeek();

  private:
    struct Bucket {
        std::int64_t hour = 0;  // hours since 1970 (floor); valid only when `used`
        bool used = false;
        std::uint32_t positions = 0;
        std::array<double, kBands + 1> farthest{};  // per band and of all, kept as entries change
        RangePlot plot{};
    };

    const Bucket* BucketOfHour(std::int64_t hour) const;

    using Buckets = std::array<Bucket, kWindowHours>;
    struct FreeBuckets {
        void operator()(Buckets* buckets) const;
    };
    // On the heap, allocated once (5.8 MB would not fit a thread's stack), as zeroed memory: an
    // all-zero bucket is an unused one, and the system hands out zeroed pages only when they are
    // first touched, so hours never filed cost neither memory nor start-up time.
    static std::unique_ptr<Buckets, FreeBuckets> AllocateBuckets();
    std::unique_ptr<Buckets, FreeBuckets> buckets_;
    std::int64_t newestHour_ = 0;
    bool any_ = false;
};

}  // namespace drevanto
