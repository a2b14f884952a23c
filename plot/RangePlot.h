// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The range plot store: for each of four altitude bands and each whole degree of bearing, the
// farthest position received, plus the single farthest position of all (the max distance
// record) and the texts of the "Max distance" read-outs that go with it.

#include <array>
#include <cstddef>
#include <string>

namespace drevanto {

struct RangeEntry {
    double distanceNm = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
};

inline constexpr int kBands = 4;
inline constexpr int kDegrees = 360;

// rangePlot: band-major, 4 x 360 entries. As a block (and in the ".dat" file) 34,560 bytes of
// little-endian doubles; entry (b, d) lies at byte b * 8640 + d * 24.
using RangePlot = std::array<std::array<RangeEntry, kDegrees>, kBands>;

struct MaxDistanceRecord {
    double distanceNm = 0.0;
    double course = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
};

// A ring drawn over the plot (a theoretical range ring on the radar, the SVG and the map): its
// altitude and, per degree of bearing from the site, its distance in NM (0 where it has no
// point).
struct RangeRing {
    int altFt = 0;
    std::array<double, kDegrees> nm{};
};

// The ranges the plot is drawn at, in NM; the automatic range is the smallest that holds the
// farthest point.
inline constexpr std::array<int, 6> kRangeStepsNm = {60, 120, 180, 240, 300, 360};

static_assert(sizeof(RangeEntry) == 24);
static_assert(sizeof(RangePlot) == 34560);
static_assert(sizeof(MaxDistanceRecord) == 40);

inline constexpr std::size_t kRangePlotBytes = 34560;
inline constexpr std::size_t kMaxRecordBytes = 40;

// The six read-outs of the "Max distance" group, as the window shows them.
struct MaxDistanceTexts {
    std::string modeS;      // the Mode-S id of the max distance record
    std::string latitude;   // its latitude
    std::string longitude;  // its longitude
    std::string altitude;   // its altitude
    std::string distance;   // its distance
    std::string track;      // its track
};

// Everything of the range plot that the main window owns.
struct RangePlotStore {
    RangePlot rangePlot{};
    MaxDistanceRecord maxDistance{};
    MaxDistanceTexts texts;
};

struct UpdateRangeResult {
    bool usable = false;       // the position fell into a band 0..3 and a degree 0..359
    bool maxReplaced = false;  // the max distance record now holds this position
    double clampedAltitude = 0.0;
};

// The height of one altitude band: band k holds altitudes from k * kBandWidthFt up to the next.
inline constexpr int kBandWidthFt = 10000;

// The altitude band of a position (altitude clamped to 39999 from 40000 up, then divided by
// kBandWidthFt toward zero); -1 or 4+ are not stored.
int AltitudeBand(double altitudeFt);

// The degree of a course: rounded to the nearest whole number, halves to even. A course that
// rounds to 360 (due north, and 359.5 up to 360) is degree 0.
int CourseDegree(double course);

// Enters a position. Entries and the record are replaced only by a strictly greater distance.
UpdateRangeResult UpdateRange(RangePlotStore& store, double altitudeFt, double distanceNm,
                              double course, double latitude, double longitude);

// Every distance to 0 (positions kept), the whole record to 0, the Mode-S id text emptied.
void ClearRangePlot(RangePlotStore& store);

// Entries farther than `filterRangeNm` become (0, home); returns how many.
int CleanUpBeyond(RangePlot& plot, double filterRangeNm, double homeLatitude, double homeLongitude);

// A record rebuilt from the store: the first greatest distance (lower band, then lower degree)
// with its degree as course and altitude 0; (0, 0, home, 0) for an empty store.
MaxDistanceRecord FindMaxDistance(const RangePlot& plot, double homeLatitude, double homeLongitude);

// The entry of each degree with the greatest distance over the four bands (ties to the lower
// band); an all-zero entry where no band holds a distance above 0.
RangeEntry AllBandsEntry(const RangePlot& plot, int degree);

// The byte images of the two blocks (little-endian IEEE doubles whatever the host).
std::string RangePlotBytes(const RangePlot& plot);
std::string MaxRecordBytes(const MaxDistanceRecord& record);
// Replaces the start of the block with the given bytes (at most the block's size); the rest
// keeps its content.
void LoadRangePlotBytes(RangePlot& plot, std::string_view bytes);
void LoadMaxRecordBytes(MaxDistanceRecord& record, std::string_view bytes);

}  // namespace drevanto
