// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "RangeWindows.h"
#include "RangeWindowsFile.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

using namespace std::chrono;

// Seconds since 1970 of a UTC date and time.
std::int64_t Utc(int y, unsigned m, unsigned d, int hh, int mm = 0, int ss = 0) {
    const sys_days date = year{y} / month{m} / day{d};
    return date.time_since_epoch().count() * 86400LL + hh * 3600LL + mm * 60LL + ss;
}

constexpr std::int64_t kHour = 3600;

std::unique_ptr<RangeWindows> Fresh() {
    return std::make_unique<RangeWindows>();
}

double At(const RangePlot& plot, int band, int degree) {
    return plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)].distanceNm;
}

TEST(RangeWindowsTest, WindowsAcrossMidnightHoldTheCurrentHourAndThe23Before) {
    auto w = Fresh();
    const std::int64_t lateEvening = Utc(2026, 3, 1, 23, 30);
    const std::int64_t afterMidnight = Utc(2026, 3, 2, 0, 10);
    ASSERT_TRUE(w->Enter(lateEvening, 1, 90, 120.0, 52.0, 10.0));
    ASSERT_TRUE(w->Enter(afterMidnight, 1, 91, 80.0, 52.0, 10.5));

    struct Case {
        std::int64_t now;
        int hours;
        double degree90;
        double degree91;
    };
    const Case cases[] = {
        {Utc(2026, 3, 2, 0, 59), 24, 120.0, 80.0},
        {Utc(2026, 3, 2, 22, 59, 59), 24, 120.0, 80.0},  // 23:00 yesterday is the oldest hour
        {Utc(2026, 3, 2, 23, 0), 24, 0.0, 80.0},         // a new hour pushed it out
        {Utc(2026, 3, 3, 0, 0), 24, 0.0, 0.0},
        {Utc(2026, 3, 3, 0, 0), 168, 120.0, 80.0},
        {Utc(2026, 3, 1, 23, 59), 24, 120.0, 0.0},  // a window that ends before the second hour
        {Utc(2026, 3, 1, 22, 59), 24, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const RangePlot merged = w->Merged(c.now, c.hours);
        EXPECT_EQ(At(merged, 1, 90), c.degree90) << "now " << c.now << " hours " << c.hours;
        EXPECT_EQ(At(merged, 1, 91), c.degree91) << "now " << c.now << " hours " << c.hours;
    }
}

TEST(RangeWindowsTest, SevenDayWindowEndsAfter168HoursAndTheSlotIsReused) {
    auto w = Fresh();
    const std::int64_t first = Utc(2026, 5, 10, 6, 15);
    ASSERT_TRUE(w->Enter(first, 2, 200, 150.0, 50.0, 5.0));
    EXPECT_EQ(At(w->Merged(first + 167 * kHour, 168), 2, 200), 150.0);
    EXPECT_EQ(At(w->Merged(first + 168 * kHour, 168), 2, 200), 0.0);

    // The hour 168 later uses the same ring slot: the old hour is gone, even for a window that
    // would still reach it, and its count starts afresh.
    ASSERT_TRUE(w->Enter(first + 168 * kHour, 2, 201, 60.0, 50.0, 6.0));
    EXPECT_EQ(At(w->Merged(first, 168), 2, 200), 0.0);
    const auto history = w->History(first + 168 * kHour);
    EXPECT_EQ(history.back().positions, 1u);
    EXPECT_EQ(history.back().nm[2], 60.0);
    EXPECT_EQ(history.front().positions, 0u);

    // An hour older than the window is dropped and not counted.
    EXPECT_FALSE(w->Enter(first, 2, 202, 500.0, 0.0, 0.0));
    EXPECT_FALSE(w->Enter(first + 10, 0, 0, 1.0, 0.0, 0.0));
    EXPECT_EQ(At(w->Merged(first + 168 * kHour, 168), 2, 202), 0.0);
    // One hour later still fits.
    EXPECT_TRUE(w->Enter(first + kHour, 2, 203, 70.0, 0.0, 0.0));
    EXPECT_EQ(At(w->Merged(first + 168 * kHour, 168), 2, 203), 70.0);
}

TEST(RangeWindowsTest, JumpForwardBeyondTheRingLeavesOnlyTheNewHours) {
    auto w = Fresh();
    const std::int64_t start = Utc(2026, 1, 1, 0, 0);
    for (int h = 0; h < 168; ++h) w->Enter(start + h * kHour, 0, h % 360, 10.0 + h, 0.0, 0.0);
    const std::int64_t later = start + 1000 * kHour + 59;
    ASSERT_TRUE(w->Enter(later, 3, 10, 99.0, 1.0, 2.0));
    EXPECT_EQ(*w->NewestHourStart(), start + 1000 * kHour);

    const RangePlot week = w->Merged(later, 168);
    for (int d = 0; d < 168; ++d) EXPECT_EQ(At(week, 0, d), 0.0) << d;
    EXPECT_EQ(At(week, 3, 10), 99.0);
    const auto history = w->History(later);
    std::uint32_t total = 0;
    for (const HistoryHour& h : history) total += h.positions;
    EXPECT_EQ(total, 1u);

    // The oldest hour of the new window is accepted, the one before is not.
    EXPECT_TRUE(w->Enter(later - 167 * kHour, 3, 11, 5.0, 0.0, 0.0));
    EXPECT_FALSE(w->Enter(later - 168 * kHour, 3, 12, 5.0, 0.0, 0.0));
    EXPECT_EQ(w->History(later).front().positions, 1u);
}

TEST(RangeWindowsTest, EntriesChangeOnlyForAStrictlyGreaterDistanceAndTiesKeepTheOlderHour) {
    auto w = Fresh();
    const std::int64_t t = Utc(2026, 7, 4, 12, 0);
    EXPECT_TRUE(w->Enter(t, 0, 45, 100.0, 1.0, 1.0));
    EXPECT_FALSE(w->Enter(t + 5, 0, 45, 100.0, 2.0, 2.0));  // equal: the first stays
    EXPECT_FALSE(w->Enter(t + 6, 0, 45, 99.0, 3.0, 3.0));
    EXPECT_FALSE(w->Enter(t + 7, 0, 45, 0.0, 3.0, 3.0));
    EXPECT_FALSE(w->Enter(t + 8, 0, 45, -1.0, 3.0, 3.0));
    EXPECT_TRUE(w->Enter(t + kHour, 0, 45, 100.0, 4.0, 4.0));  // a new hour starts empty
    EXPECT_TRUE(w->Enter(t + 2 * kHour, 0, 45, 100.5, 5.0, 5.0));

    const RangeEntry tie = w->Merged(t + kHour, 24)[0][45];
    EXPECT_EQ(tie.distanceNm, 100.0);
    EXPECT_EQ(tie.latitude, 1.0);  // the older hour's entry
    const RangeEntry farther = w->Merged(t + 2 * kHour, 24)[0][45];
    EXPECT_EQ(farther.latitude, 5.0);
    EXPECT_EQ(w->History(t).back().positions, 5u);  // every filed position counts

    // Cells outside the plot file nothing.
    EXPECT_FALSE(w->Enter(t, -1, 0, 1.0, 0, 0));
    EXPECT_FALSE(w->Enter(t, 4, 0, 1.0, 0, 0));
    EXPECT_FALSE(w->Enter(t, 0, 360, 1.0, 0, 0));
    EXPECT_FALSE(w->Enter(t, 0, -1, 1.0, 0, 0));
    EXPECT_EQ(w->History(t).back().positions, 5u);
}

TEST(RangeWindowsTest, BucketEntryIsWhatAPositionMustBeat) {
    auto w = Fresh();
    const std::int64_t t = Utc(2026, 2, 28, 23, 40);
    w->Enter(t, 1, 7, 42.0, 3.0, 4.0);
    EXPECT_EQ(w->BucketEntry(t + 60, 1, 7).distanceNm, 42.0);
    EXPECT_EQ(w->BucketEntry(t + 60, 1, 8).distanceNm, 0.0);
    EXPECT_EQ(w->BucketEntry(t + kHour, 1, 7).distanceNm, 0.0);  // next hour, not filed yet
    EXPECT_TRUE(std::isinf(w->BucketEntry(t - 168 * kHour, 1, 7).distanceNm));
    EXPECT_TRUE(std::isinf(w->BucketEntry(t, 4, 7).distanceNm));
    EXPECT_TRUE(std::isinf(w->BucketEntry(t, 1, 360).distanceNm));
}

TEST(RangeWindowsTest, HistoryGivesEachHourOldestFirst) {
    auto w = Fresh();
    const std::int64_t now = Utc(2026, 8, 1, 10, 30);
    w->Enter(now, 0, 10, 30.0, 0, 0);
    w->Enter(now, 3, 20, 250.0, 0, 0);
    w->Enter(now, 3, 21, 240.0, 0, 0);
    w->Enter(now - 5 * kHour, 1, 300, 77.0, 0, 0);
    w->Enter(now - 167 * kHour, 2, 0, 12.0, 0, 0);

    const auto history = w->History(now);
    const std::int64_t thisHour = Utc(2026, 8, 1, 10, 0);
    EXPECT_EQ(history.back().startUnix, thisHour);
    EXPECT_EQ(history.front().startUnix, thisHour - 167 * kHour);
    for (std::size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i].startUnix - history[i - 1].startUnix, kHour);

    struct Row {
        std::size_t index;
        std::array<double, 5> nm;
        std::uint32_t positions;
    };
    const Row rows[] = {
        {167, {30.0, 0.0, 0.0, 250.0, 250.0}, 3},
        {162, {0.0, 77.0, 0.0, 0.0, 77.0}, 1},
        {0, {0.0, 0.0, 12.0, 0.0, 12.0}, 1},
        {100, {0.0, 0.0, 0.0, 0.0, 0.0}, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(history[r.index].nm, r.nm) << r.index;
        EXPECT_EQ(history[r.index].positions, r.positions) << r.index;
    }

    // Hours before 1970 start on the hour below, not at 0.
    auto old = Fresh();
    old->Enter(-1, 0, 0, 1.0, 0, 0);
    EXPECT_EQ(old->History(-1).back().startUnix, -kHour);
    EXPECT_EQ(old->History(-1).back().positions, 1u);
    EXPECT_EQ(old->History(0).back().positions, 0u);
}

TEST(RangeWindowsTest, DroppingHoursAheadOfTheClockLetsTheWindowsTakePositionsAgain) {
    auto w = Fresh();
    const std::int64_t now = Utc(2026, 4, 1, 8, 0);
    w->Enter(now, 0, 1, 10.0, 0, 0);
    w->Enter(now + 400 * kHour, 0, 2, 20.0, 0, 0);  // a clock far ahead
    EXPECT_FALSE(w->Enter(now, 0, 3, 30.0, 0, 0));
    EXPECT_EQ(w->DropHoursAfter(now), 1);
    EXPECT_EQ(*w->NewestHourStart(), now);
    EXPECT_TRUE(w->Enter(now, 0, 3, 30.0, 0, 0));
    EXPECT_EQ(At(w->Merged(now, 24), 0, 1), 10.0);
    EXPECT_EQ(At(w->Merged(now, 24), 0, 3), 30.0);
    EXPECT_EQ(w->DropHoursAfter(now - 3 * kHour), 1);
    EXPECT_FALSE(w->NewestHourStart().has_value());
}

TEST(RangeWindowsTest, WebNamesRoundTrip) {
    for (auto c : {RangeWindowChoice::SinceClear, RangeWindowChoice::Last24Hours,
                   RangeWindowChoice::Last7Days})
        EXPECT_EQ(RangeWindowFromWebName(RangeWindowWebName(c)), c);
    EXPECT_STREQ(RangeWindowWebName(RangeWindowChoice::SinceClear), "all");
    EXPECT_STREQ(RangeWindowWebName(RangeWindowChoice::Last24Hours), "24h");
    EXPECT_STREQ(RangeWindowWebName(RangeWindowChoice::Last7Days), "7d");
    EXPECT_EQ(RangeWindowHours(RangeWindowChoice::Last24Hours), 24);
    EXPECT_EQ(RangeWindowHours(RangeWindowChoice::Last7Days), 168);
    EXPECT_EQ(RangeWindowHours(RangeWindowChoice::SinceClear), 0);
    for (const char* bad : {"", "ALL", "24", "7D", "1h", "all "})
        EXPECT_FALSE(RangeWindowFromWebName(bad).has_value()) << bad;
}

// --- the file ---

constexpr std::size_t kHeader = 12;
constexpr std::size_t kRecord = 8 + 4 + 34560 + 4;

struct FileFixture {
    std::unique_ptr<RangeWindows> windows = Fresh();
    std::int64_t now = Utc(2026, 12, 1, 15, 20);
    FileFixture() {
        windows->Enter(now - 30 * kHour, 0, 5, 10.5, 51.0, -1.0);
        windows->Enter(now - 2 * kHour, 1, 359, 88.25, 53.0, 0.5);
        windows->Enter(now - 2 * kHour, 1, 359, 20.0, 53.0, 0.5);
        windows->Enter(now, 3, 180, 301.0, 47.0, 2.0);
    }
};

void ExpectSame(const RangeWindows& a, const RangeWindows& b, std::int64_t now) {
    const auto ha = a.History(now);
    const auto hb = b.History(now);
    for (std::size_t i = 0; i < ha.size(); ++i) {
        EXPECT_EQ(ha[i].nm, hb[i].nm) << i;
        EXPECT_EQ(ha[i].positions, hb[i].positions) << i;
    }
    const RangePlot pa = a.Merged(now, 168);
    const RangePlot pb = b.Merged(now, 168);
    for (int band = 0; band < kBands; ++band) {
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry& ea = pa[static_cast<std::size_t>(band)][static_cast<std::size_t>(d)];
            const RangeEntry& eb = pb[static_cast<std::size_t>(band)][static_cast<std::size_t>(d)];
            ASSERT_EQ(ea.distanceNm, eb.distanceNm) << band << "/" << d;
            ASSERT_EQ(ea.latitude, eb.latitude) << band << "/" << d;
            ASSERT_EQ(ea.longitude, eb.longitude) << band << "/" << d;
        }
    }
}

TEST(RangeWindowsFileTest, LayoutIsMagicVersionThenRecordsOldestFirst) {
    FileFixture f;
    const std::string bytes = WindowsFileImage(*f.windows);
    ASSERT_EQ(bytes.size(), kHeader + 3 * kRecord);
    EXPECT_EQ(bytes.substr(0, 8), "DRVRWIN1");
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x01\x00\x00\x00", 4));
    // First record: the hour 30 hours back, little-endian, then its count of 1.
    const std::int64_t hour = Utc(2026, 12, 1, 15, 0) - 30 * kHour;
    std::int64_t read = 0;
    for (int i = 7; i >= 0; --i)
        read =
            (read << 8) | static_cast<unsigned char>(bytes[kHeader + static_cast<std::size_t>(i)]);
    EXPECT_EQ(read, hour);
    EXPECT_EQ(bytes.substr(kHeader + 8, 4), std::string("\x01\x00\x00\x00", 4));
    // The second record counts two positions.
    EXPECT_EQ(bytes.substr(kHeader + kRecord + 8, 4), std::string("\x02\x00\x00\x00", 4));
    // Band 0, degree 5 of the first record: 10.5 as a little-endian double.
    EXPECT_EQ(bytes.substr(kHeader + 12 + 5 * 24, 8),
              std::string("\x00\x00\x00\x00\x00\x00\x25\x40", 8));

    auto empty = Fresh();
    EXPECT_EQ(WindowsFileImage(*empty), std::string("DRVRWIN1\x01\x00\x00\x00", 12));
}

TEST(RangeWindowsFileTest, RoundTripRestoresWindowsAndHistory) {
    FileFixture f;
    auto loaded = Fresh();
    loaded->Enter(f.now, 0, 0, 999.0, 0, 0);  // replaced by the load
    EXPECT_EQ(LoadWindowsFile(*loaded, WindowsFileImage(*f.windows)), 3);
    ExpectSame(*f.windows, *loaded, f.now);
    EXPECT_EQ(loaded->NewestHourStart(), f.windows->NewestHourStart());
    EXPECT_EQ(WindowsFileImage(*loaded), WindowsFileImage(*f.windows));
    // The newest hour is restored: an hour older than the window is still dropped after a load.
    EXPECT_FALSE(loaded->Enter(f.now - 168 * kHour, 0, 0, 1.0, 0, 0));
}

TEST(RangeWindowsFileTest, DamagedFileLoadsWhatItCan) {
    FileFixture f;
    const std::string good = WindowsFileImage(*f.windows);
    struct Case {
        const char* what;
        std::string bytes;
        int loaded;
        double newest;  // distance kept at band 3, degree 180 (the newest hour)
        double middle;  // band 1, degree 359 (two hours back)
    };
    auto flip = [&](std::size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x40);
        return b;
    };
    auto hourOf = [&](std::size_t record, std::int64_t start) {
        std::string b = good;
        for (int i = 0; i < 8; ++i) {
            b[kHeader + record * kRecord + static_cast<std::size_t>(i)] =
                static_cast<char>((static_cast<std::uint64_t>(start) >> (8 * i)) & 0xFF);
        }
        return b;
    };
    auto old = Fresh();
    old->Enter(f.now - 168 * kHour, 2, 77, 400.0, 0, 0);
    const std::string tooOld = WindowsFileImage(*old);
    const Case cases[] = {
        {"intact", good, 3, 301.0, 88.25},
        {"a byte of the middle plot", flip(kHeader + kRecord + 100), 2, 301.0, 0.0},
        {"the middle checksum", flip(kHeader + 2 * kRecord - 1), 2, 301.0, 0.0},
        {"the last count", flip(kHeader + 2 * kRecord + 9), 2, 0.0, 88.25},
        {"truncated in the last record", good.substr(0, good.size() - 5), 2, 0.0, 88.25},
        {"truncated in the middle record", good.substr(0, kHeader + kRecord + 40), 1, 0.0, 0.0},
        {"header only", good.substr(0, kHeader), 0, 0.0, 0.0},
        {"shorter than the header", good.substr(0, 7), 0, 0.0, 0.0},
        {"empty", std::string(), 0, 0.0, 0.0},
        {"foreign magic", flip(0), 0, 0.0, 0.0},
        {"unknown version", flip(8), 0, 0.0, 0.0},
        {"trailing garbage", good + "xyz", 3, 301.0, 88.25},
        {"a changed hour", hourOf(1, 12345), 2, 301.0, 0.0},
        // A record of an hour 168 before the newest one: outside every window.
        {"an hour too old", good + tooOld.substr(kHeader), 3, 301.0, 88.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Fresh();
        w->Enter(f.now, 0, 0, 5.0, 0, 0);  // whatever was there goes
        EXPECT_EQ(LoadWindowsFile(*w, c.bytes), c.loaded);
        const RangePlot week = w->Merged(f.now, 168);
        EXPECT_EQ(At(week, 3, 180), c.newest);
        EXPECT_EQ(At(week, 1, 359), c.middle);
        EXPECT_EQ(At(week, 0, 0), 0.0);
        EXPECT_EQ(At(w->Merged(f.now - 168 * kHour, 1), 2, 77), 0.0);

        // Read from a file in small uneven pieces, record by record: the same hours.
        auto read = Fresh();
        std::size_t at = 0;
        EXPECT_EQ(
            LoadWindowsFile(
                *read,
                [&](char* to, std::size_t size) {
                    const std::size_t n = std::min({size, std::size_t{7}, c.bytes.size() - at});
                    std::memcpy(to, c.bytes.data() + at, n);
                    at += n;
                    return n;
                }),
            c.loaded);
        EXPECT_EQ(WindowsFileImage(*read), WindowsFileImage(*w));
    }
}

// A read that fails midway (the reader gives no more bytes) loads the records read before.
TEST(RangeWindowsFileTest, AFailedReadLoadsTheRecordsBeforeIt) {
    FileFixture f;
    const std::string good = WindowsFileImage(*f.windows);
    auto w = Fresh();
    std::size_t at = 0;
    const std::size_t stop = kHeader + 2 * kRecord + 100;
    EXPECT_EQ(LoadWindowsFile(*w,
                              [&](char* to, std::size_t size) {
                                  const std::size_t n = std::min(size, stop - at);
                                  std::memcpy(to, good.data() + at, n);
                                  at += n;
                                  return n;
                              }),
              2);
    EXPECT_EQ(WindowsFileImage(*w), good.substr(0, kHeader + 2 * kRecord));
}

// The reader behind both record files: exact amounts however the bytes arrive, and a length
// field larger than the file costs only the bytes that are there.
TEST(RecordFileTest, ExactReaderTakesWhatArrivesAndNoMore) {
    std::string file(300'000, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
    struct Case {
        std::size_t fileSize, step, limit, first, second;
        bool secondWhole;
    };
    const Case cases[] = {
        {300'000, 300'000, 1u << 26, 12, 200'000, true},  // a record over several pieces
        {300'000, 13, 1u << 26, 12, 200'000, true},       // the bytes arrive a few at a time
        {100, 7, 1u << 26, 12, 2'097'152, false},         // a length far beyond the file
        {300'000, 300'000, 1000, 12, 2000, false},        // beyond the reader's limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize * 1000 + c.step);
        std::size_t at = 0;
        const ReadFileBytesInto read = [&](char* to, std::size_t size) {
            const std::size_t n = std::min({size, c.step, c.fileSize - at});
            std::memcpy(to, file.data() + at, n);
            at += n;
            return n;
        };
        ExactReader reader(read, c.limit);
        std::string buffer;
        ASSERT_TRUE(reader.Append(buffer, c.first));
        EXPECT_EQ(reader.Append(buffer, c.second), c.secondWhole);
        const std::size_t expected =
            c.second > c.limit - c.first ? c.first : std::min(c.first + c.second, c.fileSize);
        EXPECT_EQ(buffer, file.substr(0, expected));
        EXPECT_LT(buffer.capacity(), expected + 140'000);
    }
}

// CRC-32 (IEEE, as zlib), bit by bit.
std::uint32_t BitwiseCrc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

// A record of the file made by hand: `start`, `positions`, one entry at band 0, degree 9.
std::string Record(std::int64_t start, std::uint32_t positions, RangeEntry entry) {
    RangePlot plot{};
    plot[0][9] = entry;
    std::string r;
    for (int i = 0; i < 8; ++i)
        r += static_cast<char>((static_cast<std::uint64_t>(start) >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) r += static_cast<char>((positions >> (8 * i)) & 0xFF);
    r += RangePlotBytes(plot);
    const std::uint32_t crc = BitwiseCrc32(r);
    for (int i = 0; i < 4; ++i) r += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return r;
}

TEST(RangeWindowsFileTest, EachRecordIsCheckedBeyondItsChecksum) {
    ASSERT_EQ(BitwiseCrc32("123456789"), 0xCBF43926u);
    const std::int64_t hour = Utc(2026, 6, 1, 12, 0);
    const std::string header("DRVRWIN1\x01\x00\x00\x00", 12);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string records;
        int loaded;
        double distance;  // band 0, degree 9 of the hour
        std::uint32_t positions;
    };
    const Case cases[] = {
        {"sound", Record(hour, 4, {50.0, 1.0, 2.0}), 1, 50.0, 4},
        {"hour start off the hour", Record(hour + 1, 4, {50.0, 1.0, 2.0}), 0, 0.0, 0},
        {"negative distance", Record(hour, 4, {-1.0, 1.0, 2.0}), 0, 0.0, 0},
        {"distance not a number", Record(hour, 4, {nan, 1.0, 2.0}), 0, 0.0, 0},
        {"infinite distance", Record(hour, 4, {inf, 1.0, 2.0}), 0, 0.0, 0},
        {"latitude not a number", Record(hour, 4, {50.0, nan, 2.0}), 0, 0.0, 0},
        {"infinite longitude", Record(hour, 4, {50.0, 1.0, -inf}), 0, 0.0, 0},
        {"the same hour twice: the first stays",
         Record(hour, 4, {50.0, 1.0, 2.0}) + Record(hour, 9, {70.0, 1.0, 2.0}), 1, 50.0, 4},
        {"a damaged record between sound ones",
         Record(hour - kHour, 1, {10.0, 0, 0}) + Record(hour, 2, {nan, 0, 0}) +
             Record(hour, 3, {30.0, 0, 0}),
         2, 30.0, 3},
        // The same ring slot 168 hours apart: the newer hour wins whatever the order.
        {"older hour after newer",
         Record(hour, 5, {40.0, 0, 0}) + Record(hour - 168 * kHour, 6, {90.0, 0, 0}), 1, 40.0, 5},
        {"newer hour after older",
         Record(hour - 168 * kHour, 6, {90.0, 0, 0}) + Record(hour, 5, {40.0, 0, 0}), 1, 40.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Fresh();
        EXPECT_EQ(LoadWindowsFile(*w, header + c.records), c.loaded);
        EXPECT_EQ(At(w->Merged(hour, 1), 0, 9), c.distance);
        EXPECT_EQ(w->History(hour).back().positions, c.positions);
    }
    // What the program writes is what a hand-made record holds.
    auto w = Fresh();
    w->Enter(hour + 59, 0, 9, 50.0, 1.0, 2.0);
    w->Enter(hour + 60, 0, 9, 20.0, 1.0, 2.0);
    EXPECT_EQ(WindowsFileImage(*w), header + Record(hour, 2, {50.0, 1.0, 2.0}));
}

// Saved while the clock ran ahead, loaded after it was set back: the hours after the station's
// hour go, the hours before it stay, and the windows take positions at once (a month ahead, the
// saved week holds only hours ahead; kept, they would refuse every position for a month).
TEST(RangeWindowsFileTest, LoadingAfterTheClockWasSetBackDropsTheHoursAhead) {
    const std::int64_t now = Utc(2026, 4, 1, 8, 30);
    struct Case {
        const char* what;
        std::int64_t ahead;
        int loaded;
    };
    const Case cases[] = {{"an hour ahead", kHour, 2}, {"a month ahead", 720 * kHour, 0}};
    for (const Case& c : cases) {
        auto saved = Fresh();
        saved->Enter(now - 5 * kHour, 0, 1, 10.0, 1.0, 2.0);
        saved->Enter(now, 0, 2, 20.0, 1.0, 2.0);
        saved->Enter(now + c.ahead, 0, 3, 30.0, 1.0, 2.0);
        const std::string image = WindowsFileImage(*saved);

        auto loaded = Fresh();
        EXPECT_EQ(LoadWindowsFile(*loaded, image, now), c.loaded) << c.what;
        if (c.loaded > 0) {
            EXPECT_EQ(loaded->NewestHourStart(), now - now % kHour) << c.what;
            EXPECT_EQ(At(loaded->Merged(now, 24), 0, 1), 10.0) << c.what;
            EXPECT_EQ(At(loaded->Merged(now, 24), 0, 2), 20.0) << c.what;
        } else {
            EXPECT_FALSE(loaded->NewestHourStart().has_value()) << c.what;
        }
        EXPECT_EQ(At(loaded->Merged(now + c.ahead, 1), 0, 3), 0.0) << c.what;
        EXPECT_TRUE(loaded->Enter(now, 0, 4, 40.0, 1.0, 2.0)) << c.what;

        // Without the station's clock the file loads as it was saved, the hour ahead with it.
        auto asSaved = Fresh();
        LoadWindowsFile(*asSaved, image);
        EXPECT_EQ(WindowsFileImage(*asSaved), image) << c.what;
        EXPECT_EQ(At(asSaved->Merged(now + c.ahead, 1), 0, 3), 30.0) << c.what;
    }
}

TEST(RangeWindowsFileTest, HoursThatLeftTheWindowAreNotWritten) {
    const std::int64_t hour = Utc(2026, 6, 1, 12, 0);
    auto w = Fresh();
    w->Enter(hour, 0, 1, 10.0, 0, 0);
    w->Enter(hour + 100 * kHour, 0, 2, 20.0, 0, 0);
    w->Enter(hour + 200 * kHour, 0, 3, 30.0, 0, 0);  // the first hour is now outside
    EXPECT_EQ(WindowsFileImage(*w).size(), kHeader + 2 * kRecord);
    auto loaded = Fresh();
    EXPECT_EQ(LoadWindowsFile(*loaded, WindowsFileImage(*w)), 2);
}

}  // namespace
}  // namespace drevanto
