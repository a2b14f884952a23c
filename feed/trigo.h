// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Great-circle navigation on a spherical earth (unit trigo): the distance in nautical miles and
// the initial course in degrees from the home station to a position. A result that cannot be
// computed is left empty (std::optional); nothing fails otherwise. Intermediate values are long
// double (a 64-bit significand on x86), results are doubles; where long double is not the x87
// format, GreatCircleFrom::To computes in portable double arithmetic instead (see
// PortableDistanceAndCourse).

#include <optional>

namespace drevanto {

// The central angle between two points given in radians, in radians; nothing on a fault.
std::optional<double> CentralAngle(double lat1, double lon1, double lat2, double lon2);

// The initial course from point 1 to point 2 (radians), 0 to 2 pi, given the central angle
// `d` between them; nothing on a fault (coincident points, q outside -1..1). Home at a pole
// gives pi (north pole) or 2 pi (south pole) for every position.
std::optional<double> InitialCourse(double lat1, double lon1, double lat2, double lon2, double d);

struct DistanceCourse {
    double distanceNm = 0.0;
    // Degrees; due north is exactly 360, identical points 0. Nothing where the distance is
    // known but no course can be computed (a position millimetres from home, or at its
    // antipode).
    std::optional<double> course = 0.0;
};

// Distance (NM) and course (degrees) from home to a position, both in degrees; nothing when not
// even the distance can be computed (a coordinate that is no finite number).
std::optional<DistanceCourse> DistanceAndCourse(double homeLat, double homeLon, double lat,
                                                double lon);

// The same from arithmetic that gives the same bits on every IEEE double target (additions,
// multiplications, divisions and square roots in a fixed order, no library sine). Where long
// double is not the x87 format (arm64, armhf) GreatCircleFrom::To gives exactly this; on x87
// To keeps its extended-precision results and takes from this only the side of a half degree
// its course is too near to decide, so that every architecture puts a position in the same
// degree. Distances agree with To's to within 1e-9 NM.
std::optional<DistanceCourse> PortableDistanceAndCourse(double homeLat, double homeLon, double lat,
                                                        double lon);

// A cheap estimate of what GreatCircleFrom::To gives, with proven bounds: where `valid`, To's
// distance lies within kEstimateDistanceMarginNm of `distanceNm`, and To's course rounds (as
// CourseDegree does) to the degree of a course within kEstimateCourseMarginDeg of `course`.
// Not valid (nothing is claimed) for a home within 1 degree of a pole, a position outside
// -90..90 / -180..180, and positions nearer than 1 NM to home or to its antipode.
struct DistanceCourseEstimate {
    bool valid = false;
    double distanceNm = 0.0;
    double course = 0.0;  // degrees, 0 up to 360
};

inline constexpr double kEstimateDistanceMarginNm = 1e-5;
inline constexpr double kEstimateCourseMarginDeg = 1e-5;

// The estimate's own sine, cosine and arctangent: short polynomials inline, without the
// library's general routines (whose code and tables, cold in a service that wakes a few dozen
// times a second, cost the feed more than their arithmetic). Within 2.5e-16 of the true values
// for |x| <= 7 (the estimate's arguments lie within 2 pi); EstimateAtan2 within 6e-16 rad of
// std::atan2 (-pi to pi, the sign of a zero y choosing), but 0 for (0, 0). The tests compare
// them with long double results on dense grids.
struct EstimateSinCos {
    double s;
    double c;
};
EstimateSinCos EstimateSinCosOf(double x);
double EstimateAtan2(double y, double x);

// DistanceAndCourse from one home position, with the home's sine and cosine taken once.
// Gives exactly the results of DistanceAndCourse(homeLat, homeLon, lat, lon).
class GreatCircleFrom {
  public:
    GreatCircleFrom(double homeLat, double homeLon);
    std::optional<DistanceCourse> To(double lat, double lon) const;
    DistanceCourseEstimate Estimate(double lat, double lon) const;
    double HomeLatitude() const { return homeLat_; }
    double HomeLongitude() const { return homeLon_; }

  private:
    double homeLat_;
    double homeLon_;
    double p1_;  // radians, rounded to double as for a single call
    double l1_;
    long double sinP1_;
    long double cosP1_;
    // The same in double precision, for Estimate.
    double sinHome_ = 0.0;
    double cosHome_ = 0.0;
    bool estimable_ = false;
};

}  // namespace drevanto
