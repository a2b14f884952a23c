// SPDX-License-Identifier: GPL-3.0-or-later
// Excerpts of real receiver recordings (tests/feed/data), run through the intake in chunks of
// several sizes. Expected figures were computed independently from the feed text (spherical
// law of cosines, first-match filing, strictly-greater maxima).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FeedEngine.h"

namespace drevanto {
namespace {

class NullClock final : public Clock {
  public:
    std::int64_t UtcTicksSince1601() const override { return 0; }
    DateTime LocalNow() const override { return {}; }
};

struct Recording {
    const char* file;
    double homeLat, homeLon;
    int positions;  // type 2 and 3 messages: totalMsgCount
    int entries;    // range entries above 0
    int flights;    // slots in use
    double maxDistance, maxCourse, maxLat, maxLon, maxAlt;
    const char* maxIdent;
    const char* maxTexts[5];  // lat, lon, altitude, distance, track
};

const Recording kRecordings[] = {
    // LF-only line ends, empty session/aircraft/flight id and time fields.
    {"paris_lf.sbs",
     48.40,
     2.30,
     4,
     4,
     13,
     22.633352,
     330.895956,
     48.72926,
     2.02184,
     25925,
     "4CA73F",
     {"48.7293", "2.0218", "25925", "22.6", "330.9"}},
    // Mixed LF and CR LF, western longitudes.
    {"sfbay_mixed_ends.sbs",
     37.80,
     -122.20,
     6,
     6,
     25,
     116.516334,
     89.516205,
     37.79087,
     -119.74244,
     39000,
     "06A129",
     {"37.7909", "-119.7424", "39000", "116.5", "89.5"}},
    // Southern hemisphere, positions without coordinates, and non-feed lines at the end.
    {"perth_south_junk.sbs",
     -32.00,
     115.90,
     8,
     1,
     1,
     25.628925,
     188.823562,
     -32.42207,
     115.82238,
     2625,
     "7C7F32",
     {"-32.4221", "115.8224", "2625", "25.6", "188.8"}},
};

std::string ReadFixture(const std::string& name) {
    const char* dir = std::getenv("DREVANTO_SOURCE_DIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/tests/feed/data/" + name;
    const auto bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or("");
}

TEST(RecordedFeed, ResultsMatchIndependentComputationForEveryChunkSize) {
    for (const Recording& r : kRecordings) {
        const std::string text = ReadFixture(r.file);
        ASSERT_FALSE(text.empty()) << r.file;
        for (const std::size_t chunkSize :
             {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{1460}, text.size()}) {
            SCOPED_TRACE(std::string(r.file) + " in chunks of " + std::to_string(chunkSize));
            OperatingSettings settings;
            settings.homeLatitude = r.homeLat;
            settings.homeLongitude = r.homeLon;
            settings.filterRangeNm = 999.0;
            RegionalFormat format;
            NullClock clock;
            auto engine = std::make_unique<FeedEngine>(settings, format, clock);
            engine->Flights().MarkAllFree();
            engine->SetCurrentTimeText("1700000000");
            for (std::size_t at = 0; at < text.size(); at += chunkSize) {
                engine->Intake().ProcessFeedChunk(std::string_view(text).substr(at, chunkSize));
            }
            engine->Intake().EndOfInput();

            EXPECT_EQ(engine->Counters().totalMsgCount, r.positions);
            EXPECT_EQ(engine->Counters().ignoredMsgCount, 0);
            int entries = 0;
            for (const auto& band : engine->Plot().rangePlot) {
                for (const auto& e : band) entries += e.distanceNm > 0 ? 1 : 0;
            }
            EXPECT_EQ(entries, r.entries);
            int flights = 0;
            for (int i = 0; i < FlightTable::kSlots; ++i) {
                flights += engine->Flights().Slot(i).status != SlotStatus::Free ? 1 : 0;
            }
            EXPECT_EQ(flights, r.flights);
            const MaxDistanceRecord& m = engine->Plot().maxDistance;
            EXPECT_NEAR(m.distanceNm, r.maxDistance, 1e-6);
            EXPECT_NEAR(m.course, r.maxCourse, 1e-6);
            EXPECT_EQ(m.latitude, r.maxLat);
            EXPECT_EQ(m.longitude, r.maxLon);
            EXPECT_EQ(m.altitude, r.maxAlt);
            const MaxDistanceTexts& t = engine->Plot().texts;
            EXPECT_EQ(t.modeS, r.maxIdent);
            EXPECT_EQ(t.latitude, r.maxTexts[0]);
            EXPECT_EQ(t.longitude, r.maxTexts[1]);
            EXPECT_EQ(t.altitude, r.maxTexts[2]);
            EXPECT_EQ(t.distance, r.maxTexts[3]);
            EXPECT_EQ(t.track, r.maxTexts[4]);
        }
    }
}

}  // namespace
}  // namespace drevanto
