#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "FeedEngine.h"

namespace drevanto {
namespace {

class FixedClock final : public Clock {
  public:
    DateTime local{2024, 3, 5, 14, 7, 9, 0};
    std::int64_t UtcTicksSince1601() const override { return 0; }
    DateTime LocalNow() const override { return local; }
};

class CountingPump final : public EventPump {
  public:
    int runs = 0;
    void ProcessPendingEvents() override { ++runs; }
};

// Appends land in memory, so the log line can be compared exactly.
class MemoryWriter final : public FileWriter {
  public:
    std::string path;
    std::string appended;
    bool fail = false;
    bool ReplaceFile(const std::string&, std::string_view) override { return false; }
    bool AppendToFile(const std::string& p, std::string_view content) override {
        if (fail) return false;
        path = p;
        appended += content;
        return true;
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
        engine = std::make_unique<FeedEngine>(settings, format, clock, pump, writer);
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
    CountingPump pump;
    MemoryWriter writer;
    std::unique_ptr<FeedEngine> engine;
};

TEST_F(FeedEngineTest, IdentityMessageFilesCallsignWithoutCounting) {
    Feed(Msg("1", "4CA2D6", "ABC123", "", "", "", "", ""));
    const TFlight& s = SlotOf("4CA2D6");
    EXPECT_EQ(engine->Flights().FindFlight("4CA2D6"), 0);
    EXPECT_EQ(s.flight, "ABC123");
    EXPECT_EQ(s.status, "2");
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

TEST_F(FeedEngineTest, BlacklistedPositionUpdatesSlotOnly) {
    engine->Flights().MutableSlot(0).status = "0";
    Feed(Pos("400C7D", "30000", "53.0", "10.0"));
    const TFlight& s = SlotOf("400C7D");
    EXPECT_EQ(s.latitude, "53.0");
    EXPECT_EQ(s.status, "2");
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
        {"abc", "53.0", "10.5"},      {"30000", "-999", "10.5"},    {"-20000", "53.0", "10.5"},
    };
    int n = 0;
    for (const auto& r : rows) {
        Feed(Pos("ABC", r[0], r[1], r[2]));
        ++n;
        EXPECT_EQ(engine->Counters().totalMsgCount, n) << r[0] << " " << r[1] << " " << r[2];
    }
    EXPECT_EQ(engine->Counters().secondMsgCount, n);
    EXPECT_EQ(engine->Plot().maxDistance.distanceNm, 0.0);
    EXPECT_EQ(pump.runs, 0);
    EXPECT_EQ(SlotOf("ABC").latitude, "53.0");
    Feed(Pos("ABC", "30000", "0.00000", "10.5"));
    EXPECT_EQ(SlotOf("ABC").latitude, "");  // "0.00000" is stored as empty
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
    EXPECT_EQ(pump.runs, 1);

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
    EXPECT_EQ(pump.runs, 2);  // both reached the store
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
    EXPECT_EQ(s.status, "1");
    EXPECT_EQ(s.lastSeen, "100");
    Feed(Pos("4CA2D6", "1000", "52.1", "10.1"));
    EXPECT_EQ(s.status, "2");
    engine->SetCurrentTimeText("200");
    Feed("AIR,,1,1,4CA2D6,1");
    EXPECT_EQ(s.status, "1");
    EXPECT_EQ(s.lastSeen, "100");  // an AIR line for a known ident keeps lastSeen

    Feed("ID,,1,1,4CA2D6,1,,,,,ABC123");
    EXPECT_EQ(s.flight, "ABC123");
    EXPECT_EQ(s.lastSeen, "200");
    Feed("ID,,1,1,4CA2D6,1,,,,,");
    EXPECT_EQ(s.flight, "");
    Feed("ID,,1,1,FFFFFF,1,,,,,XYZ");
    EXPECT_EQ(engine->Flights().FindFlight("FFFFFF"), FlightTable::kSlots);

    const struct {
        const char* code;
        const char* status;
    } codes[] = {{"OK", "2"}, {"AD", "1"}, {"PL", "3"}, {"SL", "4"},
                 {"rm", "4"}, {"XX", "4"}, {"RM", "0"}};
    int t = 300;
    for (const auto& c : codes) {
        engine->SetCurrentTimeText(std::to_string(++t));
        Feed(std::string("STA,,1,1,4CA2D6,1,,,,,") + c.code);
        EXPECT_EQ(s.status, c.status) << c.code;
        EXPECT_EQ(s.lastSeen, std::to_string(t)) << c.code;
    }
    EXPECT_EQ(s.modeS, "4CA2D6");  // freed, but keeps its key and data
    EXPECT_EQ(s.latitude, "52.1");
    // A later position for the freed ident reuses its slot.
    Feed(Pos("4CA2D6", "1000", "52.2", "10.1"));
    EXPECT_EQ(engine->Flights().FindFlight("4CA2D6"), 0);
    EXPECT_EQ(s.status, "2");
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
    EXPECT_EQ(s.status, "2");
    EXPECT_EQ(engine->Plot().texts.modeS, "NEWPOS");
    // Slot 1999's aircraft keeps its own data.
    EXPECT_EQ(engine->Flights().Slot(1999).altitude, "1000");

    // An aircraft message for a new ident is not dropped: the next oldest slot (seen at 1001,
    // i * 7 % 2000 == 1 for i == 1143) is taken with status "1".
    Feed("AIR,,1,1,NEWAIR,1");
    EXPECT_EQ(engine->Flights().FindFlight("NEWAIR"), 1143);
    EXPECT_EQ(engine->Flights().Slot(1143).status, "1");
    EXPECT_EQ(engine->Flights().Slot(1143).lastSeen, "5000");
    EXPECT_EQ(engine->Flights().Slot(1143).latitude, "");
}

}  // namespace
}  // namespace drevanto
