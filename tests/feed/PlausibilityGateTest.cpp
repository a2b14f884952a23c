// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Number.h"
#include "PlausibilityGate.h"
#include "RangePlot.h"
#include "trigo.h"

namespace drevanto {
namespace {

// --- line time ---

std::int64_t Utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    const sys_days date = year{y} / month{m} / day{d};
    return date.time_since_epoch().count() * 86400LL + hh * 3600LL + mm * 60LL + ss;
}

TEST(LineTimeSecondsTest, ReadsTheFeedsDateAndTimeAsUtc) {
    struct Row {
        const char* date;
        const char* time;
        std::optional<double> seconds;
    };
    const Row rows[] = {
        {"1970/01/01", "00:00:00.000", 0.0},
        {"2026/12/12", "16:24:20.123", Utc(2026, 12, 12, 16, 24, 20) + 0.123},
        {"2026/12/12", "16:24:20", Utc(2026, 12, 12, 16, 24, 20)},
        {"2026/12/12", "16:24:20.5", Utc(2026, 12, 12, 16, 24, 20) + 0.5},
        {" 2026/12/12 ", " 23:59:59.999 ", Utc(2026, 12, 12, 23, 59, 59) + 0.999},
        {"2024/02/29", "12:00:00.000", Utc(2024, 2, 29, 12, 0, 0)},  // leap day
        {"2000/02/29", "00:00:00.000", Utc(2000, 2, 29, 0, 0, 0)},
        {"2106/02/07", "06:28:16.000", 4294967296.0},  // beyond 32 bits
        // Unreadable: nothing.
        {"", "16:24:20.123", std::nullopt},
        {"2026/12/12", "", std::nullopt},
        {"2026-12-12", "16:24:20.123", std::nullopt},
        {"12/12/2026", "16:24:20.123", std::nullopt},
        {"2026/2/3", "16:24:20.123", std::nullopt},
        {"2026/13/01", "16:24:20.123", std::nullopt},
        {"2026/00/01", "16:24:20.123", std::nullopt},
        {"2026/02/30", "16:24:20.123", std::nullopt},
        {"2025/02/29", "16:24:20.123", std::nullopt},
        {"2026/12/00", "16:24:20.123", std::nullopt},
        {"2026/12/12", "24:00:00.000", std::nullopt},
        {"2026/12/12", "12:60:00.000", std::nullopt},
        {"2026/12/12", "12:00:61.000", std::nullopt},
        {"2016/12/31", "23:59:60.000", std::nullopt},  // leap seconds are not in the feed
        {"1969/12/31", "23:59:59.000", std::nullopt},
        {"0000/01/01", "00:00:00.000", std::nullopt},
        {"2026/12/12", "1:00:00.000", std::nullopt},
        {"2026/12/12", "12:00:00.", std::nullopt},
        {"2026/12/12", "12:00:00,123", std::nullopt},
        {"2026/12/12", "12:00:00.12a", std::nullopt},
        {"2026/12/12", "12:00:00.-1", std::nullopt},
        {"2026/12/12", "12:00:00.1e3", std::nullopt},
        {"+026/12/12", "12:00:00.000", std::nullopt},
        {"2026/x1/12", "12:00:00.000", std::nullopt},
        {"2026/12/12", "-1:00:00.000", std::nullopt},
        {"2026/12/12", "12:00:+1.000", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto got = LineTimeSeconds(r.date, r.time);
        ASSERT_EQ(got.has_value(), r.seconds.has_value()) << r.date << " " << r.time;
        if (got) {
            EXPECT_NEAR(*got, *r.seconds, 1e-6) << r.date << " " << r.time;
        }
    }
}

// The fraction of a second is the decimal read as ScanDecimal reads "0.ddd", to the bit: every
// fraction of 1 to 3 digits (what receivers send) and longer ones up to 20 digits.
TEST(LineTimeSecondsTest, FractionsAreReadToTheBitAsDecimals) {
    const double whole = static_cast<double>(Utc(2026, 12, 12, 16, 24, 20));
    std::vector<std::string> fractions;
    for (int digits = 1; digits <= 3; ++digits) {
        int limit = 1;
        for (int i = 0; i < digits; ++i) limit *= 10;
        for (int n = 0; n < limit; ++n) {
            std::string f = std::to_string(n);
            fractions.push_back(std::string(static_cast<std::size_t>(digits) - f.size(), '0') + f);
        }
    }
    std::uint64_t x = 88172645463325252ULL;  // xorshift: the same digits on every run
    for (int length = 4; length <= 20; ++length) {
        for (int k = 0; k < 500; ++k) {
            std::string f;
            for (int i = 0; i < length; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                f += static_cast<char>('0' + x % 10);
            }
            fractions.push_back(f);
        }
    }
    fractions.insert(fractions.end(), {"999999999999999", "9999999999999999", "000000000000001",
                                       "5000000000000000000"});
    for (const std::string& f : fractions) {
        const auto got = LineTimeSeconds("2026/12/12", "16:24:20." + f);
        const auto fraction = ScanDecimal("0." + f, '.');
        ASSERT_TRUE(got && fraction) << f;
        EXPECT_EQ(*got, whole + *fraction) << f;
    }
}

// The date and second of the line before are remembered: lines read one after the other give
// what each gives read on its own (on a thread of its own, which remembers nothing), whatever
// changed between them.
TEST(LineTimeSecondsTest, LinesAfterOthersReadAsOnTheirOwn) {
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"2026/12/12", "10:00:00.500"},  {"2026/12/12", "10:00:00.501"},
        {"2026/12/13", "25:00:00.000"},  // a new date, the time wrong
        {"2026/12/13", "10:00:00.250"},  // the second before, another date
        {"2026/12/12", "10:00:00.999"},  {"2026/12/12", "10:00:00.12a"},
        {"2026/12/12", "10:00:00.1"},    {"2026/12/12", "10:00:00.1234"},
        {"2026/12/12", "10:00:00"},      {"2026/12/12", "10:00:00.000"},
        {" 2026/12/12", "10:00:00.001"}, {"2026/12/12", " 10:00:00.002"},
        {"2026/12/12", "10:00:00.003 "}, {"2026/02/30", "10:00:00.004"},
        {"2026/12/12", "10:00:00,005"},  {"2026/12/12", "10:00:01.006"},
        {"2026/12/12", "10:00:00.007"},  {"2026/12/12", "10:00:00./00"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [date, time] = lines[i];
        const std::optional<double> inSequence = LineTimeSeconds(date, time);
        std::optional<double> alone;
        std::thread([&] { alone = LineTimeSeconds(date, time); }).join();
        EXPECT_EQ(inSequence, alone) << i << ": " << date << " " << time;
    }
}

// --- one aircraft, step by step ---

constexpr double kLat = 52.0;
constexpr double kLon = 4.5;
constexpr double kDegPerNm = 1.0 / 60.0;  // along a meridian

TEST(PlausibilityGateTest, LimitsOfTimeAndDistance) {
    // A reference at (kLat, kLon) at t = 1000; the next position north of it.
    struct Row {
        double dt;       // seconds after the reference
        double northNm;  // distance from it
        GateVerdict verdict;
    };
    const Row rows[] = {
        {0.0, 0.0, GateVerdict::Accepted},
        {0.0, 1.99, GateVerdict::Accepted},  // 2 NM of slack even at the same second
        {0.0, 2.01, GateVerdict::TooFar},
        {36.0, 11.99, GateVerdict::Accepted},  // 2 + 1000 kt x 36 s = 12 NM
        {36.0, 12.01, GateVerdict::TooFar},
        {-36.0, 11.99, GateVerdict::Accepted},  // the reference is the later one
        {-36.0, 12.01, GateVerdict::TooFar},
        {120.0, 35.3, GateVerdict::Accepted},  // 2 + 33.33 NM at the 120 s limit
        {120.0, 35.4, GateVerdict::TooFar},
        {120.001, 1.0, GateVerdict::NoRecentReference},
        {-120.0, 1.0, GateVerdict::Accepted},
        {-120.001, 1.0, GateVerdict::NoRecentReference},
        {3600.0, 1.0, GateVerdict::NoRecentReference},
        {std::nan(""), 1.0, GateVerdict::NoRecentReference},
        {5.0, 3000.0, GateVerdict::TooFar},
    };
    for (const Row& r : rows) {
        PlausibilityGate gate;
        ASSERT_EQ(gate.Judge(7, 1000.0, kLat, kLon), GateVerdict::NoRecentReference);
        GateDetail detail;
        EXPECT_EQ(gate.Judge(7, 1000.0 + r.dt, kLat + r.northNm * kDegPerNm, kLon, &detail),
                  r.verdict)
            << "dt " << r.dt << " north " << r.northNm;
        if (r.verdict != GateVerdict::NoRecentReference) {
            EXPECT_NEAR(detail.distanceNm, r.northNm, 1e-6) << r.dt;
            EXPECT_NEAR(detail.limitNm, 2.0 + std::fabs(r.dt) / 3.6, 1e-9) << r.dt;
            EXPECT_EQ(detail.secondsSincePrevious, r.dt);
        }
    }
}

// Verdicts of a sequence of positions of slot 3, one per second, given as NM north of the site.
std::vector<GateVerdict> Verdicts(const std::vector<double>& northNm, double step = 1.0) {
    PlausibilityGate gate;
    std::vector<GateVerdict> out;
    double t = 5000.0;
    for (double n : northNm) {
        out.push_back(gate.Judge(3, t, kLat + n * kDegPerNm, kLon));
        t += step;
    }
    return out;
}

TEST(PlausibilityGateTest, EveryJudgedPositionBecomesTheReference) {
    using V = GateVerdict;
    const V A = V::Accepted, N = V::NoRecentReference, F = V::TooFar;
    struct Row {
        const char* what;
        std::vector<double> northNm;  // 0.1 NM apart is a plausible track at 1 s steps
        std::vector<V> verdicts;
    };
    const Row rows[] = {
        {"a clean track", {10.0, 10.1, 10.2, 10.3}, {N, A, A, A}},
        {"one wrong position costs the next good one",
         {10.0, 10.1, 510.0, 10.3, 10.4, 10.5},
         {N, A, F, F, A, A}},
        {"a wrong first position", {3010.0, 10.1, 10.2, 10.3}, {N, F, A, A}},
        {"two wrong first positions agreeing: nothing to tell them from a track",
         {3010.0, 3010.0, 10.2, 10.3, 10.4},
         {N, A, F, F, F}},
        {"a repeated wrong position",
         {10.0, 10.1, 110.0, 110.0, 110.0, 10.5, 10.6},
         {N, A, F, F, F, F, A}},
        {"a steadily shifted run",
         {10.0, 10.1, 1010.2, 1010.3, 1010.4, 1010.5, 10.6, 10.7},
         {N, A, F, F, F, F, F, A}},
        {"alternating wrong and good",
         {10.0, 10.1, 900.0, 10.3, 900.0, 10.5, 10.6},
         {N, A, F, F, F, F, A}},
        {"jumps of 100 to 3000 NM in a row",
         {10.0, 110.0, 510.0, 1010.0, 3010.0, 10.5, 10.6},
         {N, F, F, F, F, F, A}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Verdicts(r.northNm), r.verdicts) << r.what;
    }
    // The two wrong first positions: the good track locks out while the wrong accepted one is
    // within 120 s, then comes back.
    std::vector<double> track = {3010.0, 3010.0};
    for (int i = 0; i < 130; ++i) track.push_back(10.0 + 0.1 * i);
    const auto v = Verdicts(track);
    EXPECT_EQ(v[121], F);  // 120 s after the wrong accepted one
    EXPECT_EQ(v[122], A);
}

TEST(PlausibilityGateTest, SlotsAreIndependentAndForgetStartsAfresh) {
    PlausibilityGate gate;
    EXPECT_EQ(gate.Judge(0, 0.0, kLat, kLon), GateVerdict::NoRecentReference);
    EXPECT_EQ(gate.Judge(1999, 0.0, kLat + 10, kLon), GateVerdict::NoRecentReference);
    EXPECT_EQ(gate.Judge(0, 1.0, kLat, kLon), GateVerdict::Accepted);
    EXPECT_EQ(gate.Judge(1999, 1.0, kLat + 10, kLon), GateVerdict::Accepted);
    gate.Forget(0);
    EXPECT_EQ(gate.Judge(0, 2.0, kLat, kLon), GateVerdict::NoRecentReference);
    EXPECT_EQ(gate.Judge(1999, 2.0, kLat + 10, kLon), GateVerdict::Accepted);
    gate.Clear();
    EXPECT_EQ(gate.Judge(0, 3.0, kLat, kLon), GateVerdict::NoRecentReference);
    EXPECT_EQ(gate.Judge(1999, 3.0, kLat + 10, kLon), GateVerdict::NoRecentReference);
    // Slots outside the table keep nothing.
    for (int slot : {-1, 2000, 100000}) {
        EXPECT_EQ(gate.Judge(slot, 4.0, kLat, kLon), GateVerdict::NoRecentReference);
        EXPECT_EQ(gate.Judge(slot, 5.0, kLat, kLon), GateVerdict::NoRecentReference);
        gate.Forget(slot);
    }
}

TEST(PlausibilityGateTest, ReasonTexts) {
    EXPECT_EQ(GateReasonText(GateVerdict::Accepted, {}), "");
    EXPECT_EQ(GateReasonText(GateVerdict::NoRecentReference, {}),
              "implausible: no position of this aircraft within 120 s");
    EXPECT_EQ(GateReasonText(GateVerdict::TooFar, {-10.0, 812.44, 4.7777, false}),
              "implausible: 812.4 NM from the previous position 10.0 s away (at most 4.8 NM)");
    EXPECT_EQ(GateReasonText(GateVerdict::TooFar, {3.0, 100.0, 2.8333, true}),
              "implausible: 100.0 NM from the last accepted position 3.0 s away (at most 2.8 NM)");
}

// --- a feed of several aircraft with wrong positions planted among the real ones ---

constexpr double kEarthRadiusNm = 10800.0 / std::numbers::pi;

struct LatLon {
    double lat;
    double lon;
};

// The point `distanceNm` from `from` on the initial bearing `bearingDeg`.
LatLon Destination(LatLon from, double bearingDeg, double distanceNm) {
    const double rad = std::numbers::pi / 180.0;
    const double p1 = from.lat * rad;
    const double l1 = from.lon * rad;
    const double th = bearingDeg * rad;
    const double dl = distanceNm / kEarthRadiusNm;
    const double p2 =
        std::asin(std::sin(p1) * std::cos(dl) + std::cos(p1) * std::sin(dl) * std::cos(th));
    const double l2 = l1 + std::atan2(std::sin(th) * std::sin(dl) * std::cos(p1),
                                      std::cos(dl) - std::sin(p1) * std::sin(p2));
    return {p2 / rad, l2 / rad};
}

struct Position {
    int slot;
    double t;
    double altitudeFt;
    LatLon where;
};

// Twelve aircraft flying straight for 15 minutes, a position every 2 to 4 s, interleaved by time.
// Altitudes sit on and around the band edges.
std::vector<Position> CleanFeed() {
    const double altitudes[] = {9999.0,  10000.0, 19999.0, 20000.0, 29999.0, 30000.0,
                                39999.0, 41000.0, 500.0,   15000.0, 25000.0, 35000.0};
    std::vector<Position> feed;
    for (int k = 0; k < 12; ++k) {
        const LatLon start = Destination({kLat, kLon}, 30.0 * k + 7.0, 60.0 + 12.0 * k);
        const double heading = 30.0 * k + 100.0;
        const double knots = 250.0 + 25.0 * k;
        const double step = 2.0 + (k % 3);
        for (double s = 0.0; s <= 900.0; s += step) {
            // Climbing aircraft 0 crosses 10000 ft half way.
            const double alt = k == 0 ? 9990.0 + s / 45.0 : altitudes[k];
            feed.push_back(
                {k, 1.8e9 + s + 0.1 * k, alt, Destination(start, heading, knots * s / 3600.0)});
        }
    }
    std::stable_sort(feed.begin(), feed.end(),
                     [](const Position& a, const Position& b) { return a.t < b.t; });
    return feed;
}

// The same feed with wrong positions planted: single jumps of 100 to 3000 NM, repeated ones, a
// steadily shifted run, and wrong first positions.
std::vector<Position> PlantedFeed(const std::vector<Position>& clean) {
    const double jumps[] = {100.0, 250.0, 500.0, 1000.0, 3000.0};
    std::vector<int> seen(12, 0);
    std::vector<Position> out;
    int planted = 0;
    for (const Position& p : clean) {
        const int n = seen[static_cast<std::size_t>(p.slot)]++;
        const double jump = jumps[static_cast<std::size_t>((n / 7 + p.slot) % 5)];
        const double bearing = 37.0 * n + 11.0 * p.slot;
        if (n == 0 && p.slot % 2 == 0) {
            // A wrong first position.
            out.push_back({p.slot, p.t - 0.5, p.altitudeFt, Destination(p.where, bearing, jump)});
        }
        out.push_back(p);
        if (n % 23 == 11) {
            // A single wrong position half a second after a good one.
            out.push_back({p.slot, p.t + 0.5, p.altitudeFt, Destination(p.where, bearing, jump)});
            ++planted;
        } else if (n % 41 == 20) {
            // The same wrong position three times.
            const LatLon wrong = Destination(p.where, bearing, jump);
            for (int i = 1; i <= 3; ++i)
                out.push_back({p.slot, p.t + 0.3 * i, p.altitudeFt, wrong});
            ++planted;
        } else if (n % 97 == 50) {
            // A run that follows the real track, shifted by a fixed jump.
            for (int i = 1; i <= 4; ++i) {
                const LatLon moved = Destination(p.where, 30.0 * p.slot + 100.0, 0.1 * i);
                out.push_back(
                    {p.slot, p.t + 0.4 * i, p.altitudeFt, Destination(moved, bearing, jump)});
            }
            ++planted;
        }
    }
    EXPECT_GT(planted, 100);
    return out;
}

std::unique_ptr<RangePlotStore> Plot(const std::vector<Position>& feed, bool gateOn) {
    auto store = std::make_unique<RangePlotStore>();
    PlausibilityGate gate;
    const GreatCircleFrom home(kLat, kLon);
    for (const Position& p : feed) {
        if (gateOn && gate.Judge(p.slot, p.t, p.where.lat, p.where.lon) != GateVerdict::Accepted)
            continue;
        const std::optional<DistanceCourse> dc = home.To(p.where.lat, p.where.lon);
        if (!dc || !dc->course) continue;
        UpdateRange(*store, p.altitudeFt, dc->distanceNm, *dc->course, p.where.lat, p.where.lon);
    }
    return store;
}

TEST(PlausibilityGateTest, PlantedWrongPositionsNeverReachTheRange) {
    const auto clean = CleanFeed();
    const auto planted = PlantedFeed(clean);
    const auto reference = Plot(clean, false);
    const auto gated = Plot(planted, true);
    const auto ungated = Plot(planted, false);

    int cleanCells = 0;
    int keptCells = 0;
    int spoiledWithoutGate = 0;
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t d = 0; d < kDegrees; ++d) {
            const double truth = reference->rangePlot[b][d].distanceNm;
            const double got = gated->rangePlot[b][d].distanceNm;
            ASSERT_LE(got, truth) << "band " << b << " degree " << d;
            if (truth > 0.0) {
                ++cleanCells;
                if (got > 0.0) ++keptCells;
            }
            if (ungated->rangePlot[b][d].distanceNm > truth) ++spoiledWithoutGate;
        }
    }
    ASSERT_GT(cleanCells, 200);
    EXPECT_GE(keptCells * 10, cleanCells * 9) << keptCells << " of " << cleanCells;
    EXPECT_LE(gated->maxDistance.distanceNm, reference->maxDistance.distanceNm);
    // The planted positions do spoil the plot without the gate.
    EXPECT_GT(spoiledWithoutGate, 50);
    EXPECT_GT(ungated->maxDistance.distanceNm, reference->maxDistance.distanceNm + 1000.0);
}

}  // namespace
}  // namespace drevanto
