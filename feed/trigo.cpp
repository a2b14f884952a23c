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

bool Finite(long double v) {
    return std::isfinite(v);
}

// arccos as atan2(sqrt(1 - c^2), c); -999 when 1 - c^2 is negative or not a number.
long double ArcCos(long double c) {
    const long double s = 1.0L - c * c;
    if (!Finite(s) || s < 0.0L) return kTrigoFailed;
    const long double r = std::atan2(std::sqrt(s), c);
    return Finite(r) ? r : static_cast<long double>(kTrigoFailed);
}

}  // namespace

double CentralAngle(double lat1, double lon1, double lat2, double lon2) {
    const long double p1 = lat1;
    const long double p2 = lat2;
    const long double c =
        std::sin(p1) * std::sin(p2) +
        std::cos(p1) * std::cos(p2) * std::cos(static_cast<long double>(lon1) - lon2);
    if (!Finite(c)) return kTrigoFailed;
    return static_cast<double>(ArcCos(c));
}

double InitialCourse(double lat1, double lon1, double lat2, double lon2, double d) {
    const long double p1 = lat1;
    const long double cosLat1 = std::cos(p1);
    if (cosLat1 < kTolerance) return static_cast<double>(lat1 > 0.0 ? kPi : 2.0L * kPi);
    const long double s = std::sin(static_cast<long double>(lon1) - lon2);
    const long double divisor = std::sin(static_cast<long double>(d)) * cosLat1;
    if (divisor == 0.0L || !Finite(divisor)) return kTrigoFailed;
    long double q = (std::sin(static_cast<long double>(lat2)) -
                     std::sin(p1) * std::cos(static_cast<long double>(d))) /
                    divisor;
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

DistanceCourse DistanceAndCourse(double homeLat, double homeLon, double lat, double lon) {
    DistanceCourse result;
    if (std::fabs(static_cast<long double>(homeLat) - lat) < kTolerance &&
        std::fabs(static_cast<long double>(homeLon) - lon) < kTolerance) {
        return result;
    }
    const double p1 = static_cast<double>(homeLat * kDegToRad);
    const double l1 = static_cast<double>(homeLon * kDegToRad);
    const double p2 = static_cast<double>(lat * kDegToRad);
    const double l2 = static_cast<double>(lon * kDegToRad);
    const double a = CentralAngle(p1, l1, p2, l2);
    if (a == kTrigoFailed) return {kTrigoFailed, kTrigoFailed};
    const double degrees = static_cast<double>(a * kRadToDeg);
    const double d = static_cast<double>(degrees * kDegToRad);
    const double t = InitialCourse(p1, l1, p2, l2, d);
    result.course = t == kTrigoFailed ? kTrigoFailed : static_cast<double>(t * kRadToDeg);
    result.distanceNm = static_cast<double>(degrees * kNmPerDegree);
    return result;
}

}  // namespace drevanto
