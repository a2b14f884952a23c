#include "trigo.h"

#include <cmath>

namespace drevanto {

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kDegToRad = kPi / 180.0L;
constexpr long double kRadToDeg = 180.0L / kPi;
constexpr long double kTolerance = 1e-15L;
constexpr long double kNmPerDegree = 60.0L;
// How far a cosine may stray beyond +-1 through rounding alone.
constexpr long double kRoundingSlack = 1e-12L;
// pi/2 in two parts for the argument reduction: kHalfPiHigh has 32 significant bits, so
// k * kHalfPiHigh is exact for every quadrant count k that occurs here.
constexpr long double kHalfPiHigh = 1.570796326734125614166259765625L;
constexpr long double kHalfPiLow = 6.077100506506192601475144209858469968755e-11L;

bool Finite(long double v) {
    return std::isfinite(v);
}

struct SinCos {
    long double s;
    long double c;
};

// Sine and cosine in extended precision. The library's long double routines reduce any
// argument beyond pi/4 with a slow general method; angles here are within a few turns, so a
// two-part pi/2 reduction keeps them on the fast path at full extended accuracy.
SinCos SinCosOf(long double x) {
    SinCos r{};
    if (!Finite(x) || std::fabs(x) > 1e6L) {
        r.s = std::sin(x);
        r.c = std::cos(x);
        return r;
    }
    // Quadrant count, rounded to nearest (nearbyintl would save and restore the FPU state).
    const long double scaled = x * (2.0L / kPi);
    const long quadrant = static_cast<long>(scaled + (scaled >= 0.0L ? 0.5L : -0.5L));
    const auto k = static_cast<long double>(quadrant);
    const long double reduced = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    long double s = 0.0L;
    long double c = 0.0L;
    sincosl(reduced, &s, &c);
    switch (quadrant & 3) {
        case 0:
            r = {s, c};
            break;
        case 1:
            r = {c, -s};
            break;
        case 2:
            r = {-s, -c};
            break;
        default:
            r = {-c, s};
            break;
    }
    return r;
}

// arccos as atan2(sqrt(1 - c^2), c); -999 when 1 - c^2 is negative or not a number.
long double ArcCos(long double c) {
    const long double s = 1.0L - c * c;
    if (!Finite(s) || s < 0.0L) return kTrigoFailed;
    const long double r = std::atan2(std::sqrt(s), c);
    return Finite(r) ? r : static_cast<long double>(kTrigoFailed);
}

double CentralAngleOf(const SinCos& p1, const SinCos& p2, const SinCos& dl) {
    const long double c = p1.s * p2.s + p1.c * p2.c * dl.c;
    if (!Finite(c)) return kTrigoFailed;
    return static_cast<double>(ArcCos(c));
}

// `dl` is the sine and cosine of lon1 - lon2, `dd` those of the central angle.
double InitialCourseOf(double lat1, double lat2, const SinCos& p1, const SinCos& p2,
                       const SinCos& dl, const SinCos& dd) {
    if (p1.c < kTolerance) return static_cast<double>(lat1 > 0.0 ? kPi : 2.0L * kPi);
    const long double s = dl.s;
    const long double divisor = dd.s * p1.c;
    if (divisor == 0.0L || !Finite(divisor)) return kTrigoFailed;
    long double q = (p2.s - p1.s * dd.c) / divisor;
    if (!Finite(q)) return kTrigoFailed;
    // On the home meridian itself the course is exactly north or south; computed, q misses
    // +-1 by a rounding error that may lie on either side, and the position would come out at
    // 359.9999999 degrees or be lost as -999 (q beyond 1). Likewise a q beyond +-1 by no more
    // than rounding is taken as +-1 rather than losing a valid position.
    if (s == 0.0L) q = lat2 > lat1 ? 1.0L : -1.0L;
    if (q > 1.0L && q - 1.0L <= kRoundingSlack) q = 1.0L;
    if (q < -1.0L && -1.0L - q <= kRoundingSlack) q = -1.0L;
    if (s < 0.0L) {
        const long double a = ArcCos(q);
        return a == kTrigoFailed ? kTrigoFailed : static_cast<double>(a);
    }
    // West of the home meridian or on it: q rounded to double first.
    const double qd = static_cast<double>(q);
    const long double a = ArcCos(qd);
    if (a == kTrigoFailed) return kTrigoFailed;
    return static_cast<double>(2.0L * kPi - a);
}

}  // namespace

double CentralAngle(double lat1, double lon1, double lat2, double lon2) {
    return CentralAngleOf(SinCosOf(lat1), SinCosOf(lat2),
                          SinCosOf(static_cast<long double>(lon1) - lon2));
}

double InitialCourse(double lat1, double lon1, double lat2, double lon2, double d) {
    return InitialCourseOf(lat1, lat2, SinCosOf(lat1), SinCosOf(lat2),
                           SinCosOf(static_cast<long double>(lon1) - lon2), SinCosOf(d));
}

GreatCircleFrom::GreatCircleFrom(double homeLat, double homeLon)
    : homeLat_(homeLat),
      homeLon_(homeLon),
      p1_(static_cast<double>(homeLat * kDegToRad)),
      l1_(static_cast<double>(homeLon * kDegToRad)) {
    const SinCos sp1 = SinCosOf(p1_);
    sinP1_ = sp1.s;
    cosP1_ = sp1.c;
    sinHome_ = std::sin(p1_);
    cosHome_ = std::cos(p1_);
    estimable_ = std::fabs(homeLat) <= 89.0 && std::fabs(homeLon) <= 180.0;
}

// Why the margins hold. Both routines compute the same sphere geometry; what differs is
// rounding. Within the domain (home latitude at most 89 degrees, position on the sphere, the
// central angle theta at least 1 NM = 2.9e-4 rad from 0 and from pi):
// - Distance. The estimate's cos(theta) is a sum of products of doubles of magnitude <= 1, each
//   from a library sine or cosine within 1 ulp, and its inputs (latitude in radians, the
//   longitude difference) within 1 ulp of To's: its error is below 2e-15. arccos magnifies an
//   error e of its argument to at most e / sin(theta) <= 2e-15 / 2.9e-4 = 7e-12 rad; arccos and
//   the conversion to NM (3437.7 NM per rad) add a few ulps. To's own long double result is
//   closer still (64-bit significands) before its roundings to double (relative 3e-16 each, at
//   most 1e-11 NM at 10800 NM). Together below 3e-8 NM: the margin of 1e-5 NM is over 300 times
//   that.
// - Course. The estimate takes atan2(y, x) with x^2 + y^2 = sin^2(theta); y and x are within
//   4e-16 of their true values, so the angle is within 4e-16 / 2.9e-4 = 1.4e-12 rad. To takes
//   the course as arccos(q) with q = cos(course); q's errors (long double terms divided by
//   sin(d) cos(home latitude) >= 5e-6, the rounding of d, and q rounded to double west of the
//   home meridian) stay below 1e-11 (the largest part: d's relative error at 1 NM). arccos
//   magnifies them by 1 / |sin(course)|, which is at most 230 wherever the course lies 0.25
//   degrees or more from north and south: there To's course is within 3e-9 rad (2e-7 degrees)
//   of the true one, far inside the margin of 1e-5 degrees.
//   Within 0.25 degrees of north or south both courses are more than 0.25 degrees from the
//   nearest half degree, so both round to the same degree (0 or 180) whatever their difference.
// The tests check both margins against To on dense grids and at the domain's edges.
DistanceCourseEstimate GreatCircleFrom::Estimate(double lat, double lon) const {
    constexpr double kRadPerDeg = 0.017453292519943295;
    constexpr double kDegPerRad = 57.295779513082321;
    constexpr double kNmPerRad = 3437.7467707849393;
    DistanceCourseEstimate result;
    if (!estimable_ || !(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0)) return result;
    const double p2 = lat * kRadPerDeg;
    const double dl = lon * kRadPerDeg - l1_;
    const double sinP2 = std::sin(p2);
    const double cosP2 = std::cos(p2);
    const double sinDl = std::sin(dl);
    const double cosDl = std::cos(dl);
    const double cosHomeCosP2 = cosHome_ * cosP2;
    double cosTheta = sinHome_ * sinP2 + cosHomeCosP2 * cosDl;
    if (cosTheta > 1.0) cosTheta = 1.0;
    if (cosTheta < -1.0) cosTheta = -1.0;
    result.distanceNm = std::acos(cosTheta) * kNmPerRad;
    if (!(result.distanceNm >= 1.0 && result.distanceNm <= 10799.0)) return result;
    const double y = sinDl * cosP2;
    const double x = cosHome_ * sinP2 - sinHome_ * cosP2 * cosDl;
    double course = std::atan2(y, x) * kDegPerRad;
    if (course < 0.0) course += 360.0;
    result.course = course;
    result.valid = true;
    return result;
}

DistanceCourse GreatCircleFrom::To(double lat, double lon) const {
    DistanceCourse result;
    if (std::fabs(static_cast<long double>(homeLat_) - lat) < kTolerance &&
        std::fabs(static_cast<long double>(homeLon_) - lon) < kTolerance) {
        return result;
    }
    const double p2 = static_cast<double>(lat * kDegToRad);
    const double l2 = static_cast<double>(lon * kDegToRad);
    // The same values CentralAngle and InitialCourse compute, each sine taken once.
    const SinCos sp1{sinP1_, cosP1_};
    const SinCos sp2 = SinCosOf(p2);
    const SinCos sdl = SinCosOf(static_cast<long double>(l1_) - l2);
    const double a = CentralAngleOf(sp1, sp2, sdl);
    if (a == kTrigoFailed) return {kTrigoFailed, kTrigoFailed};
    const double degrees = static_cast<double>(a * kRadToDeg);
    const double d = static_cast<double>(degrees * kDegToRad);
    const double t = InitialCourseOf(p1_, p2, sp1, sp2, sdl, SinCosOf(d));
    result.course = t == kTrigoFailed ? kTrigoFailed : static_cast<double>(t * kRadToDeg);
    result.distanceNm = static_cast<double>(degrees * kNmPerDegree);
    return result;
}

DistanceCourse DistanceAndCourse(double homeLat, double homeLon, double lat, double lon) {
    return GreatCircleFrom(homeLat, homeLon).To(lat, lon);
}

}  // namespace drevanto
