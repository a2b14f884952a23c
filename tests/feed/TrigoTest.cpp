// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RangePlot.h"
#include "trigo.h"

namespace drevanto {
namespace {

struct TrigoCase {
    const char* what;
    double homeLat, homeLon, lat, lon;
    double distance;
    std::optional<double> course;  // nothing: no course can be computed
    double tolerance;              // 0: exact
};

TEST(Trigo, DistanceAndCourseTable) {
    const TrigoCase cases[] = {
        {"equator east", 0, 0, 0, 1, 60, 90, 1e-9},
        {"equator west", 0, 0, 0, -1, 60, 270, 1e-9},
        {"short hop east", 52, 10, 52, 11, 36.9394, 89.6060, 0.0001},
        {"south-east", 52, 10, 50, 13, 164.9933, 135.4766, 0.0001},
        {"north-west", 52, 10, 53, 9, 70.2417, 329.0643, 0.0001},
        {"south-west", -33.9, 18.4, -34.5, 17.0, 78.2468, 242.2158, 0.0001},
        {"identical", 52, 10, 52, 10, 0, 0, 0},
        {"due north", 52, 10, 53, 10, 60, 360, 0},
        {"due south", 52, 10, 51, 10, 60, 180, 0},
        {"due north, southern home", -20, -45, -10, -45, 600, 360, 0},
        {"home at north pole", 90, 0, 50, 13, 2400, 180, 0},
        {"home at south pole", -90, 0, -50, 13, 2400, 360, 0},
        {"rounds to zero", 52, 10, 52, 10 + 1e-12, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<DistanceCourse> result =
            DistanceAndCourse(c.homeLat, c.homeLon, c.lat, c.lon);
        ASSERT_TRUE(result) << c.what;
        const DistanceCourse& r = *result;
        if (c.tolerance == 0) {
            EXPECT_EQ(r.course, c.course) << c.what;
            if (c.distance == 2400) {
                EXPECT_NEAR(r.distanceNm, c.distance, 1e-9) << c.what;
            } else if (c.distance == 0) {
                EXPECT_EQ(r.distanceNm, 0.0) << c.what;
            } else {
                EXPECT_NEAR(r.distanceNm, c.distance, 1e-9) << c.what;
            }
        } else {
            EXPECT_NEAR(r.distanceNm, c.distance, c.tolerance) << c.what;
            ASSERT_TRUE(r.course && c.course) << c.what;
            EXPECT_NEAR(*r.course, *c.course, c.tolerance) << c.what;
        }
    }
}

TEST(Trigo, FaultsGiveNoResult) {
    // Coincident points in radians: the central angle is 0 and the course cannot be computed.
    EXPECT_EQ(CentralAngle(0.5, 0.5, 0.5, 0.5), 0.0);
    EXPECT_EQ(InitialCourse(0.5, 0.5, 0.5, 0.5, 0.0), std::nullopt);
    EXPECT_EQ(CentralAngle(NAN, 0, 0, 0), std::nullopt);
    EXPECT_EQ(DistanceAndCourse(NAN, 0, 1, 1), std::nullopt);
    EXPECT_EQ(PortableDistanceAndCourse(NAN, 0, 1, 1), std::nullopt);
    // Home itself is a result: distance 0, course 0.
    EXPECT_EQ(PortableDistanceAndCourse(52, 10, 52, 10)->distanceNm, 0.0);
    EXPECT_EQ(PortableDistanceAndCourse(52, 10, 52, 10)->course, 0.0);
    EXPECT_EQ(DistanceAndCourse(52, 10, 52, 10)->course, 0.0);
    // A distance but no course: millimetres from home.
    const auto near = PortableDistanceAndCourse(52, 10, 52, 10 + 1e-12);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->course, std::nullopt);
}

// The estimate's own sine, cosine and arctangent against the library's long double results,
// densely over their whole range of use (and at the quadrant edges, where the reduction
// switches).
TEST(Trigo, EstimateSineCosineAndArctangentAreWithinTheirBounds) {
    constexpr long double kPiL = 3.141592653589793238462643383279502884L;
    // Where long double is double (armhf) the reference itself is off by up to an ulp.
    constexpr double kSlack = LDBL_MANT_DIG > DBL_MANT_DIG ? 0.0 : 1.2e-16;
    auto checkSinCos = [](double x) {
        const EstimateSinCos e = EstimateSinCosOf(x);
        const double ds = static_cast<double>(std::fabs(e.s - sinl(x)));
        const double dc = static_cast<double>(std::fabs(e.c - cosl(x)));
        ASSERT_LE(ds, 2.5e-16 + kSlack) << "sin " << x;
        ASSERT_LE(dc, 2.5e-16 + kSlack) << "cos " << x;
    };
    for (int i = -70000; i <= 70000; ++i) checkSinCos(i * 1e-4 + 3.3e-9);
    for (int k = -8; k <= 8; ++k) {
        const double edge = static_cast<double>(k * kPiL / 4);
        for (double d : {-1e-12, -1e-15, 0.0, 1e-15, 1e-12}) checkSinCos(edge + d);
        checkSinCos(std::nextafter(edge, 10.0));
        checkSinCos(std::nextafter(edge, -10.0));
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double angle = (unit(rng) * 2.0 - 1.0) * static_cast<double>(kPiL);
        const double radius = std::pow(10.0, unit(rng) * 8.0 - 6.0);
        const double y = radius * std::sin(angle);
        const double x = radius * std::cos(angle);
        const double d = static_cast<double>(std::fabs(EstimateAtan2(y, x) - atan2l(y, x)));
        ASSERT_LE(d, 6e-16 + kSlack) << y << "," << x;
    }
    // The axes, the diagonals and the split points between the series' pieces.
    for (const double a : {0.0, 0.09849140335716425, 0.30334668360734239, 0.53451113595079158,
                           0.82067879082866033, 1.0, 1e-300, 5e-324}) {
        for (const double sy : {1.0, -1.0}) {
            for (const double sx : {1.0, -1.0}) {
                for (const auto& [y, x] :
                     {std::pair{sy * a, sx * 1.0}, std::pair{sy * 1.0, sx * a}}) {
                    EXPECT_LE(std::fabs(EstimateAtan2(y, x) - atan2l(y, x)), 6e-16 + kSlack)
                        << y << "," << x;
                }
            }
        }
    }
    EXPECT_EQ(EstimateAtan2(0.0, 0.0), 0.0);
}

// The estimate's claim, checked against the exact routine: the distance within its margin, and
// the exact course's degree among the degrees of the estimated course plus or minus its margin.
void ExpectEstimateHolds(const GreatCircleFrom& from, double lat, double lon, const char* what) {
    const DistanceCourseEstimate e = from.Estimate(lat, lon);
    if (!e.valid) return;
    const std::optional<DistanceCourse> to = from.To(lat, lon);
    ASSERT_TRUE(to && to->course) << what << " " << lat << "," << lon;
    const DistanceCourse& exact = *to;
    EXPECT_LE(std::fabs(exact.distanceNm - e.distanceNm), kEstimateDistanceMarginNm)
        << what << " home " << from.HomeLatitude() << "," << from.HomeLongitude() << " to " << lat
        << "," << lon;
    const int degree = CourseDegree(*exact.course);
    const int low = CourseDegree(e.course - kEstimateCourseMarginDeg);
    const int high = CourseDegree(e.course + kEstimateCourseMarginDeg);
    EXPECT_TRUE(degree == low || degree == high)
        << what << " home " << from.HomeLatitude() << "," << from.HomeLongitude() << " to " << lat
        << "," << lon << ": exact " << *exact.course << " estimate " << e.course;
}

TEST(Trigo, EstimateStaysWithinItsMarginsOnDenseGrids) {
    // Homes across latitudes up to the domain's edge (89), both sides of the date line.
    const double homes[][2] = {{52.0, 10.0},   {0.0, 0.0},    {-33.9, 18.4},  {89.0, 0.0},
                               {-89.0, 90.0},  {10.0, 179.9}, {10.0, -179.9}, {66.5, -45.0},
                               {37.8, -122.3}, {-45.0, 170.0}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& h : homes) {
        const GreatCircleFrom from(h[0], h[1]);
        // Rings of positions at several distances (1 NM up to near the antipode), densely in
        // bearing, so that many courses fall near half-degree edges.
        for (const double rangeDeg : {1.0 / 60.0 * 1.01, 0.05, 0.5, 2.0, 4.0, 30.0, 179.5}) {
            for (int k = 0; k < 3600; ++k) {
                const double bearing = (k / 10.0 + unit(rng) * 0.1) * M_PI / 180.0;
                const double p1 = h[0] * M_PI / 180.0;
                const double d = rangeDeg * M_PI / 180.0;
                const double p2 = std::asin(std::sin(p1) * std::cos(d) +
                                            std::cos(p1) * std::sin(d) * std::cos(bearing));
                const double dl = std::atan2(std::sin(bearing) * std::sin(d) * std::cos(p1),
                                             std::cos(d) - std::sin(p1) * std::sin(p2));
                double lon = h[1] + dl * 180.0 / M_PI;
                if (lon > 180.0) lon -= 360.0;
                if (lon < -180.0) lon += 360.0;
                ExpectEstimateHolds(from, p2 * 180.0 / M_PI, lon, "ring");
            }
        }
        // Courses exactly on half-degree edges as the feed's five decimals give them.
        for (int k = 0; k < 2000; ++k) {
            const double lat = std::round((h[0] + (unit(rng) - 0.5) * 8.0) * 1e5) / 1e5;
            double lon = std::round((h[1] + (unit(rng) - 0.5) * 8.0) * 1e5) / 1e5;
            if (lon > 180.0) lon -= 360.0;
            if (lon < -180.0) lon += 360.0;
            if (std::fabs(lat) > 90.0) continue;
            ExpectEstimateHolds(from, lat, lon, "random");
        }
    }
}

TEST(Trigo, EstimateClaimsNothingOutsideItsDomain) {
    struct Case {
        const char* what;
        double homeLat, homeLon, lat, lon;
        bool valid;
    };
    const Case cases[] = {
        {"ordinary", 52, 10, 53, 11, true},
        {"home beyond 89 degrees", 89.5, 0, 80, 10, false},
        {"home at the pole", -90, 0, -80, 10, false},
        {"position beyond the pole", 52, 10, 90.5, 10, false},
        {"longitude beyond 180", 52, 10, 52, 180.5, false},
        {"under 1 NM from home", 52, 10, 52.01, 10, false},
        {"just over 1 NM from home", 52, 10, 52.017, 10, true},
        {"near the antipode", 52, 10, -52, -170 + 0.001, false},
        {"across the date line", 10, 179.9, 10.5, -179.9, true},
        {"not a number", 52, 10, NAN, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GreatCircleFrom(c.homeLat, c.homeLon).Estimate(c.lat, c.lon).valid, c.valid)
            << c.what;
    }
}

// The portable computation gives these bits on every IEEE double target: the figures were
// made on amd64, and the test runs on arm64 and armhf too (under qemu in the cross builds).
TEST(Trigo, PortableComputationGivesTheSameBitsEverywhere) {
    struct Case {
        double homeLat, homeLon, lat, lon;
        double distance, course;
    };
    const Case cases[] = {
        {52.3086, 4.7639, 53.12345, 6.54321, 0x1.444565f23f3e3p+6, 0x1.a1a47cc253218p+5},
        {-32.0, 115.9, -32.31759, 115.80262, 0x1.3afd9e381e8d1p+4, 0x1.850d296b2bd6cp+7},
        {37.8, -122.3, 38.9, -125.1, 0x1.26b2761a78463p+7, 0x1.2978ddde675e8p+8},
        {23.83614, 90.41637, 23.83615, 90.41637, 0x1.3a92a30520001p-11, 0x1.68p+8},
        {59.8, 32.8, 59.80001, 32.79999, 0x1.602102a7256ccp-11, 0x1.4d4bf4837f5cdp+8},
        {10.0, 179.9, 10.5, -179.9, 0x1.01ec368ca466p+5, 0x1.577bac6f69c59p+4},
        {0.0, 0.0, 0.0, 1.0, 0x1.ep+5, 0x1.68p+6},
    };
    for (const Case& c : cases) {
        const auto p = PortableDistanceAndCourse(c.homeLat, c.homeLon, c.lat, c.lon);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->distanceNm, c.distance) << c.lat << "," << c.lon;
        EXPECT_EQ(p->course, c.course) << c.lat << "," << c.lon;
    }
}

// On x87 To keeps its extended-precision figures; elsewhere it is the portable computation.
// Either way both put every position in the same degree and agree on its distance to within
// 1e-9 NM, checked on feed-like positions (five decimals) from 1 m to 3,000 NM around homes
// at every latitude the estimate covers and at the poles' edges.
TEST(Trigo, ToAndThePortableComputationAgreeOnDegreeAndDistance) {
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const double homeLat = std::round((-89.0 + 178.0 * unit(rng)) * 1e4) / 1e4;
        const double homeLon = std::round((-180.0 + 360.0 * unit(rng)) * 1e4) / 1e4;
        const double spread = std::pow(10.0, -4.7 + 4.5 * unit(rng));
        const double lat = std::round((homeLat + (2.0 * unit(rng) - 1.0) * spread) * 1e5) / 1e5;
        double lon = std::round((homeLon + (2.0 * unit(rng) - 1.0) * spread /
                                               std::cos(homeLat * M_PI / 180.0)) *
                                1e5) /
                     1e5;
        if (std::fabs(lat) > 90.0) continue;
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        const auto toResult = GreatCircleFrom(homeLat, homeLon).To(lat, lon);
        const auto portableResult = PortableDistanceAndCourse(homeLat, homeLon, lat, lon);
        // Millimetres from home x87's central angle may have no value at all; the portable
        // computation has a distance there but no course either.
        ASSERT_TRUE(portableResult);
        const DistanceCourse& portable = *portableResult;
        if (!toResult || !toResult->course) {
            EXPECT_EQ(portable.course, std::nullopt);
            continue;
        }
        const DistanceCourse& to = *toResult;
        ASSERT_TRUE(portable.course);
        ASSERT_EQ(CourseDegree(*to.course), CourseDegree(*portable.course))
            << homeLat << "," << homeLon << " to " << lat << "," << lon << ": " << *to.course
            << " / " << *portable.course;
        // Nearer than 0.01 NM (18 m) x87's arccos is itself off by up to 3e-8 NM.
        if (to.distanceNm >= 0.01) {
            ASSERT_NEAR(to.distanceNm, portable.distanceNm, 1e-9)
                << homeLat << "," << homeLon << " to " << lat << "," << lon;
        }
        ++checked;
    }
    EXPECT_GT(checked, 150000);
}

}  // namespace
}  // namespace drevanto
