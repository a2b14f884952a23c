// SPDX-License-Identifier: GPL-3.0-or-later
// The synthetic receiver's reception model: its command-line grammar, its curve, and the traffic
// it lets through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FeedSimOptions.h"
#include "QualityCompare.h"
#include "SyntheticTraffic.h"

namespace {

using drevanto::feedsim::ParseOptions;
using drevanto::feedsim::ParseReception;
using drevanto::feedsim::ReceptionModel;
using drevanto::feedsim::SyntheticOf;
using drevanto::feedsim::SyntheticOptions;
using drevanto::feedsim::SyntheticTraffic;

TEST(ReceptionModelTest, ReadsTheGrammarAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        double range;
        std::vector<ReceptionModel::Part> parts;
    };
    const Case cases[] = {
        {"180", true, 180, {}},
        {"180.5", true, 180.5, {}},
        {"180,0-90:+30", true, 180, {{0, 90, 30}}},
        {"150,350-10:-20,90-180:+12.5", true, 150, {{350, 10, -20}, {90, 180, 12.5}}},
        {"", false, 0, {}},
        {"0", false, 0, {}},
        {"-5", false, 0, {}},
        {"abc", false, 0, {}},
        {"180,", false, 0, {}},
        {"180,0-90", false, 0, {}},
        {"180,0-90:30", false, 0, {}},  // the sign is required
        {"180,0:+30-90", false, 0, {}},
        {"180,0-400:+30", false, 0, {}},
        {"180,x-90:+30", false, 0, {}},
        {"180,0-90:+", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ReceptionModel> model = ParseReception(c.text);
        ASSERT_EQ(model.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(model->rangeNm, c.range);
        ASSERT_EQ(model->parts.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_DOUBLE_EQ(model->parts[i].fromDeg, c.parts[i].fromDeg);
            EXPECT_DOUBLE_EQ(model->parts[i].toDeg, c.parts[i].toDeg);
            EXPECT_DOUBLE_EQ(model->parts[i].extraNm, c.parts[i].extraNm);
        }
    }
}

TEST(ReceptionModelTest, TheCurveFallsThroughOneHalfAtTheRangeOfItsBearing) {
    const ReceptionModel model = *ParseReception("180,0-90:+30,350-10:-20");
    EXPECT_DOUBLE_EQ(model.HalfRangeNm(45), 210);
    EXPECT_DOUBLE_EQ(model.HalfRangeNm(180), 180);
    EXPECT_DOUBLE_EQ(model.HalfRangeNm(355), 160);  // the part across north
    EXPECT_DOUBLE_EQ(model.HalfRangeNm(5), 190);    // both parts
    EXPECT_DOUBLE_EQ(model.Arrives(180, 180), 0.5);
    EXPECT_DOUBLE_EQ(model.Arrives(210, 45), 0.5);
    EXPECT_GT(model.Arrives(160, 180), 0.99);
    EXPECT_LT(model.Arrives(200, 180), 0.01);
}

TEST(ReceptionModelTest, OptionsCarryTheModelAndSeedIntoTheTraffic) {
    const auto parsed = ParseOptions(
        {"--synthetic", "--home", "52,5", "--reception", "180,0-90:+30", "--seed", "7"});
    ASSERT_TRUE(parsed) << parsed.message;
    const SyntheticOptions s = SyntheticOf(parsed.value->options, 100);
    ASSERT_TRUE(s.reception.has_value());
    EXPECT_DOUBLE_EQ(s.reception->HalfRangeNm(45), 210);
    EXPECT_EQ(s.seed, 7u);
    EXPECT_DOUBLE_EQ(s.startUnixTime, 100);

    EXPECT_FALSE(ParseOptions({"--synthetic", "--home", "52,5", "--reception", "x"}));
    EXPECT_FALSE(ParseOptions({"--reception", "180", "file.txt"}));
    EXPECT_FALSE(ParseOptions({"--synthetic", "--home", "52,5", "--seed", "-1"}));
}

// The positions of the traffic's MSG 3 lines by aircraft and time ("IDENT DATE TIME").
std::map<std::string, std::string> PositionsByAircraftAndTime(const SyntheticOptions& options,
                                                              int ticks) {
    SyntheticTraffic traffic(options);
    std::map<std::string, std::string> positions;
    std::string out;
    for (int t = 0; t < ticks; ++t) traffic.NextTick(out);
    std::size_t at = 0;
    while ((at = out.find("MSG,3,", at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end;
        std::vector<std::string> f;
        std::size_t from = 0;
        for (std::size_t c = line.find(','); c != std::string::npos; c = line.find(',', from)) {
            f.push_back(line.substr(from, c - from));
            from = c + 1;
        }
        if (f.size() < 16 || f[14].empty()) continue;
        positions[f[4] + " " + f[6] + " " + f[7]] = f[14] + "," + f[15];
    }
    return positions;
}

// Two receivers at one site of one random seed and start hear the same aircraft on the same
// tracks, however differently each hears them.
TEST(ReceptionModelTest, OneRandomSeedAndStartFlyTheSameAircraftForEveryReception) {
    SyntheticOptions roof;
    roof.homeLatitude = 52;
    roof.homeLongitude = 5;
    // A small sky that the aircraft cross in minutes: most of those heard late were made
    // during the run.
    roof.aircraft = 60;
    roof.maxRangeNm = 40;
    roof.startUnixTime = 1700000000;
    roof.seed = 11;
    roof.reception = ParseReception("30");
    SyntheticOptions mast = roof;
    mast.reception = ParseReception("30,0-90:+10,180-270:-15");
    const auto a = PositionsByAircraftAndTime(roof, 15000);
    const auto b = PositionsByAircraftAndTime(mast, 15000);
    int common = 0;
    int differing = 0;
    std::set<std::string> idents;
    for (const auto& [key, position] : a) {
        idents.insert(key.substr(0, key.find(' ')));
        const auto other = b.find(key);
        if (other == b.end()) continue;
        ++common;
        if (other->second != position) ++differing;
    }
    // Each hears its own share of the messages, but wherever both heard an aircraft at one
    // time, it was at the same place; and they hear the same aircraft.
    EXPECT_GT(common, 500) << a.size() << " " << b.size();
    EXPECT_EQ(differing, 0) << "of " << common;
    int heardByBoth = 0;
    for (const auto& [key, position] : b) {
        if (key.find(' ') != std::string::npos && idents.count(key.substr(0, key.find(' '))) != 0) {
            ++heardByBoth;
        }
    }
    EXPECT_GT(heardByBoth, static_cast<int>(b.size()) * 9 / 10);
    EXPECT_NE(a, b);
    // Another random seed is another traffic.
    SyntheticOptions other = roof;
    other.seed = 12;
    const auto c = PositionsByAircraftAndTime(other, 15000);
    int shared = 0;
    for (const auto& [key, position] : c) shared += a.count(key) != 0 ? 1 : 0;
    EXPECT_LT(shared, static_cast<int>(c.size()) / 10);
}

constexpr double kDeg = std::numbers::pi / 180.0;

double DistanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double dp = (lat2 - lat1) * kDeg;
    const double dl = (lon2 - lon1) * kDeg;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(lat1 * kDeg) *
                                                               std::cos(lat2 * kDeg) *
                                                               std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * 3440.065 * std::asin(std::sqrt(h));
}

// MSG 3 positions of the traffic within `halfWidth` NM of `distance` from home (52, 5).
int PositionsNear(const SyntheticOptions& options, double distance, double halfWidth, int ticks) {
    SyntheticTraffic traffic(options);
    std::string out;
    int n = 0;
    for (int t = 0; t < ticks; ++t) {
        out.clear();
        traffic.NextTick(out);
        std::size_t at = 0;
        while ((at = out.find("MSG,3,", at)) != std::string::npos) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            at = end;
            // Fields 15 and 16 (1-based) are latitude and longitude.
            std::vector<std::string> f;
            std::size_t from = 0;
            for (std::size_t c = line.find(','); c != std::string::npos; c = line.find(',', from)) {
                f.push_back(line.substr(from, c - from));
                from = c + 1;
            }
            if (f.size() < 16 || f[14].empty() || f[15].empty()) continue;
            const double d = DistanceNm(52, 5, std::stod(f[14]), std::stod(f[15]));
            if (std::fabs(d - distance) <= halfWidth) ++n;
        }
    }
    return n;
}

TEST(ReceptionModelTest, WithASeedHalfOfThePositionsNearTheRangeArrive) {
    SyntheticOptions everything;
    everything.homeLatitude = 52;
    everything.homeLongitude = 5;
    everything.aircraft = 1000;
    everything.seed = 12;
    everything.reception = ParseReception("5000");
    SyntheticOptions modelled = everything;
    modelled.reception = ParseReception("120");

    const int ticks = 3000;  // 300 simulated seconds
    const int all = PositionsNear(everything, 120, 2, ticks);
    const int passed = PositionsNear(modelled, 120, 2, ticks);
    ASSERT_GT(all, 1000);
    EXPECT_NEAR(static_cast<double>(passed) / all, 0.5, 0.07) << passed << " of " << all;
    // The same random seed gives the same traffic.
    EXPECT_EQ(PositionsNear(modelled, 120, 2, 200), PositionsNear(modelled, 120, 2, 200));
}

}  // namespace

// Two periods of a simulated receiver through the feed engine into the quality cells: the second
// day with a third of the traffic and 30 NM more in 0-90 degrees. Each period's reliable range
// lies within 10 NM of the model where it has one, and the comparison says "better" by the
// model's difference in that quadrant and "same" elsewhere.
namespace {

class StillClockForEngine final : public drevanto::Clock {
  public:
    std::int64_t UtcTicksSince1601() const override { return 0; }
    drevanto::DateTime LocalNow() const override {
        return drevanto::DateTime{2025, 12, 13, 0, 0, 0, 0};
    }
};

void RunPeriod(drevanto::FeedEngine& engine, int aircraft, const char* reception, double start,
               int seconds, std::uint64_t seed) {
    SyntheticOptions o;
    o.homeLatitude = 52;
    o.homeLongitude = 5;
    o.aircraft = aircraft;
    o.startUnixTime = start;
    o.seed = seed;
    o.reception = ParseReception(reception);
    SyntheticTraffic traffic(o);
    std::string out;
    for (int t = 0; t < seconds * 10; ++t) {
        traffic.NextTick(out);
        if (out.size() > 65536) {
            engine.Intake().ProcessFeedChunk(out);
            out.clear();
        }
    }
    engine.Intake().ProcessFeedChunk(out);
}

TEST(ReceptionModelTest, TwoPeriodsThroughTheEngineShowTheBetterQuadrant) {
    using namespace drevanto;
    OperatingSettings settings;
    settings.homeLatitude = 52.0;
    settings.homeLongitude = 5.0;
    settings.filterRangeNm = 999.0;
    RegionalFormat format;
    StillClockForEngine clock;
    FeedEngine engine(settings, format, clock);
    engine.Flights().MarkAllFree();
    engine.SetQualityTime(WindowTime::LineTime);
    engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
    const double day0 = 1765584000;  // 2025-12-13 00:00 UTC
    RunPeriod(engine, 1000, "180", day0, 900, 1);
    RunPeriod(engine, 330, "180,0-90:+30", day0 + 86400, 1500, 2);
    const std::vector<QualityDay> days = engine.Quality().Unsaved();
    ASSERT_EQ(days.size(), 2u);
    QualityTable before;
    AddDay(before, days[0]);
    QualityTable after;
    AddDay(after, days[1]);
    const QualityAnalysis a = AnalyseQuality(before);
    const QualityAnalysis b = AnalyseQuality(after);
    int valuesA = 0;
    int valuesB = 0;
    for (int s = 0; s < kQualitySectors; ++s) {
        const std::size_t i = static_cast<std::size_t>(3 * kQualitySectors + s);
        if (a.sectors[i].reliableNm) {
            ++valuesA;
            EXPECT_NEAR(*a.sectors[i].reliableNm, 180.0, 10.0) << s;
        }
        if (b.sectors[i].reliableNm) {
            ++valuesB;
            EXPECT_NEAR(*b.sectors[i].reliableNm, s < 9 ? 210.0 : 180.0, 10.0) << s;
        }
    }
    EXPECT_GE(valuesA, 30);
    EXPECT_GE(valuesB, 24);
    const QualityComparison c = CompareQuality(a, b);
    for (int s = 0; s < kQualitySectors; ++s) {
        const SectorComparison& sector = c[static_cast<std::size_t>(3 * kQualitySectors + s)];
        if (sector.verdict == "too little traffic") continue;
        if (s < 9) {
            EXPECT_EQ(sector.verdict, "better") << s;
            EXPECT_NEAR(*sector.diffNm, 30.0, 10.0) << s;
        } else {
            EXPECT_EQ(sector.verdict, "same") << s;
        }
    }
}

}  // namespace

// The simulated receiver's Beast stream through the feed engine: each quality cell's median
// signal follows the simulated link (free-space loss with a little fading, as the receiver's
// amplitude byte) at the ring's centre within 1.5 dB, and positions carry no signal that the
// link did not give them.
namespace {

TEST(ReceptionModelTest, EachCellsMedianSignalFollowsTheSimulatedLink) {
    using namespace drevanto;
    OperatingSettings settings;
    settings.homeLatitude = 52.0;
    settings.homeLongitude = 5.0;
    settings.filterRangeNm = 999.0;
    RegionalFormat format;
    StillClockForEngine clock;
    FeedEngine engine(settings, format, clock);
    engine.Flights().MarkAllFree();
    engine.SetQualityTime(WindowTime::LineTime);
    engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
    const double day0 = 1765584000;  // 2025-12-13 00:00 UTC
    engine.Intake().SetFormat(FeedFormat::Beast);
    engine.Intake().SetBeastStart(day0);

    SyntheticOptions o;
    o.homeLatitude = 52;
    o.homeLongitude = 5;
    o.aircraft = 1000;
    o.startUnixTime = day0;
    o.seed = 3;
    o.reception = ParseReception("220,90-180:-120");
    o.beast = true;
    SyntheticTraffic traffic(o);
    std::string out;
    for (int t = 0; t < 900 * 10; ++t) {
        traffic.NextTick(out);
        if (out.size() > 65536) {
            engine.Intake().ProcessFeedChunk(out);
            out.clear();
        }
    }
    engine.Intake().ProcessFeedChunk(out);

    const std::vector<QualityDay> days = engine.Quality().Unsaved();
    ASSERT_EQ(days.size(), 1u);
    QualityTable table;
    AddDay(table, days[0]);
    int checked = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < table.signal.Count(); ++i) {
        const std::size_t cell = table.signal.CellAt(i);
        const int ring = static_cast<int>(cell % kQualityRings);
        std::uint64_t levels = 0;
        for (const std::uint32_t c : table.signal.BinsAt(i)) levels += c;
        // Every position of the Beast stream has its level.
        EXPECT_EQ(levels, table.positions[cell]) << cell;
        // Inside 10 NM the link is stronger than the byte can carry.
        if (ring < 2 || levels < 30) continue;
        const double centre = (ring + 0.5) * kQualityRingNm;
        const double difference =
            *CellSignalQuantile(table, cell, 0.5) - drevanto::feedsim::SyntheticSignalDbfs(centre);
        EXPECT_NEAR(difference, 0.0, 1.5) << "cell " << cell << " ring " << ring;
        worst = std::max(worst, std::abs(difference));
        ++checked;
    }
    std::printf("%d cells compared with the link, the largest difference %.2f dB\n", checked,
                worst);
    EXPECT_GE(checked, 500);

    // Where the model ends reception at 100 NM instead of 220 NM, it ends while the signal is
    // still well above the weakest signals decoded (7 dB by free-space loss): "obstruction";
    // elsewhere it ends among the weakest signals: "signal".
    const QualityAnalysis a = AnalyseQuality(table);
    ASSERT_TRUE(a.weakestDbfs);
    for (int s = 10; s < 17; ++s) {
        const SectorQuality& q = a.sectors[static_cast<std::size_t>(3 * kQualitySectors + s)];
        if (q.edgeSignalDbfs) {
            EXPECT_GT(*q.edgeSignalDbfs, *a.weakestDbfs + 3.0) << s;
        }
        if (q.reliableNm) {
            EXPECT_EQ(QualityLimit(q, std::nullopt, a.weakestDbfs), "obstruction") << s;
        }
    }
    int signalLimited = 0;
    for (int s = 19; s < 36; ++s) {
        const SectorQuality& q = a.sectors[static_cast<std::size_t>(3 * kQualitySectors + s)];
        if (QualityLimit(q, std::nullopt, a.weakestDbfs) == "signal") ++signalLimited;
    }
    std::printf("%d of 17 sectors limited by the signal\n", signalLimited);
    EXPECT_GE(signalLimited, 14);
}

}  // namespace
