// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModeS.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace drevanto {

namespace {

constexpr std::uint32_t kGenerator = 0xFFF409;  // x^24 implied
constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadiusNm = 3440.065;
constexpr double kCprScale = 131072.0;  // 2^17
// How long an even and an odd report may lie apart for a global decode, and how long an
// aircraft's last position serves as the reference of a local one.
constexpr double kPairSeconds = 10.0;
constexpr double kReferenceSeconds = 600.0;
// How long an address heard with plain parity lets address/parity messages of it in.
constexpr double kAddressSeconds = 60.0;
// The fastest an aircraft (or a vehicle on the ground) is taken to move, for the jump check.
constexpr double kAirborneKnots = 1200.0;
constexpr double kSurfaceKnots = 200.0;
constexpr double kJumpSlackNm = 1.0;
// Farthest from the receiver a single surface report is decoded against it (a surface zone
// is 90 NM high).
constexpr double kSurfaceLocalNm = 45.0;

// entries[i] is the remainder of i followed by 24 zero bits; after[k][i] that of i followed by
// 24 + 8 (k + 1) zero bits. The CRC is linear, so three bytes at a time are three independent
// look-ups: the remainder of (crc XOR the bytes) followed by 24 zero bits.
struct CrcTable {
    std::array<std::uint32_t, 256> entries{};
    std::array<std::array<std::uint32_t, 256>, 2> after{};
    CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 16;
            for (int k = 0; k < 8; ++k) {
                c = (c & 0x800000) != 0 ? ((c << 1) ^ kGenerator) : (c << 1);
            }
            entries[i] = c & 0xFFFFFF;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = entries[i];
            for (std::size_t k = 0; k < 2; ++k) {
                c = ((c << 8) ^ entries[(c >> 16) & 0xFF]) & 0xFFFFFF;
                after[k][i] = c;
            }
        }
    }
};
const CrcTable kCrc;

// The latitudes where the number of longitude zones drops below nl (index nl, 2..59).
struct TransitionTable {
    std::array<double, 60> latitude{};
    TransitionTable() {
        const double a = 1.0 - std::cos(kPi / 30.0);  // 1 - cos(pi / (2 NZ)), NZ = 15
        for (int nl = 2; nl < 60; ++nl) {
            const double b = 1.0 - std::cos(2.0 * kPi / nl);
            latitude[static_cast<std::size_t>(nl)] = std::acos(std::sqrt(a / b)) * 180.0 / kPi;
        }
    }
};
const TransitionTable kTransitions;

double PositiveMod(double a, double b) {
    const double r = a - b * std::floor(a / b);
    return r;
}

double NormaliseLongitude(double lon) {
    while (lon >= 180.0) lon -= 360.0;
    while (lon < -180.0) lon += 360.0;
    return lon;
}

double DistanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double rad = kPi / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double s = std::sin(dLat / 2.0);
    const double t = std::sin(dLon / 2.0);
    const double h = s * s + std::cos(lat1 * rad) * std::cos(lat2 * rad) * t * t;
    return 2.0 * kEarthRadiusNm * std::asin(std::sqrt(std::fmin(1.0, h)));
}

struct LatLon {
    double lat;
    double lon;
};

// Global decode of an even and an odd report; `odd` says which is the newer (whose zone the
// answer takes). Surface reports need a reference to pick their quadrant.
std::optional<LatLon> CprGlobal(const std::uint32_t lat[2], const std::uint32_t lon[2], bool odd,
                                bool surface, double refLat, double refLon) {
    const double span = surface ? 90.0 : 360.0;
    const double latE = lat[0] / kCprScale;
    const double latO = lat[1] / kCprScale;
    const double lonE = lon[0] / kCprScale;
    const double lonO = lon[1] / kCprScale;
    const double j = std::floor(59.0 * latE - 60.0 * latO + 0.5);
    double rlat0 = span / 60.0 * (PositiveMod(j, 60.0) + latE);
    double rlat1 = span / 59.0 * (PositiveMod(j, 59.0) + latO);
    if (surface) {
        // The northern answer or the southern one, whichever is nearer the reference.
        if (std::fabs(rlat0 - 90.0 - refLat) < std::fabs(rlat0 - refLat)) rlat0 -= 90.0;
        if (std::fabs(rlat1 - 90.0 - refLat) < std::fabs(rlat1 - refLat)) rlat1 -= 90.0;
    } else {
        if (rlat0 >= 270.0) rlat0 -= 360.0;
        if (rlat1 >= 270.0) rlat1 -= 360.0;
    }
    if (rlat0 < -90.0 || rlat0 > 90.0 || rlat1 < -90.0 || rlat1 > 90.0) return std::nullopt;
    const int nl0 = CprNL(rlat0);
    const int nl1 = CprNL(rlat1);
    if (nl0 != nl1) return std::nullopt;  // the pair straddles a zone edge
    const double rlat = odd ? rlat1 : rlat0;
    const int nl = odd ? nl1 : nl0;
    const int ni = std::max(nl - (odd ? 1 : 0), 1);
    const double m = std::floor(lonE * (nl - 1) - lonO * nl + 0.5);
    double rlon = span / ni * (PositiveMod(m, ni) + (odd ? lonO : lonE));
    if (surface) {
        // One of four quadrants: the nearest to the reference.
        double best = rlon;
        double bestGap = 1e9;
        for (int k = 0; k < 4; ++k) {
            const double candidate = NormaliseLongitude(rlon + 90.0 * k);
            const double gap = std::fabs(NormaliseLongitude(candidate - refLon));
            if (gap < bestGap) {
                bestGap = gap;
                best = candidate;
            }
        }
        rlon = best;
    } else {
        rlon = NormaliseLongitude(rlon);
    }
    return LatLon{rlat, rlon};
}

// Local decode of one report against a reference within half a zone of it.
LatLon CprLocal(std::uint32_t latCpr, std::uint32_t lonCpr, bool odd, bool surface, double refLat,
                double refLon) {
    const double span = surface ? 90.0 : 360.0;
    const double yz = latCpr / kCprScale;
    const double xz = lonCpr / kCprScale;
    const double dLat = span / (odd ? 59.0 : 60.0);
    const double j =
        std::floor(refLat / dLat) + std::floor(0.5 + PositiveMod(refLat, dLat) / dLat - yz);
    const double lat = dLat * (j + yz);
    const int ni = std::max(CprNL(lat) - (odd ? 1 : 0), 1);
    const double dLon = span / ni;
    const double m =
        std::floor(refLon / dLon) + std::floor(0.5 + PositiveMod(refLon, dLon) / dLon - xz);
    return LatLon{lat, NormaliseLongitude(dLon * (m + xz))};
}

// Ground speed of a surface report's movement field; negative when not given.
double MovementKnots(unsigned movement) {
    if (movement == 0 || movement > 124) return -1.0;
    if (movement == 1) return 0.0;
    if (movement <= 8) return 0.125 + (movement - 2) * 0.125;
    if (movement <= 12) return 1.0 + (movement - 9) * 0.25;
    if (movement <= 38) return 2.0 + (movement - 13) * 0.5;
    if (movement <= 93) return 15.0 + (movement - 39) * 1.0;
    if (movement <= 108) return 70.0 + (movement - 94) * 2.0;
    if (movement <= 123) return 100.0 + (movement - 109) * 5.0;
    return 175.0;
}

constexpr char kCallsignCharacters[] =
    "#ABCDEFGHIJKLMNOPQRSTUVWXYZ##### ###############0123456789######";

std::uint32_t Address(const std::uint8_t* message) {
    return (static_cast<std::uint32_t>(message[1]) << 16) |
           (static_cast<std::uint32_t>(message[2]) << 8) | message[3];
}

unsigned Field13(const std::uint8_t* message) {
    return (static_cast<unsigned>(message[2] & 0x1F) << 8) | message[3];
}

// The flight status of DF4, 5, 20, 21 into the report's flags.
void FlightStatus(unsigned fs, ModeSReport& report) {
    report.onGround = fs == 0 || fs == 2 ? 0 : (fs == 1 || fs == 3 ? 1 : -1);
    report.alert = fs >= 2 && fs <= 4 ? 1 : (fs <= 5 ? 0 : -1);
    report.spi = fs == 4 || fs == 5 ? 1 : (fs <= 3 ? 0 : -1);
}

}  // namespace

const char* PositionSourceText(PositionSource source) {
    switch (source) {
        case PositionSource::Adsb:
            return "adsb";
        case PositionSource::Mlat:
            return "mlat";
        case PositionSource::Tisb:
            return "tisb";
        case PositionSource::Sbs:
            break;
    }
    return "sbs";
}

std::uint32_t ModeSCrc(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t x =
            crc ^ ((static_cast<std::uint32_t>(bytes[i]) << 16) |
                   (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2]);
        crc = kCrc.after[1][x >> 16] ^ kCrc.after[0][(x >> 8) & 0xFF] ^ kCrc.entries[x & 0xFF];
    }
    for (; i < length; ++i) {
        crc = ((crc << 8) ^ kCrc.entries[((crc >> 16) ^ bytes[i]) & 0xFF]) & 0xFFFFFF;
    }
    return crc;
}

std::uint32_t ModeSSyndrome(const std::uint8_t* message, std::size_t length) {
    const std::uint32_t parity = (static_cast<std::uint32_t>(message[length - 3]) << 16) |
                                 (static_cast<std::uint32_t>(message[length - 2]) << 8) |
                                 message[length - 1];
    return ModeSCrc(message, length - 3) ^ parity;
}

std::size_t ModeSLength(std::uint8_t firstByte) {
    // Formats 0 to 15 are short, 16 and above long (24 is any first two bits 11).
    return (firstByte >> 3) < 16 ? 7 : 14;
}

std::optional<int> GillhamAltitude(unsigned ac) {
    const auto bit = [ac](unsigned mask) { return (ac & mask) != 0 ? 1u : 0u; };
    const unsigned c1 = bit(0x1000), a1 = bit(0x0800), c2 = bit(0x0400), a2 = bit(0x0200);
    const unsigned c4 = bit(0x0100), a4 = bit(0x0080), b1 = bit(0x0020), b2 = bit(0x0008);
    const unsigned d2 = bit(0x0004), b4 = bit(0x0002), d4 = bit(0x0001);
    // 500 ft steps: Gray code D2 D4 A1 A2 A4 B1 B2 B4 (D1 never set).
    unsigned gray500 =
        (d2 << 7) | (d4 << 6) | (a1 << 5) | (a2 << 4) | (a4 << 3) | (b1 << 2) | (b2 << 1) | b4;
    unsigned n500 = 0;
    for (; gray500 != 0; gray500 >>= 1) n500 ^= gray500;
    // 100 ft steps: Gray code C1 C2 C4, of which 1..4 and 7 are used.
    unsigned gray100 = (c1 << 2) | (c2 << 1) | c4;
    unsigned n100 = 0;
    for (; gray100 != 0; gray100 >>= 1) n100 ^= gray100;
    if (n100 == 0 || n100 == 5 || n100 == 6) return std::nullopt;
    if (n100 == 7) n100 = 5;
    if ((n500 & 1) != 0) n100 = 6 - n100;
    return static_cast<int>(n500) * 500 + static_cast<int>(n100) * 100 - 1300;
}

std::optional<int> AltitudeOfAc13(unsigned ac) {
    if (ac == 0) return std::nullopt;
    if ((ac & 0x40) != 0) return std::nullopt;  // metric
    if ((ac & 0x10) != 0) {
        const unsigned n = ((ac & 0x1F80) >> 2) | ((ac & 0x20) >> 1) | (ac & 0x0F);
        return static_cast<int>(n) * 25 - 1000;
    }
    return GillhamAltitude(ac);
}

std::optional<int> AltitudeOfAc12(unsigned ac) {
    if (ac == 0) return std::nullopt;
    if ((ac & 0x10) != 0) {
        const unsigned n = ((ac & 0xFE0) >> 1) | (ac & 0x0F);
        return static_cast<int>(n) * 25 - 1000;
    }
    // The 13-bit layout with M = 0 inserted after the sixth bit.
    return GillhamAltitude(((ac & 0xFC0) << 1) | (ac & 0x3F));
}

int SquawkOfId13(unsigned id) {
    const auto bit = [id](unsigned mask) { return (id & mask) != 0 ? 1 : 0; };
    const int a = bit(0x0080) * 4 + bit(0x0200) * 2 + bit(0x0800);
    const int b = bit(0x0002) * 4 + bit(0x0008) * 2 + bit(0x0020);
    const int c = bit(0x0100) * 4 + bit(0x0400) * 2 + bit(0x1000);
    const int d = bit(0x0001) * 4 + bit(0x0004) * 2 + bit(0x0010);
    return a * 1000 + b * 100 + c * 10 + d;
}

int CprNL(double latitude) {
    // The transition latitudes fall as nl grows: the answer is the largest nl whose transition
    // lies beyond the latitude (1 when none does, a NaN included), found by halving.
    const double lat = std::fabs(latitude);
    if (!(lat < kTransitions.latitude[2])) return 1;
    int low = 2;    // lat < latitude[low]
    int high = 60;  // lat >= latitude[high], or past the table
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (lat < kTransitions.latitude[static_cast<std::size_t>(middle)]) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

ModeSDecoder::ModeSDecoder(const ModeSOptions& options) : options_(options) {
    Refill(1024, -HUGE_VAL);
    std::uint8_t probe[14] = {};
    for (std::size_t bit = 0; bit < 112; ++bit) {
        probe[bit / 8] = static_cast<std::uint8_t>(0x80u >> (bit % 8));
        bitSyndromes_[bit] = ModeSSyndrome(probe, 14);
        probe[bit / 8] = 0;
    }
}

void ModeSDecoder::Clear() {
    counts_ = ModeSCounts{};
    for (Entry& entry : table_) entry.used = false;
    used_ = 0;
    nextPrune_ = 0.0;
}

std::size_t ModeSDecoder::Find(std::uint32_t address) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t i =
        static_cast<std::size_t>((std::uint64_t{address} * 0x9E3779B97F4A7C15u) >> shift_);
    while (table_[i].used && table_[i].address != address) i = (i + 1) & mask;
    return i;
}

void ModeSDecoder::Refill(std::size_t capacity, double time) {
    spare_.swap(table_);
    table_.assign(capacity, Entry{});  // no allocation when the spare is as large already
    shift_ = 64 - std::countr_zero(capacity);
    used_ = 0;
    for (const Entry& entry : spare_) {
        if (!entry.used) continue;
        const Aircraft& a = entry.aircraft;
        if (time - std::max(a.heardWithParity, a.positionTime) > kReferenceSeconds) continue;
        table_[Find(entry.address)] = entry;
        ++used_;
    }
    spare_.assign(capacity, Entry{});
}

bool ModeSDecoder::Known(std::uint32_t address, double time) const {
    const Entry& entry = table_[Find(address)];
    return entry.used && time - entry.aircraft.heardWithParity <= kAddressSeconds;
}

ModeSDecoder::Aircraft& ModeSDecoder::Heard(std::uint32_t address, double time) {
    if (time >= nextPrune_) Prune(time);
    std::size_t i = Find(address);
    if (!table_[i].used) {
        if ((used_ + 1) * 2 > table_.size()) {
            Refill(table_.size() * 2, -HUGE_VAL);
            i = Find(address);
        }
        table_[i].address = address;
        table_[i].used = true;
        table_[i].aircraft = Aircraft{};
        ++used_;
    }
    Aircraft& aircraft = table_[i].aircraft;
    aircraft.heardWithParity = time;
    return aircraft;
}

void ModeSDecoder::Prune(double time) {
    // Aircraft silent for longer than any reference lasts are forgotten once a minute.
    nextPrune_ = time + 60.0;
    Refill(table_.size(), time);
}

bool ModeSDecoder::Decode(std::uint8_t* message, std::size_t length, double time,
                          PositionSource source, const std::optional<ReceiverPosition>& receiver,
                          ModeSReport& report) {
    // Copied from a report made once: a temporary built on the stack field by field and then
    // copied in wide moves would stall on every message.
    static const ModeSReport kNothingSaid{};
    report = kNothingSaid;
    if (length < 7) return false;
    const std::size_t size = ModeSLength(message[0]);
    if (length < size) return false;
    int format = message[0] >> 3;
    if (format > 24) format = 24;
    report.format = format;
    report.source = source;
    std::uint32_t syndrome = ModeSSyndrome(message, size);
    switch (format) {
        case 11: {
            // An all-call reply may carry the interrogator's code in the parity's low 7 bits.
            if ((syndrome & ~0x7Fu) != 0) {
                ++counts_.crcFailures;
                return false;
            }
            report.address = Address(message);
            Heard(report.address, time);
            report.sbsType = '8';
            const unsigned ca = message[0] & 7;
            report.onGround = ca == 4 ? 1 : (ca == 5 ? 0 : -1);
            break;
        }
        case 17:
        case 18: {
            if (syndrome != 0) {
                bool fixed = false;
                if (format == 17 && options_.fixErrors) {
                    // The bits after the format field; a wrong format bit is not repaired.
                    for (std::size_t bit = 5; bit < 112; ++bit) {
                        if (bitSyndromes_[bit] == syndrome) {
                            message[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
                            fixed = true;
                            break;
                        }
                    }
                }
                if (!fixed) {
                    ++counts_.crcFailures;
                    return false;
                }
                ++counts_.corrected;
            }
            report.address = Address(message);
            if (format == 18 && (message[0] & 7) >= 2 && source == PositionSource::Adsb) {
                // Control fields other than 0 and 1: TIS-B and rebroadcasts, not the
                // aircraft's own ADS-B.
                report.source = PositionSource::Tisb;
            }
            DecodeExtended(message + 4, time, receiver, report);
            break;
        }
        case 0:
        case 4:
        case 5:
        case 16:
        case 20:
        case 21: {
            if (!Known(syndrome, time)) {
                ++counts_.crcFailures;
                return false;
            }
            report.address = syndrome;
            const unsigned field = Field13(message);
            if (format == 5 || format == 21) {
                report.hasSquawk = true;
                report.squawk = SquawkOfId13(field);
                report.sbsType = '6';
            } else if (const std::optional<int> alt = AltitudeOfAc13(field)) {
                report.hasAltitude = true;
                report.altitudeFt = *alt;
                report.sbsType = format == 4 || format == 20 ? '5' : '7';
            } else {
                report.sbsType = format == 4 || format == 20 ? '5' : '7';
            }
            if (format == 0 || format == 16) {
                report.onGround = (message[0] >> 2) & 1;
            } else {
                FlightStatus(message[0] & 7u, report);
            }
            break;
        }
        default:
            return false;
    }
    ++counts_.byFormat[static_cast<std::size_t>(format)];
    if (report.source == PositionSource::Mlat) ++counts_.mlat;
    if (report.source == PositionSource::Tisb) ++counts_.tisb;
    return true;
}

void ModeSDecoder::DecodeExtended(const std::uint8_t* me, double time,
                                  const std::optional<ReceiverPosition>& receiver,
                                  ModeSReport& report) {
    Aircraft& aircraft = Heard(report.address, time);
    const unsigned tc = me[0] >> 3;
    if (tc >= 1 && tc <= 4) {
        std::uint64_t bits = 0;
        for (int i = 1; i < 7; ++i) bits = (bits << 8) | me[i];
        int end = 0;
        for (int i = 0; i < 8; ++i) {
            const char c = kCallsignCharacters[(bits >> (42 - 6 * i)) & 0x3F];
            report.callsign[i] = c;
            if (c != ' ' && c != '#') end = i + 1;
        }
        report.callsign[end] = '\0';
        report.hasCallsign = true;
        report.sbsType = '1';
    } else if (tc >= 5 && tc <= 8) {
        report.sbsType = '2';
        report.onGround = 1;
        const unsigned movement = ((me[0] & 7u) << 4) | (me[1] >> 4);
        const double knots = MovementKnots(movement);
        if (knots >= 0.0 && (me[1] & 0x08) != 0) {
            report.hasSpeed = true;
            report.groundSpeedKt = knots;
            const unsigned track = ((me[1] & 7u) << 4) | (me[2] >> 4);
            report.trackDeg = track * 360.0 / 128.0;
        }
        DecodePosition(aircraft, me, true, time, receiver, report);
    } else if ((tc >= 9 && tc <= 18) || (tc >= 20 && tc <= 22)) {
        report.sbsType = '3';
        report.onGround = 0;
        const unsigned ac = (static_cast<unsigned>(me[1]) << 4) | (me[2] >> 4);
        if (tc <= 18) {
            if (const std::optional<int> alt = AltitudeOfAc12(ac)) {
                report.hasAltitude = true;
                report.altitudeFt = *alt;
            }
        } else if (ac != 0) {
            // GNSS height in metres.
            report.hasAltitude = true;
            report.altitudeFt = static_cast<int>(std::lround(ac * 3.28084));
        }
        DecodePosition(aircraft, me, false, time, receiver, report);
    } else if (tc == 19) {
        report.sbsType = '4';
        const unsigned subtype = me[0] & 7u;
        if (subtype == 1 || subtype == 2) {
            const int ew = static_cast<int>(((me[1] & 3u) << 8) | me[2]);
            const int ns = static_cast<int>(((me[3] & 0x7Fu) << 3) | (me[4] >> 5));
            if (ew != 0 && ns != 0) {
                const int factor = subtype == 2 ? 4 : 1;
                const double vx = ((me[1] & 0x04) != 0 ? -1.0 : 1.0) * (ew - 1) * factor;
                const double vy = ((me[3] & 0x80) != 0 ? -1.0 : 1.0) * (ns - 1) * factor;
                report.hasSpeed = true;
                report.groundSpeedKt = std::sqrt(vx * vx + vy * vy);
                double track = std::atan2(vx, vy) * 180.0 / kPi;
                if (track < 0.0) track += 360.0;
                report.trackDeg = track;
            }
        }
        if (subtype >= 1 && subtype <= 4) {
            const int vr = static_cast<int>(((me[4] & 7u) << 6) | (me[5] >> 2));
            if (vr != 0) {
                report.hasVerticalRate = true;
                report.verticalRateFpm = ((me[4] & 0x08) != 0 ? -1 : 1) * (vr - 1) * 64;
            }
        }
    }
}

void ModeSDecoder::DecodePosition(Aircraft& aircraft, const std::uint8_t* me, bool surface,
                                  double time, const std::optional<ReceiverPosition>& receiver,
                                  ModeSReport& report) {
    const int odd = (me[2] >> 2) & 1;
    CprReport& mine = aircraft.cpr[odd];
    mine.valid = true;
    mine.surface = surface;
    mine.lat = ((me[2] & 3u) << 15) | (static_cast<std::uint32_t>(me[3]) << 7) | (me[4] >> 1);
    mine.lon = ((me[4] & 1u) << 16) | (static_cast<std::uint32_t>(me[5]) << 8) | me[6];
    mine.time = time;
    const CprReport& other = aircraft.cpr[1 - odd];

    // A reference: the aircraft's last position while it is recent, else the receiver.
    const bool recent = aircraft.hasPosition && time - aircraft.positionTime <= kReferenceSeconds;
    std::optional<LatLon> result;
    bool global = false;
    if (other.valid && other.surface == surface && std::fabs(time - other.time) <= kPairSeconds) {
        const std::uint32_t lats[2] = {odd ? other.lat : mine.lat, odd ? mine.lat : other.lat};
        const std::uint32_t lons[2] = {odd ? other.lon : mine.lon, odd ? mine.lon : other.lon};
        if (!surface || recent || receiver) {
            const double refLat = recent ? aircraft.lat : (receiver ? receiver->latitude : 0.0);
            const double refLon = recent ? aircraft.lon : (receiver ? receiver->longitude : 0.0);
            result = CprGlobal(lats, lons, odd != 0, surface, refLat, refLon);
            global = result.has_value();
        }
    }
    if (!result && recent) {
        result = CprLocal(mine.lat, mine.lon, odd != 0, surface, aircraft.lat, aircraft.lon);
    } else if (!result && receiver) {
        const LatLon local = CprLocal(mine.lat, mine.lon, odd != 0, surface, receiver->latitude,
                                      receiver->longitude);
        // Within this distance of the receiver the answer cannot be the mirror of a position
        // inside the max range.
        const double limit = surface ? kSurfaceLocalNm : 360.0 - options_.maxRangeNm;
        if (DistanceNm(receiver->latitude, receiver->longitude, local.lat, local.lon) <= limit) {
            result = local;
        }
    }
    if (!result) return;
    if (!Plausible(aircraft, result->lat, result->lon, time, surface, receiver)) {
        ++counts_.positionsDropped;
        return;
    }
    ++(global ? counts_.positionsGlobal : counts_.positionsLocal);
    aircraft.hasPosition = true;
    aircraft.lat = result->lat;
    aircraft.lon = result->lon;
    aircraft.positionTime = time;
    report.hasPosition = true;
    report.positionGlobal = global;
    report.latitude = result->lat;
    report.longitude = result->lon;
}

bool ModeSDecoder::Plausible(const Aircraft& aircraft, double lat, double lon, double time,
                             bool surface, const std::optional<ReceiverPosition>& receiver) const {
    if (receiver &&
        DistanceNm(receiver->latitude, receiver->longitude, lat, lon) > options_.maxRangeNm) {
        return false;
    }
    if (!aircraft.hasPosition || time - aircraft.positionTime > kReferenceSeconds) return true;
    const double elapsed = std::fabs(time - aircraft.positionTime);
    const double knots = surface ? kSurfaceKnots : kAirborneKnots;
    return DistanceNm(aircraft.lat, aircraft.lon, lat, lon) <=
           kJumpSlackNm + elapsed * knots / 3600.0;
}

}  // namespace drevanto
