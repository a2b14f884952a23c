#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "RangePlot.h"
#include "trigo.h"

namespace drevanto {
namespace {

struct TrigoCase {
    const char* what;
    double homeLat, homeLon, lat, lon;
    double distance, course;
    double tolerance;  // 0: exact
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
        {"rounds to zero", 52, 10, 52, 10 + 1e-12, 0, -999, 0},
    };
    for (const auto& c : cases) {
        const DistanceCourse r = DistanceAndCourse(c.homeLat, c.homeLon, c.lat, c.lon);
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
            EXPECT_NEAR(r.course, c.course, c.tolerance) << c.what;
        }
    }
}

TEST(Trigo, FaultsGiveTheFailureValue) {
    // Coincident points in radians: the central angle is 0 and the course cannot be computed.
    EXPECT_EQ(CentralAngle(0.5, 0.5, 0.5, 0.5), 0.0);
    EXPECT_EQ(InitialCourse(0.5, 0.5, 0.5, 0.5, 0.0), -999.0);
    EXPECT_EQ(CentralAngle(NAN, 0, 0, 0), -999.0);
    EXPECT_EQ(DistanceAndCourse(NAN, 0, 1, 1).distanceNm, -999.0);
    EXPECT_EQ(DistanceAndCourse(NAN, 0, 1, 1).course, -999.0);
}

// The estimate's claim, checked against the exact routine: the distance within its margin, and
// the exact course's degree among the degrees of the estimated course plus or minus its margin.
void ExpectEstimateHolds(const GreatCircleFrom& from, double lat, double lon, const char* what) {
    const DistanceCourseEstimate e = from.Estimate(lat, lon);
    if (!e.valid) return;
    const DistanceCourse exact = from.To(lat, lon);
    ASSERT_NE(exact.course, kTrigoFailed) << what << " " << lat << "," << lon;
    EXPECT_LE(std::fabs(exact.distanceNm - e.distanceNm), kEstimateDistanceMarginNm)
        << what << " home " << from.HomeLatitude() << "," << from.HomeLongitude() << " to " << lat
        << "," << lon;
    const int degree = CourseDegree(exact.course);
    const int low = CourseDegree(e.course - kEstimateCourseMarginDeg);
    const int high = CourseDegree(e.course + kEstimateCourseMarginDeg);
    EXPECT_TRUE(degree == low || degree == high)
        << what << " home " << from.HomeLatitude() << "," << from.HomeLongitude() << " to " << lat
        << "," << lon << ": exact " << exact.course << " estimate " << e.course;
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

}  // namespace
}  // namespace drevanto
