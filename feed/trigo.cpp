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
