// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FeedEngine.h"
#include "Number.h"
#include "NumberFormat.h"
#include "RangeWindowsFile.h"
#include "TimeText.h"

namespace drevanto {
namespace {

class FixedClock final : public Clock {
  public:
    DateTime local{2024, 3, 5, 14, 7, 9, 0};
    std::int64_t UtcTicksSince1601() const override { return 0; }
    DateTime LocalNow() const override { return local; }
};

// Appends land in memory, so the log line can be compared exactly.
class MemoryWriter final : public FileWriter {
  public:
    std::string path;
    std::string appended;
    bool fail = false;
    Result<void> ReplaceFile(const std::string&, std::string_view) override {
        return Result<void>::Failed("refused");
    }
    Result<void> AppendToFile(const std::string& p, std::string_view content) override {
        if (fail) return Result<void>::Failed("refused");
        path = p;
        appended += content;
        return Result<void>::Ok();
    }
};

// "MSG,<type>,1,1,<ident>,1,d,t,d,t,<callsign>,<alt>,<gs>,<trk>,<lat>,<lon>,<vr>,<sq>,
//  <alert>,<emerg>,<spi>,<ground>"
std::string Msg(const std::string& type, const std::string& ident, const std::string& callsign,
                const std::string& alt, const std::string& gs, const std::string& trk,
                const std::string& lat, const std::string& lon, const std::string& vr = "",
                const std::string& sq = "", const std::string& flags = ",,,") {
    return "MSG," + type + ",1,1," + ident + ",1,2024/03/05,14:07:09.000,2024/03/05,14:07:09.000," +
           callsign + "," + alt + "," + gs + "," + trk + "," + lat + "," + lon + "," + vr + "," +
           sq + "," + flags;
}

std::string Pos(const std::string& ident, const std::string& alt, const std::string& lat,
                const std::string& lon, const std::string& type = "3") {
    return Msg(type, ident, "", alt, "", "", lat, lon);
}

class FeedEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.homeLatitude = 52.0;
        settings.homeLongitude = 10.0;
        settings.filterRangeNm = 999.0;
        engine = std::make_unique<FeedEngine>(settings, format, clock, writer);
        engine->Flights().MarkAllFree();
        engine->SetCurrentTimeText("1700000000");
        engine->SetBlacklistText("400C7D  //THE FAMOUS G-STRI\r\n");
    }
    const TFlight& SlotOf(const std::string& ident) {
        const int i = engine->Flights().FindFlight(ident);
        EXPECT_LT(i, FlightTable::kSlots) << ident;
        return engine->Flights().Slot(i);
    }
    void Feed(const std::string& line) { engine->Intake().ProcessFeedChunk(line + "\r\n"); }
    double Entry(int band, int degree) {
        return engine->Plot()
            .rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)]
            .distanceNm;
    }

    OperatingSettings settings;
    RegionalFormat format;
    FixedClock clock;
    MemoryWriter writer;
    std::unique_ptr<FeedEngine> engine;
};

TEST_F(FeedEngineTest, IdentityMessageFilesCallsignWithoutCounting) {
    Feed(Msg("1", "4CA2D6", "ABC123", "", "", "", "", ""));
    const TFlight& s = SlotOf("4CA2D6");
    EXPECT_EQ(engine->Flights().FindFlight("4CA2D6"), 0);
    EXPECT_EQ(s.flight, "ABC123");
    EXPECT_EQ(s.status, SlotStatus::Ok);
    EXPECT_EQ(s.lastSeen, "1700000000");
    EXPECT_EQ(engine->Counters().totalMsgCount, 0);
    EXPECT_EQ(engine->Counters().secondMsgCount, 0);
}

TEST_F(FeedEngineTest, FilingRulesPerTransmissionType) {
    Feed(Msg("4", "AAA111", "CS", "1000", "420", "91.5", "53.1", "11.1", "-64", "7000", "1,0,,-1"));
    const TFlight& s = SlotOf("AAA111");
    EXPECT_EQ(s.groundSpeed, "420");
    EXPECT_EQ(s.track, "91.5");
    EXPECT_EQ(s.verticalRate, "-64");
    EXPECT_EQ(s.flight, "");
    EXPECT_EQ(s.altitude, "");
    EXPECT_EQ(s.latitude, "");
    EXPECT_EQ(s.squawk, "");
    EXPECT_EQ(s.alert, "1");
    EXPECT_EQ(s.emergency, "0");
    EXPECT_EQ(s.spi, "");
    EXPECT_EQ(s.onGround, "-1");
    EXPECT_EQ(engine->Counters().totalMsgCount, 0);

    Feed(Msg("6", "AAA111", "", "2000", "", "", "", "", "", "7500", ",,,"));
    EXPECT_EQ(s.altitude, "2000");
    EXPECT_EQ(s.squawk, "7500");
    EXPECT_EQ(s.alert, "1");  // empty flags keep their values
    EXPECT_EQ(s.onGround, "-1");

    Feed(Msg("7", "AAA111", "X", "3000", "1", "2", "3", "4", "5", "6", "0,,,"));
    EXPECT_EQ(s.altitude, "2000");  // unknown types file only the flags, status and time
    EXPECT_EQ(s.alert, "0");
    EXPECT_EQ(s.flight, "");

    // Type 2 is a position with its altitude, speed and track.
    Feed(Msg("2", "AAA111", "", "0", "12", "270", "52.5", "10.0"));
    EXPECT_EQ(s.altitude, "0");
    EXPECT_EQ(s.groundSpeed, "12");
    EXPECT_EQ(s.latitude, "52.5");
    EXPECT_EQ(engine->Counters().totalMsgCount, 1);
    EXPECT_NEAR(Entry(0, 0), 30.0, 1e-9);
}

// Which of a line's fields each transmission type files: every type files the flags, the
// status and the last-seen time; the same full line is given with every type.
TEST_F(FeedEngineTest, FieldsWrittenByEachTransmissionType) {
    const auto Written = [](const TFlight& s) {
        return s.flight.str() + "|" + s.altitude + "|" + s.groundSpeed + "|" + s.track + "|" +
               s.latitude + "|" + s.longitude + "|" + s.verticalRate + "|" + s.squawk + "|" +
               s.alert + "," + s.emergency + "," + s.spi + "," + s.onGround;
    };
    const std::vector<std::pair<std::string, std::string>> Tests = {
        {"1", "CS||||||||1,0,1,-1"},
        {"2", "|1000|420|91.5|53.1|11.1|||1,0,1,-1"},
        {"3", "|1000|||53.1|11.1|||1,0,1,-1"},
        {"4", "||420|91.5|||-64||1,0,1,-1"},
        {"5", "|1000|||||||1,0,1,-1"},
        {"6", "|1000||||||7000|1,0,1,-1"},
        {"7", "||||||||1,0,1,-1"},
        {"8", "||||||||1,0,1,-1"},
        {"9", "||||||||1,0,1,-1"},
        {"", "||||||||1,0,1,-1"},
    };
    int aircraft = 0;
    for (auto const& [input, expected] : Tests) {
        const std::string ident = "AB" + std::to_string(1000 + aircraft++);
        Feed(Msg(input, ident, "CS", "1000", "420", "91.5", "53.1", "11.1", "-64", "7000",
                 "1,0,1,-1"));
        const TFlight& s = SlotOf(ident);
        EXPECT_EQ(Written(s), expected) << "type '" << input << "'";
        EXPECT_EQ(s.status, SlotStatus::Ok) << "type '" << input << "'";
        EXPECT_EQ(s.lastSeen, "1700000000") << "type '" << input << "'";
    }
}

TEST_F(FeedEngineTest, BlacklistedPositionUpdatesSlotOnly) {
    engine->Flights().MutableSlot(0).status = SlotStatus::Free;
    Feed(Pos("400C7D", "30000", "53.0", "10.0"));
    const TFlight& s = SlotOf("400C7D");
    EXPECT_EQ(s.latitude, "53.0");
    EXPECT_EQ(s.status, SlotStatus::Ok);
    EXPECT_EQ(engine->Counters().totalMsgCount, 0);
    EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
    // Inside a comment or a longer id also matches; an empty ident never does.
    Feed(Pos("G-STRI", "30000", "53.0", "10.0"));
    EXPECT_EQ(engine->Counters().totalMsgCount, 0);
    Feed(Pos("", "30000", "53.0", "10.0"));
    EXPECT_EQ(engine->Counters().totalMsgCount, 1);
    // Case-sensitive: the list is upper case, the ident as received.
    Feed(Pos("400c7d", "30000", "53.0", "10.0"));
    EXPECT_EQ(engine->Counters().totalMsgCount, 2);
}

TEST_F(FeedEngineTest, UnusablePositionsAreCountedButNotEntered) {
    const char* rows[][3] = {
        {"30000", "0.00000", "10.5"}, {"30000", "53.0", "0.00000"}, {"30000", "0", "10.5"},
        {"30000", "53.0", "0.0"},     {"", "53.0", "10.5"},         {"30000", "x", "10.5"},
        {"abc", "53.0", "10.5"},      {"30000", "-1000", "10.5"},   {"-20000", "53.0", "10.5"},
    };
    int n = 0;
    for (const auto& r : rows) {
        Feed(Pos("ABC", r[0], r[1], r[2]));
        ++n;
        EXPECT_EQ(engine->Counters().totalMsgCount, n) << r[0] << " " << r[1] << " " << r[2];
    }
    EXPECT_EQ(engine->Counters().secondMsgCount, n);
    EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 0);
    EXPECT_EQ(SlotOf("ABC").latitude, "53.0");
    Feed(Pos("ABC", "30000", "0.00000", "10.5"));
    EXPECT_EQ(SlotOf("ABC").latitude, "");  // "0.00000" is stored as empty
}

TEST_F(FeedEngineTest, WithoutAHomePositionPositionsAreIgnoredNotEntered) {
    for (const bool latitudeMissing : {true, false}) {
        SetUp();
        (latitudeMissing ? settings.homeLatitude : settings.homeLongitude).reset();
        Feed(Pos("ABC", "30000", "53.0", "10.5"));
        EXPECT_EQ(engine->Counters().ignoredMsgCount, 1);
        EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
        EXPECT_EQ(engine->RangeCounts().positionsEntered, 0);
        // Once START has set one, the next position is measured from it.
        settings.homeLatitude = 52.0;
        settings.homeLongitude = 10.0;
        Feed(Pos("ABC", "30000", "53.0", "10.5"));
        EXPECT_EQ(engine->Counters().ignoredMsgCount, 1);
        EXPECT_GT(engine->Plot().maxDistance.distanceNm, 0.0);
    }
}

TEST_F(FeedEngineTest, FilterRangeAndIgnoredLog) {
    // 52,10 -> 52,24.5: 534.74 NM at 84.28 degrees to the east.
    const std::string far = Pos("FAR1", "35000", "52.0", "24.5");
    settings.filterRangeNm = 450.0;
    settings.logIgnored = true;
    engine->SetIgnoredLogPath("/data/kelvadrome1.log");
    format.decimalSeparator = ',';
    Feed(far);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 1);
    EXPECT_EQ(engine->Counters().totalMsgCount, 1);
    EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
    EXPECT_EQ(writer.path, "/data/kelvadrome1.log");
    EXPECT_EQ(writer.appended,
              "05/03/2024 14:07:09;crs= 84,3;dist= 534,7;msg ignored=\"" + far + "\"\r\n");

    // Logging off, or a failing disk: counted, nothing written, nothing reported.
    writer.appended.clear();
    writer.fail = true;
    Feed(far);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 2);
    writer.fail = false;
    settings.logIgnored = false;
    Feed(far);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 3);
    EXPECT_EQ(writer.appended, "");

    // "NEVER" is 999 NM: the position is entered.
    settings.filterRangeNm = 999.0;
    Feed(far);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 3);
    EXPECT_NEAR(engine->Plot().maxDistance.distanceNm, 534.736, 0.001);
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 1);

    // A distance equal to the filter range is entered (only farther is ignored).
    const std::string other = Pos("FAR2", "5000", "52.0", "24.6");
    settings.filterRangeNm = 0.0;
    Feed(other);
    const double exact = engine->Plot().maxDistance.distanceNm;  // unchanged: ignored
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 4);
    settings.filterRangeNm = 1e9;
    Feed(other);
    settings.filterRangeNm = engine->Plot().maxDistance.distanceNm;
    EXPECT_GT(settings.filterRangeNm, exact);
    Feed(other);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 4);
}

TEST_F(FeedEngineTest, MaxDistanceTextsAndTies) {
    format.decimalSeparator = ',';
    int shown = 0;
    engine->onMaxDistanceShown = [&] { ++shown; };
    Feed(Pos("AB12CD", "41000", "51.0", "8.5"));
    const MaxDistanceTexts& t = engine->Plot().texts;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.modeS, "AB12CD");
    EXPECT_EQ(t.latitude, "51.0000");
    EXPECT_EQ(t.longitude, "8.5000");
    EXPECT_EQ(t.altitude, "39999");
    EXPECT_EQ(t.distance, "82.1");
    EXPECT_EQ(t.track, "223.6");
    // The same distance again (mirror image to the west of south) keeps the first.
    Feed(Pos("OTHER1", "1000", "51.0", "8.5"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.modeS, "AB12CD");
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 2);  // both reached the store
}

TEST_F(FeedEngineTest, DueNorthIsEnteredAtDegreeZero) {
    Feed(Pos("NORTH1", "25000", "53.0", "10.0"));
    EXPECT_NEAR(Entry(2, 0), 60.0, 1e-9);
    EXPECT_EQ(engine->Plot().maxDistance.course, 360.0);
    EXPECT_EQ(engine->Plot().texts.track, "360.0");
}

TEST_F(FeedEngineTest, AircraftIdentityAndStatusMessages) {
    engine->SetCurrentTimeText("100");
    Feed("AIR,,1,1,4CA2D6,1,2024/03/05,14:07:09.000,2024/03/05,14:07:09.000");
    const TFlight& s = SlotOf("4CA2D6");
    EXPECT_EQ(s.status, SlotStatus::Added);
    EXPECT_EQ(s.lastSeen, "100");
    Feed(Pos("4CA2D6", "1000", "52.1", "10.1"));
    EXPECT_EQ(s.status, SlotStatus::Ok);
    engine->SetCurrentTimeText("200");
    Feed("AIR,,1,1,4CA2D6,1");
    EXPECT_EQ(s.status, SlotStatus::Added);
    EXPECT_EQ(s.lastSeen, "100");  // an AIR line for a known ident keeps lastSeen

    Feed("ID,,1,1,4CA2D6,1,,,,,ABC123");
    EXPECT_EQ(s.flight, "ABC123");
    EXPECT_EQ(s.lastSeen, "200");
    Feed("ID,,1,1,4CA2D6,1,,,,,");
    EXPECT_EQ(s.flight, "");
    Feed("ID,,1,1,FFFFFF,1,,,,,XYZ");
    EXPECT_EQ(engine->Flights().FindFlight("FFFFFF"), FlightTable::kSlots);

    // The status, and the text it is written out as.
    const struct {
        const char* code;
        SlotStatus status;
        const char* text;
    } codes[] = {{"OK", SlotStatus::Ok, "2"},           {"AD", SlotStatus::Added, "1"},
                 {"PL", SlotStatus::PositionLost, "3"}, {"SL", SlotStatus::SignalLost, "4"},
                 {"rm", SlotStatus::SignalLost, "4"},   {"XX", SlotStatus::SignalLost, "4"},
                 {"RM", SlotStatus::Free, "0"}};
    int t = 300;
    for (const auto& c : codes) {
        engine->SetCurrentTimeText(std::to_string(++t));
        Feed(std::string("STA,,1,1,4CA2D6,1,,,,,") + c.code);
        EXPECT_EQ(s.status, c.status) << c.code;
        EXPECT_EQ(StatusText(s.status), c.text) << c.code;
        EXPECT_EQ(s.lastSeen, std::to_string(t)) << c.code;
    }
    EXPECT_EQ(s.modeS, "4CA2D6");  // freed, but keeps its key and data
    EXPECT_EQ(s.latitude, "52.1");
    // A later position for the freed ident reuses its slot.
    Feed(Pos("4CA2D6", "1000", "52.2", "10.1"));
    EXPECT_EQ(engine->Flights().FindFlight("4CA2D6"), 0);
    EXPECT_EQ(s.status, SlotStatus::Ok);
    // The next new aircraft after an RM takes the lowest free slot.
    Feed("STA,,1,1,4CA2D6,1,,,,,RM");
    Feed("AIR,,1,1,NEW001,1");
    EXPECT_EQ(engine->Flights().FindFlight("NEW001"), 0);
    EXPECT_EQ(engine->Flights().FindFlight("4CA2D6"), FlightTable::kSlots);
    EXPECT_EQ(engine->Flights().Slot(0).latitude, "");
}

TEST_F(FeedEngineTest, FullTableGivesTheLeastRecentlySeenSlotToANewAircraft) {
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        engine->SetCurrentTimeText(std::to_string(1000 + (i * 7) % FlightTable::kSlots));
        Feed(Pos("ID" + std::to_string(i), "1000", "52.1", "10.1"));
    }
    // Slot 0 was seen at 1000, the oldest.
    engine->SetCurrentTimeText("5000");
    Feed(Pos("NEWPOS", "2000", "52.3", "10.3"));
    EXPECT_EQ(engine->Flights().FindFlight("NEWPOS"), 0);
    EXPECT_EQ(engine->Flights().FindFlight("ID0"), FlightTable::kSlots);
    const TFlight& s = engine->Flights().Slot(0);
    EXPECT_EQ(s.altitude, "2000");
    EXPECT_EQ(s.status, SlotStatus::Ok);
    EXPECT_EQ(engine->Plot().texts.modeS, "NEWPOS");
    // Slot 1999's aircraft keeps its own data.
    EXPECT_EQ(engine->Flights().Slot(1999).altitude, "1000");

    // An aircraft message for a new ident is not dropped: the next oldest slot (seen at 1001,
    // i * 7 % 2000 == 1 for i == 1143) is taken with status "1".
    Feed("AIR,,1,1,NEWAIR,1");
    EXPECT_EQ(engine->Flights().FindFlight("NEWAIR"), 1143);
    EXPECT_EQ(engine->Flights().Slot(1143).status, SlotStatus::Added);
    EXPECT_EQ(engine->Flights().Slot(1143).lastSeen, "5000");
    EXPECT_EQ(engine->Flights().Slot(1143).latitude, "");
}

// What the engine did for the range before it decided most positions with an estimate: the
// exact routine for every readable position. The engine must give the same, bit for bit.
struct ExactRange {
    RangePlotStore store;
    RangeWindows windows;
    int ignored = 0;
    std::int64_t entered = 0;
    std::string log;
};

void EnterExactly(ExactRange& ref, const OperatingSettings& settings, const RegionalFormat& format,
                  const DateTime& now, std::int64_t nowUnix, const std::string& line, double lat,
                  double lon, double alt) {
    const std::optional<DistanceCourse> measured =
        DistanceAndCourse(*settings.homeLatitude, *settings.homeLongitude, lat, lon);
    if (measured && measured->distanceNm > settings.filterRangeNm) {
        ++ref.ignored;
        ref.log += FormatDateAndTime(now, format) + ";crs=";
        AppendFixed(ref.log, measured->course.value_or(kLogNoFigure), 5, 1,
                    format.decimalSeparator);
        ref.log += ";dist=";
        AppendFixed(ref.log, measured->distanceNm, 6, 1, format.decimalSeparator);
        ref.log += ";msg ignored=\"" + line + "\"\r\n";
        return;
    }
    if (!measured || !measured->course) return;
    const struct {
        double distanceNm;
        double course;
    } dc{measured->distanceNm, *measured->course};
    // Near-ties between two positions are decided as on every architecture.
    const int band = AltitudeBand(alt);
    const int degree = CourseDegree(dc.course);
    const double distance =
        band >= 0 && band < kBands && degree >= 0 && degree < kDegrees
            ? SettleDistanceTie(
                  *settings.homeLatitude, *settings.homeLongitude, dc.distanceNm, lat, lon,
                  ref.store
                      .rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)],
                  ref.store.maxDistance)
            : dc.distanceNm;
    const UpdateRangeResult r = UpdateRange(ref.store, alt, distance, dc.course, lat, lon);
    if (!r.usable) return;
    ref.windows.Enter(nowUnix, AltitudeBand(alt), CourseDegree(dc.course), dc.distanceNm, lat, lon);
    ++ref.entered;
}

// The point `distanceNm` from home at `bearingDeg`, on the sphere, in long double.
std::pair<long double, long double> Destination(double homeLat, double homeLon,
                                                long double bearingDeg, long double distanceNm) {
    const long double k = 3.141592653589793238462643383279502884L / 180.0L;
    const long double p1 = homeLat * k;
    const long double d = distanceNm / 60.0L * k;
    const long double b = bearingDeg * k;
    const long double p2 =
        std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const long double dl = std::atan2(std::sin(b) * std::sin(d) * std::cos(p1),
                                      std::cos(d) - std::sin(p1) * std::sin(p2));
    long double lon = homeLon + dl / k;
    if (lon > 180.0L) lon -= 360.0L;
    if (lon < -180.0L) lon += 360.0L;
    return {p2 / k, lon};
}

std::string Fixed(long double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lf", decimals, v);
    return text;
}

struct MarginScenario {
    const char* what;
    double homeLat, homeLon;
    double filterNm;
    // Positions as (bearing, distance) pairs from home, each nudged by tiny amounts.
    std::vector<std::pair<long double, long double>> anchors;
};

// Positions just beyond, on and inside entries, just across degree edges, near the poles and
// across the date line, near home and at the filter range: the engine's estimate decides most
// of them and must never decide one differently from the exact routine.
TEST_F(FeedEngineTest, EstimatedDecisionsEqualTheExactRoutineAtTheMargins) {
    const std::vector<MarginScenario> scenarios = {
        {"near-ties along bearings",
         52,
         10,
         999,
         {{10, 150}, {45.5, 150}, {90, 80}, {179.5, 220}, {359.5, 120}, {0, 60}, {270.25, 300}}},
        {"degree edges",
         40,
         -3,
         999,
         {{0.5, 100},
          {7.5, 100},
          {89.5, 101},
          {90.5, 99},
          {180.5, 100},
          {268.5, 102},
          {359.5, 98}}},
        {"home near the north pole",
         88.9,
         0,
         999,
         {{0, 70}, {0, 66.6}, {180, 100}, {90.5, 150}, {269.5, 200}, {1.5, 67}}},
        {"home beyond the estimate's domain", 89.5, 20, 999, {{0, 30}, {45.5, 60}, {180, 90}}},
        {"southern polar home", -89, 45, 999, {{180, 60}, {0.5, 200}, {359.5, 61}}},
        {"across the date line",
         10,
         179.9,
         999,
         {{90, 6}, {90, 12}, {270, 30}, {89.5, 50}, {90.5, 50}}},
        {"west of the date line", -10, -179.95, 999, {{270, 3}, {270.5, 40}, {269.5, 40}}},
        {"near home", 52, 10, 999, {{33, 1.0}, {33, 0.99999}, {33, 1.00001}, {200, 0.5}}},
        {"at the filter range",
         52,
         10,
         200,
         {{10, 200}, {45.5, 200}, {120, 199.99999}, {300, 200.00001}}},
    };
    settings.logIgnored = true;
    engine->SetIgnoredLogPath("/data/kelvadrome1.log");
    const std::int64_t now = 1700000000;
    engine->SetNowUnix(now);
    const long double nudgesNm[] = {0,     1e-12L, -1e-12L, 1e-9L,  -1e-9L, 1e-6L, -1e-6L,
                                    1e-5L, -1e-5L, 2e-5L,   -2e-5L, 1e-3L,  -1e-3L};
    const long double nudgesDeg[] = {0, 1e-9L, -1e-9L, 1e-7L, -1e-7L, 5e-6L, -5e-6L, 1e-5L, -1e-5L};
    const char* altitudes[] = {"1000", "15000", "25000", "35000", "45000", "-500"};
    std::mt19937 rng(5);
    for (const MarginScenario& sc : scenarios) {
        settings.homeLatitude = sc.homeLat;
        settings.homeLongitude = sc.homeLon;
        settings.filterRangeNm = sc.filterNm;
        engine->Plot() = RangePlotStore{};
        engine->Windows().Clear();
        engine->Counters() = {};
        writer.appended.clear();
        const std::int64_t enteredBefore = engine->RangeCounts().positionsEntered;
        ExactRange ref;
        std::vector<std::string> lines;
        int n = 0;
        for (const auto& [bearing, distance] : sc.anchors) {
            for (const long double dn : nudgesNm) {
                for (const long double db : nudgesDeg) {
                    const auto [lat, lon] =
                        Destination(sc.homeLat, sc.homeLon, bearing + db, distance + dn);
                    const char* alt = altitudes[n++ % 6];
                    // Twelve decimals keep the nudges; five as a feed writes them.
                    lines.push_back(
                        Pos("M" + std::to_string(n % 50), alt, Fixed(lat, 12), Fixed(lon, 12)));
                    lines.push_back(
                        Pos("F" + std::to_string(n % 50), alt, Fixed(lat, 5), Fixed(lon, 5)));
                }
            }
        }
        // Each line twice (an exact tie with what it set), in a shuffled order.
        const std::size_t once = lines.size();
        for (std::size_t i = 0; i < once; ++i) lines.push_back(lines[i]);
        std::shuffle(lines.begin(), lines.end(), rng);
        for (const std::string& line : lines) {
            Feed(line);
            FieldText f = BeginFields(line, 4);
            SkipFields(f, 10);
            const std::string_view alt = TakeField(f);
            SkipFields(f, 2);
            const std::string_view lat = TakeField(f);
            const std::string_view lon = TakeField(f);
            // A zero latitude or longitude is no position.
            if (*ScanDecimal(lat, '.') == 0.0 || *ScanDecimal(lon, '.') == 0.0) continue;
            EnterExactly(ref, settings, format, clock.local, now, line, *ScanDecimal(lat, '.'),
                         *ScanDecimal(lon, '.'), *ScanDecimal(alt, '.'));
        }
        EXPECT_EQ(RangePlotBytes(engine->Plot().rangePlot), RangePlotBytes(ref.store.rangePlot))
            << sc.what;
        EXPECT_EQ(MaxRecordBytes(engine->Plot().maxDistance), MaxRecordBytes(ref.store.maxDistance))
            << sc.what;
        EXPECT_TRUE(WindowsFileImage(engine->Windows()) == WindowsFileImage(ref.windows))
            << sc.what;
        EXPECT_EQ(engine->Counters().ignoredMsgCount, ref.ignored) << sc.what;
        EXPECT_EQ(engine->RangeCounts().positionsEntered - enteredBefore, ref.entered) << sc.what;
        EXPECT_EQ(writer.appended, ref.log) << sc.what;
    }
}

struct CountCase {
    const char* what;
    std::vector<std::string> lines;
    std::int64_t entered;
    std::uint64_t changes;
};

TEST_F(FeedEngineTest, RangeCountersAndPlotChanges) {
    const CountCase cases[] = {
        {"a first position changes entry and record", {Pos("A1", "1000", "53.0", "10.0")}, 1, 1},
        {"the same again changes nothing",
         {Pos("A1", "1000", "53.0", "10.0"), Pos("A1", "1000", "53.0", "10.0")},
         2,
         1},
        {"nearer in the same degree changes nothing",
         {Pos("A1", "1000", "53.0", "10.0"), Pos("A1", "1000", "52.5", "10.0")},
         2,
         1},
        {"farther changes again",
         {Pos("A1", "1000", "52.5", "10.0"), Pos("A1", "1000", "53.0", "10.0")},
         2,
         2},
        {"a new entry nearer than the record",
         {Pos("A1", "1000", "53.0", "10.0"), Pos("A1", "1000", "51.8", "10.0")},
         2,
         2},
        {"ignored, unusable and blacklisted are not entered",
         {Pos("A1", "1000", "60.0", "10.0"), Pos("A1", "-20000", "52.5", "10.0"),
          Pos("400C7D", "1000", "52.5", "10.0")},
         0,
         0},
    };
    for (const auto& c : cases) {
        SetUp();
        settings.filterRangeNm = 300;
        for (const auto& line : c.lines) Feed(line);
        EXPECT_EQ(engine->RangeCounts().positionsEntered, c.entered) << c.what;
        EXPECT_EQ(engine->RangeCounts().rejected, 0) << c.what;
        EXPECT_EQ(engine->PlotChangeCount(), c.changes) << c.what;
    }
}

std::string Timed(const std::string& ident, const std::string& lat, const std::string& lon,
                  const std::string& generated,
                  const std::string& logged = "2024/03/05,14:07:09.000") {
    return "MSG,3,1,1," + ident + ",1," + generated + "," + logged + ",,30000,,," + lat + "," +
           lon + ",,,,,,";
}

TEST_F(FeedEngineTest, WindowsFileByArrivalOrByLineTime) {
    // 2024/03/05 14:07:09 UTC is 1709647629; the arrival clock says an hour later.
    const std::int64_t lineTime = 1709647629;
    const std::int64_t arrival = lineTime + 3600;
    engine->SetNowUnix(arrival);
    Feed(Timed("W1", "53.0", "10.0", "2024/03/05,14:07:09.000"));
    auto hours = engine->Windows().History(arrival);
    EXPECT_EQ(hours[kWindowHours - 1].positions, 1u);
    EXPECT_EQ(hours[kWindowHours - 2].positions, 0u);

    engine->SetWindowTime(WindowTime::LineTime);
    Feed(Timed("W1", "53.1", "10.0", "2024/03/05,14:07:19.000"));
    // Without generated time the logged time serves.
    Feed(Timed("W1", "53.2", "10.0", ",", "2024/03/05,14:07:29.000"));
    hours = engine->Windows().History(arrival);
    EXPECT_EQ(hours[kWindowHours - 1].positions, 1u);
    EXPECT_EQ(hours[kWindowHours - 2].positions, 2u);
    EXPECT_NEAR(hours[kWindowHours - 2].nm[3], 72.0, 0.01);

    // No time at all: the arrival, or in a recording the previous line's time.
    Feed(Timed("W1", "53.3", "10.0", ",", ","));
    hours = engine->Windows().History(arrival);
    EXPECT_EQ(hours[kWindowHours - 1].positions, 2u);
    engine->SetLineTimeFallback(LineTimeFallback::PreviousLine);
    Feed(Timed("W1", "53.3", "10.0", ",", ","));
    hours = engine->Windows().History(arrival);
    EXPECT_EQ(hours[kWindowHours - 2].positions, 3u);
}

TEST_F(FeedEngineTest, PlausibilityGateKeepsJumpsOutAndLogsThem) {
    settings.logIgnored = true;
    settings.filterRangeNm = 300;
    engine->SetIgnoredLogPath("/data/kelvadrome1.log");
    engine->SetRejectImplausible(true);
    const std::string first = Timed("G1", "52.5", "10.0", "2024/03/05,14:07:00.000");
    const std::string near = Timed("G1", "52.51", "10.0", "2024/03/05,14:07:10.000");
    const std::string jump = Timed("G1", "55.0", "10.0", "2024/03/05,14:07:20.000");
    // Over two minutes later, beyond "Ignore beyond"; then close to it 10 s on.
    const std::string beyond = Timed("G1", "57.5", "10.0", "2024/03/05,14:10:00.000");
    const std::string afterBeyond = Timed("G1", "57.51", "10.0", "2024/03/05,14:10:10.000");

    Feed(first);  // no reference yet
    EXPECT_EQ(engine->RangeCounts().rejected, 1);
    EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
    Feed(near);
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 1);
    EXPECT_NEAR(engine->Plot().maxDistance.distanceNm, 30.6, 0.01);
    writer.appended.clear();
    Feed(jump);  // 150 NM in 10 s
    EXPECT_EQ(engine->RangeCounts().rejected, 2);
    EXPECT_NEAR(engine->Plot().maxDistance.distanceNm, 30.6, 0.01);
    EXPECT_NE(writer.appended.find(";crs=360.0;dist= 180.0;implausible"), std::string::npos)
        << writer.appended;
    EXPECT_NE(writer.appended.find(";msg ignored=\"" + jump + "\"\r\n"), std::string::npos);
    // Ignored, not rejected, yet the aircraft's reference: the next position is judged against
    // it (against the jump, 170 s before, it would have no recent reference).
    Feed(beyond);
    EXPECT_EQ(engine->Counters().ignoredMsgCount, 1);
    EXPECT_EQ(engine->RangeCounts().rejected, 2);
    settings.filterRangeNm = 999;
    Feed(afterBeyond);
    EXPECT_EQ(engine->RangeCounts().rejected, 2);
    EXPECT_NEAR(engine->Plot().maxDistance.distanceNm, 330.6, 0.01);

    // Off: everything enters as without the gate.
    engine->SetRejectImplausible(false);
    Feed(Timed("G2", "51.0", "10.0", "2024/03/05,14:07:00.000"));
    EXPECT_EQ(engine->RangeCounts().rejected, 2);
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 3);
}

TEST_F(FeedEngineTest, ASlotTakenByAnotherAircraftForgetsItsReference) {
    engine->SetRejectImplausible(true);
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        engine->SetCurrentTimeText(std::to_string(1000 + i));
        Feed(Timed("ID" + std::to_string(i), "52.5", "10.0", "2024/03/05,14:07:00.000"));
    }
    const std::int64_t rejectedBefore = engine->RangeCounts().rejected;
    // Slot 0 (the least recently seen) goes to a new aircraft 5 s later, right where ID0 was:
    // without a reference of its own, its first position is rejected.
    engine->SetCurrentTimeText("9000");
    Feed(Timed("NEW1", "52.5", "10.0", "2024/03/05,14:07:05.000"));
    EXPECT_EQ(engine->Flights().FindFlight("NEW1"), 0);
    EXPECT_EQ(engine->RangeCounts().rejected, rejectedBefore + 1);
    // The same aircraft again: accepted against its own reference.
    Feed(Timed("NEW1", "52.51", "10.0", "2024/03/05,14:07:10.000"));
    EXPECT_EQ(engine->RangeCounts().rejected, rejectedBefore + 1);
    EXPECT_EQ(engine->RangeCounts().positionsEntered, 1);
}

// A reader on another thread (as the web service's workers are) that holds the table's lock
// sees the plot, the record and the windows while positions are entered; under
// ThreadSanitizer an entry written without the lock is reported as a race.
TEST_F(FeedEngineTest, ReadersHoldingTheTableLockSeeConsistentRange) {
    engine->SetNowUnix(1700000000);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto lock = engine->Lock().Hold();
            const RangePlotStore& store = engine->Plot();
            double greatest = 0.0;
            for (const auto& band : store.rangePlot) {
                for (const RangeEntry& e : band) greatest = std::max(greatest, e.distanceNm);
            }
            // Entry and record change together: the record is never behind the entries.
            EXPECT_EQ(greatest, store.maxDistance.distanceNm);
            const auto hours = engine->Windows().History(1700000000);
            EXPECT_LE(hours[kWindowHours - 1].nm[4], greatest);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        const double lat = 52.0 + (i % 300) * 0.01;
        Feed(Pos("R" + std::to_string(i % 40), std::to_string(1000 + (i * 37) % 39000),
                 Fixed(lat, 5), Fixed(10.0 + (i % 7) * 0.3, 5)));
        // Let the reader in now and then, without sleeping: wait for its next read.
        if (i % 500 == 0) {
            const int seen = reads.load();
            while (reads.load() == seen) std::this_thread::yield();
        }
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

// Everything a run leaves in an engine, as one text: every slot, the plot, the record and its
// texts, the counters, the windows' file image and the lookups of the run's idents.
std::string EngineState(const FeedEngine& e) {
    std::string out;
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        const TFlight& s = e.Flights().Slot(i);
        for (const SlotText* f : {&s.alert, &s.emergency, &s.spi, &s.onGround}) {
            out += *f;
            out += '|';
        }
        out += StatusText(s.status);
        out += '|';
        for (const SlotText* f :
             {&s.lastSeen, &s.altitude, &s.latitude, &s.longitude, &s.groundSpeed, &s.track,
              &s.verticalRate, &s.squawk, &s.flight, &s.modeS}) {
            out += *f;
            out += '|';
        }
        out += '\n';
    }
    out += RangePlotBytes(e.Plot().rangePlot) + MaxRecordBytes(e.Plot().maxDistance);
    const MaxDistanceTexts& t = e.Plot().texts;
    out += t.modeS + t.latitude + t.longitude + t.altitude + t.distance + t.track;
    const MessageCounters& c = e.Counters();
    out += std::to_string(c.secondMsgCount) + "," + std::to_string(c.totalMsgCount) + "," +
           std::to_string(c.ignoredMsgCount) + "," +
           std::to_string(e.RangeCounts().positionsEntered) + "," +
           std::to_string(e.RangeCounts().rejected) + "," + std::to_string(e.PlotChangeCount());
    out += WindowsFileImage(e.Windows());
    for (const char* ident : {"", "3C6586", "AAAAAA", "A00001", "A00777"})
        out += "," + std::to_string(e.Flights().FindFlight(ident));
    return out;
}

TEST_F(FeedEngineTest, ResetLeavesTheStateOfANewEngineWithItsTableMarkedFree) {
    // A second run on a reset engine must end exactly as the same run on a new engine.
    const auto secondRun = [this](FeedEngine& e) {
        settings.filterRangeNm = 300.0;
        e.SetCurrentTimeText("1700000100");
        e.SetBlacklistText("AAAAAA\r\n");
        e.SetNowUnix(1709647629);
        for (int i = 0; i < 40; ++i) {
            const std::string ident =
                i % 7 == 0 ? std::string("AAAAAA") : "3C65" + std::to_string(80 + i);
            e.Intake().ProcessFeedChunk(
                Pos(ident, std::to_string(1000 * i), std::to_string(52.0 + 0.1 * i), "10.5") +
                "\r\n");
        }
        // A position without an ident writes into the first slot without one.
        e.Intake().ProcessFeedChunk(Pos("", "20000", "53.5", "11.0") +
                                    "\r\nSTA,,1,1,3C6581,1,,,,,RM\r\n");
        e.Intake().ProcessFeedChunk("MSG,3,1,1,3C65");  // a tail carried into the next chunk
    };

    auto fresh = std::make_unique<FeedEngine>(settings, format, clock, writer);
    fresh->Flights().MarkAllFree();
    secondRun(*fresh);
    const std::string expected = EngineState(*fresh);

    // The first run: a full table and more (the least recently seen slots taken over), the gate
    // on, line times, a suspended intake and a carried tail, so that every part holds something.
    engine->SetRejectImplausible(true);
    engine->SetWindowTime(WindowTime::LineTime);
    engine->SetLineTimeFallback(LineTimeFallback::PreviousLine);
    engine->SetNowUnix(1709000000);
    std::string chunk;
    for (int i = 0; i < FlightTable::kSlots + 300; ++i) {
        char ident[8];
        std::snprintf(ident, sizeof ident, "A%05d", i);
        chunk += Pos(ident, "35000", std::to_string(50.0 + (i % 300) * 0.01), "9.5") + "\r\n";
        chunk += Msg("1", ident, "CALL" + std::to_string(i), "", "", "", "", "") + "\r\n";
    }
    engine->Intake().ProcessFeedChunk(chunk + Pos("", "1000", "52.5", "10.0") + "\r\nMSG,3,1");
    engine->Intake().Suspend();
    ASSERT_GT(engine->Counters().totalMsgCount, 0);
    ASSERT_GE(engine->SlotsAllocatedSinceReset().size(),
              static_cast<std::size_t>(FlightTable::kSlots));

    for (int round = 0; round < 2; ++round) {
        engine->Reset();
        EXPECT_TRUE(engine->SlotsAllocatedSinceReset().empty());
        for (int i = 0; i < FlightTable::kSlots; ++i) {
            const TFlight& s = engine->Flights().Slot(i);
            ASSERT_EQ(s.status, SlotStatus::Free) << i;
            ASSERT_TRUE(s.modeS.empty() && s.flight.empty() && s.latitude.empty()) << i;
        }
        EXPECT_FALSE(engine->IntakeSuspended());
        EXPECT_FALSE(engine->RejectImplausible());
        EXPECT_TRUE(engine->BlacklistText().empty());
        EXPECT_FALSE(engine->Windows().NewestHourStart().has_value());
        secondRun(*engine);
        // The second round resets only the slots the run used.
        EXPECT_EQ(EngineState(*engine), expected) << "round " << round;
    }
}

// The quality cells take each entered position with its line time; the time between two
// positions of one aircraft is exposure; a position the gate rejects counts nowhere, and a
// blacklisted aircraft is not seen.
TEST_F(FeedEngineTest, QualityCellsTakeEnteredPositionsOnlyWithTheirLineTimes) {
    engine->SetQualityTime(WindowTime::LineTime);
    engine->SetRejectImplausible(true);
    const auto at = [](const std::string& ident, const std::string& time, const std::string& lat) {
        return "MSG,3,1,1," + ident + ",1,2024/03/05," + time + ",2024/03/05," + time +
               ",,35000,,," + lat + ",10.0,,,0,0,0,0";
    };
    const auto totals = [&] {
        QualityTable t;
        engine->Quality().AddUnsaved(t, 0, 1 << 30);
        double exposure = 0.0;
        std::uint64_t positions = 0;
        for (std::size_t i = 0; i < kQualityCellCount; ++i) {
            exposure += t.exposure[i];
            positions += t.positions[i];
        }
        return std::pair{exposure, positions};
    };
    // The gate rejects an aircraft's first position (no reference): it counts nowhere.
    Feed(at("4CA2D6", "09:59:55.000", "52.995"));
    EXPECT_EQ(totals().second, 0u);
    Feed(at("4CA2D6", "10:00:00.000", "53.0"));  // 60 NM north
    Feed(at("4CA2D6", "10:00:10.500", "53.01"));
    EXPECT_NEAR(totals().first, 10.5, 1e-9);
    EXPECT_EQ(totals().second, 2u);
    Feed(at("4CA2D6", "10:00:20.500", "55.0"));  // 120 NM in 10 s: rejected
    EXPECT_EQ(engine->RangeCounts().rejected, 2);
    EXPECT_NEAR(totals().first, 10.5, 1e-9);
    EXPECT_EQ(totals().second, 2u);
    Feed(at("400C7D", "10:00:30.000", "53.0"));  // blacklisted
    Feed(at("400C7D", "10:00:31.000", "53.0"));
    EXPECT_EQ(totals().second, 2u);
    QualityTable t;
    engine->Quality().AddUnsaved(t, 0, 1 << 30);
    EXPECT_EQ(t.positions[QualityIndex(3, 0, 12)], 2u);  // 60 NM north, band 3
    EXPECT_NEAR(t.exposure[QualityIndex(3, 0, 12)], 10.5, 1e-9);
}

}  // namespace
}  // namespace drevanto
