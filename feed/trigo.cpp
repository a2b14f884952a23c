// SPDX-License-Identifier: GPL-3.0-or-later
#include "trigo.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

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

// arccos as atan2(sqrt(1 - c^2), c); nothing when 1 - c^2 is negative or not a number.
std::optional<long double> ArcCos(long double c) {
    const long double s = 1.0L - c * c;
    if (!Finite(s) || s < 0.0L) return std::nullopt;
    const long double r = std::atan2(std::sqrt(s), c);
    if (!Finite(r)) return std::nullopt;
    return r;
}

// ---- The portable computation ----------------------------------------------------------
// Sine, cosine and arc tangent from IEEE additions, multiplications, divisions and square
// roots alone, in a fixed order (the file is built without contracting a * b + c into one
// fused operation). Every IEEE double target gets the same bits from them: amd64, arm64 and
// armhf compute alike. Accurate to a few units in the last place over the arguments used here
// (angles within a few turns).
struct PortableSinCos {
    double s;
    double c;
};

PortableSinCos PortableSinCosOf(double x) {
    // pi/2 in three parts; the first two have 33 significant bits, so k times them is exact.
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kHalfPi1 = 1.57079632673412561417e+00;
    constexpr double kHalfPi2 = 6.07710050630396597660e-11;
    constexpr double kHalfPi3 = 2.02226624879595063154e-21;
    const double k = std::floor(x * kTwoOverPi + 0.5);
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const double z = r * r;
    // Taylor series to the 17th and 18th power: below 1e-19 left out for |r| <= pi/4.
    const double sinR =
        r + r * z *
                (-1.0 / 6 +
                 z * (1.0 / 120 +
                      z * (-1.0 / 5040 +
                           z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                                                    z * (1.0 / 6227020800.0 +
                                                         z * (-1.0 / 1307674368000.0 +
                                                              z * (1.0 / 355687428096000.0))))))));
    const double cosR =
        1.0 - 0.5 * z +
        z * z *
            (1.0 / 24 +
             z * (-1.0 / 720 +
                  z * (1.0 / 40320 +
                       z * (-1.0 / 3628800 +
                            z * (1.0 / 479001600 + z * (-1.0 / 87178291200.0 +
                                                        z * (1.0 / 20922789888000.0 +
                                                             z * (-1.0 / 6402373705728000.0))))))));
    // k modulo 4, exact in doubles: for an angle far beyond the few turns this is accurate for
    // (a position with a nonsense longitude) k exceeds every integer type, and converting it
    // would be undefined (each platform gave its own quadrant).
    double quarterTurns = std::fmod(k, 4.0);
    if (quarterTurns < 0.0) quarterTurns += 4.0;
    const int quadrant =
        quarterTurns >= 0.0 && quarterTurns < 4.0 ? static_cast<int>(quarterTurns) : 0;
    switch (quadrant) {
        case 0:
            return {sinR, cosR};
        case 1:
            return {cosR, -sinR};
        case 2:
            return {-sinR, -cosR};
        default:
            return {-cosR, sinR};
    }
}

// arctan(t) for 0 <= t <= 1.
double PortableAtanUnit(double t) {
    constexpr double kQuarterPi = 7.85398163397448278999e-01;
    double offset = 0.0;
    if (t > 0.41421356237309503) {  // tan(pi/8): arctan(t) = pi/4 + arctan((t - 1) / (t + 1))
        t = (t - 1.0) / (t + 1.0);
        offset = kQuarterPi;
    }
    // arctan(t) = 2 arctan(t / (1 + sqrt(1 + t^2))): |t| <= 0.2 for the series.
    const double u = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = u * u;
    double sum = 0.0;
    for (int n = 27; n >= 3; n -= 2) sum = (n % 4 == 1 ? 1.0 : -1.0) / n + z * sum;
    const double atanU = u + u * z * sum;
    return offset + 2.0 * atanU;
}

// atan2(y, x) in (-pi, pi]; 0 for (0, 0).
double PortableAtan2(double y, double x) {
    constexpr double kPiD = 3.14159265358979311600e+00;
    constexpr double kHalfPiD = 1.57079632679489655800e+00;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0) return 0.0;
    double a = ay <= ax ? PortableAtanUnit(ay / ax) : kHalfPiD - PortableAtanUnit(ax / ay);
    if (x < 0.0) a = kPiD - a;
    return y < 0.0 ? -a : a;
}

constexpr double kPortableRadPerDeg = 0.017453292519943295;
constexpr double kPortableDegPerRad = 57.295779513082321;
constexpr double kPortableNmPerRad = 3437.7467707849393;
// Below this central angle (radians; 2 mm) the x87 computation's cos(angle) is 1.
constexpr double kPortableZeroAngle = 3e-10;

// Distance (haversine form, exact to a few units in the last place at every range) and
// course (the arc tangent of its two components, each computed without cancellation) in
// the portable arithmetic.
DistanceCourse PortableDistanceCourse(double homeLat, double homeLon, double lat, double lon) {
    const PortableSinCos home = PortableSinCosOf(homeLat * kPortableRadPerDeg);
    const PortableSinCos there = PortableSinCosOf(lat * kPortableRadPerDeg);
    const double dLat = (lat - homeLat) * kPortableRadPerDeg;
    const double dLon = (lon - homeLon) * kPortableRadPerDeg;
    const double sinHalfLat = PortableSinCosOf(0.5 * dLat).s;
    const double sinHalfLon = PortableSinCosOf(0.5 * dLon).s;
    double h = sinHalfLat * sinHalfLat + home.c * there.c * (sinHalfLon * sinHalfLon);
    if (h > 1.0) h = 1.0;
    const double angle = 2.0 * PortableAtan2(std::sqrt(h), std::sqrt(1.0 - h));
    DistanceCourse result;
    if (angle < kPortableZeroAngle) {
        // Millimetres from home: the extended computation's cosine rounds to 1 there, its
        // distance to 0 and its course cannot be computed; so here.
        result.course.reset();
        return result;
    }
    result.distanceNm = angle * kPortableNmPerRad;
    if (home.c < static_cast<double>(kTolerance)) {
        // Home at a pole: every position lies south (north pole) or north (south pole).
        result.course = homeLat > 0.0 ? 180.0 : 360.0;
        return result;
    }
    // cos(home) sin(lat) - sin(home) cos(lat) cos(dLon), written as
    // sin(dLat) + sin(home) cos(lat) (1 - cos(dLon)), which keeps its accuracy near home.
    const double y = PortableSinCosOf(dLon).s * there.c;
    const double x = PortableSinCosOf(dLat).s + 2.0 * home.s * there.c * (sinHalfLon * sinHalfLon);
    if (y == 0.0) {
        // On the home meridian: due north is 360, due south 180.
        result.course = x >= 0.0 ? 360.0 : 180.0;
        return result;
    }
    double course = PortableAtan2(y, x) * kPortableDegPerRad;
    if (course <= 0.0) course += 360.0;
    result.course = course;
    return result;
}

std::optional<double> CentralAngleOf(const SinCos& p1, const SinCos& p2, const SinCos& dl) {
    const long double c = p1.s * p2.s + p1.c * p2.c * dl.c;
    if (!Finite(c)) return std::nullopt;
    const std::optional<long double> a = ArcCos(c);
    if (!a) return std::nullopt;
    return static_cast<double>(*a);
}

// `dl` is the sine and cosine of lon1 - lon2, `dd` those of the central angle.
std::optional<double> InitialCourseOf(double lat1, double lat2, const SinCos& p1, const SinCos& p2,
                                      const SinCos& dl, const SinCos& dd) {
    if (p1.c < kTolerance) return static_cast<double>(lat1 > 0.0 ? kPi : 2.0L * kPi);
    const long double s = dl.s;
    const long double divisor = dd.s * p1.c;
    if (divisor == 0.0L || !Finite(divisor)) return std::nullopt;
    long double q = (p2.s - p1.s * dd.c) / divisor;
    if (!Finite(q)) return std::nullopt;
    // On the home meridian itself the course is exactly north or south; computed, q misses
    // +-1 by a rounding error that may lie on either side, and the position would come out at
    // 359.9999999 degrees or be lost (q beyond 1). Likewise a q beyond +-1 by no more
    // than rounding is taken as +-1 rather than losing a valid position.
    if (s == 0.0L) q = lat2 > lat1 ? 1.0L : -1.0L;
    if (q > 1.0L && q - 1.0L <= kRoundingSlack) q = 1.0L;
    if (q < -1.0L && -1.0L - q <= kRoundingSlack) q = -1.0L;
    if (s < 0.0L) {
        const std::optional<long double> a = ArcCos(q);
        if (!a) return std::nullopt;
        return static_cast<double>(*a);
    }
    // West of the home meridian or on it: q rounded to double first.
    const double qd = static_cast<double>(q);
    const std::optional<long double> a = ArcCos(qd);
    if (!a) return std::nullopt;
    return static_cast<double>(2.0L * kPi - *a);
}

#if LDBL_MANT_DIG == 64
// The x87 `course` (degrees) from home to (lat, lon), `a` their central angle (radians) and
// `cosHome` the cosine of home's latitude, made sure of the degree it falls in, which is
// decided at the half degrees. Where this course lies so near one that its own rounding
// errors could put it on either side, the portable computation (what every other
// architecture computes) decides the side. Its course is within 1e-13 degrees of the true
// one; this one's error is below the margin: 1e-16 relative in q, rounded to double, plus the
// long double error of 1 - cos(a)^2, which grows as 1e-19 / a^2 near home, and of q's divisor
// sin(a) cos(home), each magnified by 1 / sin(course) <= 115 half a degree from north or south.
std::optional<double> SureOfItsDegree(double course, double a, double cosHome, double homeLat,
                                      double homeLon, double lat, double lon) {
    const double boundary = std::floor(course) + 0.5;
    const double margin = 1e-9 + 1e-14 / (a * a) + 1e-14 / (a * cosHome);
    if (margin > 0.25) {
        // Centimetres from home this course is not even sure of its degree: the portable one
        // is taken whole (millimetres from home it has none).
        return PortableDistanceCourse(homeLat, homeLon, lat, lon).course;
    }
    if (std::fabs(course - boundary) <= margin) {
        // A course the portable computation cannot give (millimetres from home, where the
        // margin is far beyond this branch) lies below every boundary.
        const double portable = PortableDistanceCourse(homeLat, homeLon, lat, lon)
                                    .course.value_or(-std::numeric_limits<double>::infinity());
        if (portable == boundary) {
            course = boundary;
        } else if ((portable > boundary) != (course > boundary)) {
            course = std::nextafter(boundary, portable > boundary ? 720.0 : -720.0);
        }
    }
    return course;
}
#endif

}  // namespace

std::optional<double> CentralAngle(double lat1, double lon1, double lat2, double lon2) {
    return CentralAngleOf(SinCosOf(lat1), SinCosOf(lat2),
                          SinCosOf(static_cast<long double>(lon1) - lon2));
}

std::optional<double> InitialCourse(double lat1, double lon1, double lat2, double lon2, double d) {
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
// - Distance. The estimate's sines and cosines are within 2.5e-16 of the true values (its own
//   series, see EstimateSinCosOf), and its inputs (latitude in radians, the longitude
//   difference) within 1 ulp of To's. Up to 343 NM it takes theta = 2 asin(h) with h half the
//   chord between the points: the chord's three components are products and differences of
//   those values, each within 1e-15 of its true value, so h is within 1e-15 too; 2 asin
//   magnifies that by at most 2 / sqrt(1 - 0.05^2) < 2.01, and the series and its roundings add
//   a few ulps: theta within 3e-15 rad, 1e-11 NM. Farther out it takes arccos of cos(theta), a
//   sum of products of those values within 2e-15 of the true one; arccos magnifies an error e
//   of its argument to at most e / sin(theta) <= 2e-15 / sin(0.1) = 2e-14 rad there. The
//   conversion to NM (3437.7 NM per rad) adds a few ulps. To's own long double result is closer
//   still (64-bit significands) before its roundings to double (relative 3e-16 each, at most
//   1e-11 NM at 10800 NM). Together below 3e-8 NM: the margin of 1e-5 NM is over 300 times
//   that.
// - Course. The estimate takes atan2(y, x) with x^2 + y^2 = sin^2(theta); y and x are within
//   8e-16 of their true values, so the angle is within 8e-16 / 2.9e-4 = 2.8e-12 rad, and its
//   own arctangent (EstimateAtan2) adds at most 6e-16 rad. To takes
//   the course as arccos(q) with q = cos(course); q's errors (long double terms divided by
//   sin(d) cos(home latitude) >= 5e-6, the rounding of d, and q rounded to double west of the
//   home meridian) stay below 1e-11 (the largest part: d's relative error at 1 NM). arccos
//   magnifies them by 1 / |sin(course)|, which is at most 230 wherever the course lies 0.25
//   degrees or more from north and south: there To's course is within 3e-9 rad (2e-7 degrees)
//   of the true one, far inside the margin of 1e-5 degrees.
//   Within 0.25 degrees of north or south both courses are more than 0.25 degrees from the
//   nearest half degree, so both round to the same degree (0 or 180) whatever their difference.
// The tests check both margins against To on dense grids and at the domain's edges.
namespace {

// pi/2 in two parts (33 significant bits and the rest): k * kEstimateHalfPiHigh is exact for
// every quadrant count |k| <= 8, and x - k * kEstimateHalfPiHigh is exact for x near it.
constexpr double kEstimateHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kEstimateHalfPiLow = 6.07710050650619224932e-11;

// sin and cos of |r| <= pi/4 (plus a rounding's worth) by their Taylor series, to r^17 and
// r^16. The first terms left out are below 9e-20 and 3e-18 there.
double SinSeries(double r) {
    const double r2 = r * r;
    constexpr double s3 = -1.0 / 6.0;
    constexpr double s5 = 1.0 / 120.0;
    constexpr double s7 = -1.0 / 5040.0;
    constexpr double s9 = 1.0 / 362880.0;
    constexpr double s11 = -1.0 / 39916800.0;
    constexpr double s13 = 1.0 / 6227020800.0;
    constexpr double s15 = -1.0 / 1307674368000.0;
    constexpr double s17 = 1.0 / 355687428096000.0;
    return r + r * r2 *
                   (s3 +
                    r2 * (s5 +
                          r2 * (s7 + r2 * (s9 + r2 * (s11 + r2 * (s13 + r2 * (s15 + r2 * s17)))))));
}

double CosSeries(double r) {
    const double r2 = r * r;
    constexpr double c4 = 1.0 / 24.0;
    constexpr double c6 = -1.0 / 720.0;
    constexpr double c8 = 1.0 / 40320.0;
    constexpr double c10 = -1.0 / 3628800.0;
    constexpr double c12 = 1.0 / 479001600.0;
    constexpr double c14 = -1.0 / 87178291200.0;
    constexpr double c16 = 1.0 / 20922789888000.0;
    return 1.0 - 0.5 * r2 +
           r2 * r2 * (c4 + r2 * (c6 + r2 * (c8 + r2 * (c10 + r2 * (c12 + r2 * (c14 + r2 * c16))))));
}

// Where Estimate takes the central angle from the half chord's series: up to a half chord of
// 0.05, theta = 2 asin(0.05) = 0.1 rad, 343 NM.
constexpr double kSeriesHalfChord = 0.05;

// asin(h) for 0 <= h <= kSeriesHalfChord by its Taylor series to h^11. The first term left
// out, 231/13312 h^13, is at most 4.2e-18 of the result there.
double AsinBySeries(double h) {
    const double h2 = h * h;
    constexpr double c3 = 1.0 / 6.0;
    constexpr double c5 = 3.0 / 40.0;
    constexpr double c7 = 15.0 / 336.0;
    constexpr double c9 = 105.0 / 3456.0;
    constexpr double c11 = 945.0 / 42240.0;
    return h + h * h2 * (c3 + h2 * (c5 + h2 * (c7 + h2 * (c9 + h2 * c11))));
}

// atan(u) for |u| <= tan(pi / 32) = 0.0985 by its series to u^15; the first term left out is
// below 8e-19 there.
double AtanSeries(double u) {
    const double u2 = u * u;
    return u + u * u2 *
                   (-1.0 / 3.0 +
                    u2 * (1.0 / 5.0 +
                          u2 * (-1.0 / 7.0 +
                                u2 * (1.0 / 9.0 + u2 * (-1.0 / 11.0 +
                                                        u2 * (1.0 / 13.0 + u2 * (-1.0 / 15.0)))))));
}

}  // namespace

EstimateSinCos EstimateSinCosOf(double x) {
    const double k = std::nearbyint(x * 0.63661977236758134308);  // x / (pi / 2)
    const double r = (x - k * kEstimateHalfPiHigh) - k * kEstimateHalfPiLow;
    const double s = SinSeries(r);
    const double c = CosSeries(r);
    switch (static_cast<long>(k) & 3) {
        case 0:
            return {s, c};
        case 1:
            return {c, -s};
        case 2:
            return {-s, -c};
        default:
            return {-c, s};
    }
}

double EstimateAtan2(double y, double x) {
    // tan(j pi / 16) for j = 0 to 4, and the edges tan((2j + 1) pi / 32) between them: an
    // argument a in 0..1 is taken to u = (a - t) / (1 + a t), |u| <= tan(pi / 32), with
    // atan(a) = j pi / 16 + atan(u). (A rounded t changes only the split, by below 1e-16.)
    static constexpr double kTan[5] = {0.0, 0.19891236737965800691, 0.41421356237309504880,
                                       0.66817863791929891999, 1.0};
    static constexpr double kEdge[4] = {0.09849140335716425, 0.30334668360734239167,
                                        0.53451113595079158, 0.82067879082866033};
    constexpr double kSixteenthPi = 0.19634954084936207740;
    constexpr double kHalfPi = 1.57079632679489661923;
    constexpr double kPiValue = 3.14159265358979323846;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0) return 0.0;
    const bool steep = ay > ax;
    const double a = steep ? ax / ay : ay / ax;
    int j = 0;
    while (j < 4 && a > kEdge[j]) ++j;
    const double t = kTan[j];
    double angle = j * kSixteenthPi + AtanSeries((a - t) / (1.0 + a * t));
    if (steep) angle = kHalfPi - angle;
    if (x < 0.0) angle = kPiValue - angle;
    return std::signbit(y) ? -angle : angle;
}

DistanceCourseEstimate GreatCircleFrom::Estimate(double lat, double lon) const {
    constexpr double kRadPerDeg = 0.017453292519943295;
    constexpr double kDegPerRad = 57.295779513082321;
    constexpr double kNmPerRad = 3437.7467707849393;
    DistanceCourseEstimate result;
    if (!estimable_ || !(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0)) return result;
    const double p2 = lat * kRadPerDeg;
    const double dl = lon * kRadPerDeg - l1_;
    const EstimateSinCos sp2 = EstimateSinCosOf(p2);
    const EstimateSinCos sdl = EstimateSinCosOf(dl);
    const double sinP2 = sp2.s;
    const double cosP2 = sp2.c;
    const double sinDl = sdl.s;
    const double cosDl = sdl.c;
    // The chord between the two points on the unit sphere (home on the meridian 0): its half is
    // sin(theta / 2). Up to kSeriesHalfChord (theta 0.1 rad, 343 NM), where nearly every
    // position lies, theta is 2 asin of it by the series; farther out arccos of cos(theta),
    // which is well conditioned there.
    const double dx = cosP2 * cosDl - cosHome_;
    const double dy = cosP2 * sinDl;
    const double dz = sinP2 - sinHome_;
    const double half = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5;
    if (half <= kSeriesHalfChord) {
        result.distanceNm = 2.0 * AsinBySeries(half) * kNmPerRad;
    } else {
        double cosTheta = sinHome_ * sinP2 + cosHome_ * cosP2 * cosDl;
        if (cosTheta > 1.0) cosTheta = 1.0;
        if (cosTheta < -1.0) cosTheta = -1.0;
        result.distanceNm = std::acos(cosTheta) * kNmPerRad;
    }
    if (!(result.distanceNm >= 1.0 && result.distanceNm <= 10799.0)) return result;
    const double y = sinDl * cosP2;
    const double x = cosHome_ * sinP2 - sinHome_ * cosP2 * cosDl;
    double course = EstimateAtan2(y, x) * kDegPerRad;
    if (course < 0.0) course += 360.0;
    result.course = course;
    result.valid = true;
    return result;
}

std::optional<DistanceCourse> GreatCircleFrom::To(double lat, double lon) const {
    DistanceCourse result;
    if (std::fabs(static_cast<long double>(homeLat_) - lat) < kTolerance &&
        std::fabs(static_cast<long double>(homeLon_) - lon) < kTolerance) {
        return result;
    }
#if LDBL_MANT_DIG == 64
    // x87 extended precision (amd64, i386): the computation every stored plot was made with.
    const double p2 = static_cast<double>(lat * kDegToRad);
    const double l2 = static_cast<double>(lon * kDegToRad);
    // The same values CentralAngle and InitialCourse compute, each sine taken once.
    const SinCos sp1{sinP1_, cosP1_};
    const SinCos sp2 = SinCosOf(p2);
    const SinCos sdl = SinCosOf(static_cast<long double>(l1_) - l2);
    const std::optional<double> angle = CentralAngleOf(sp1, sp2, sdl);
    if (!angle) return std::nullopt;
    const double a = *angle;
    const double degrees = static_cast<double>(a * kRadToDeg);
    const double d = static_cast<double>(degrees * kDegToRad);
    const std::optional<double> t = InitialCourseOf(p1_, p2, sp1, sp2, sdl, SinCosOf(d));
    result.distanceNm = static_cast<double>(degrees * kNmPerDegree);
    if (!t) {
        result.course.reset();
        return result;
    }
    result.course = SureOfItsDegree(static_cast<double>(*t * kRadToDeg), a,
                                    static_cast<double>(cosP1_), homeLat_, homeLon_, lat, lon);
    return result;
#else
    // Any other target (arm64's long double is 128-bit software arithmetic, armhf's is double):
    // the portable computation, the same bits on every one of them.
    if (!std::isfinite(homeLat_) || !std::isfinite(homeLon_) || !std::isfinite(lat) ||
        !std::isfinite(lon)) {
        return std::nullopt;
    }
    return PortableDistanceCourse(homeLat_, homeLon_, lat, lon);
#endif
}

std::optional<DistanceCourse> PortableDistanceAndCourse(double homeLat, double homeLon, double lat,
                                                        double lon) {
    if (std::fabs(homeLat - lat) < static_cast<double>(kTolerance) &&
        std::fabs(homeLon - lon) < static_cast<double>(kTolerance)) {
        return DistanceCourse{};  // home itself: distance 0, course 0
    }
    if (!std::isfinite(homeLat) || !std::isfinite(homeLon) || !std::isfinite(lat) ||
        !std::isfinite(lon)) {
        return std::nullopt;
    }
    return PortableDistanceCourse(homeLat, homeLon, lat, lon);
}

std::optional<DistanceCourse> DistanceAndCourse(double homeLat, double homeLon, double lat,
                                                double lon) {
    return GreatCircleFrom(homeLat, homeLon).To(lat, lon);
}

}  // namespace drevanto
