#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace drevanto
