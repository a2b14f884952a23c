// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyntheticTraffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>

#include "ModeS.h"
#include "Number.h"
#include "NumberFormat.h"

namespace drevanto::feedsim {

namespace {

constexpr double kEarthRadiusNm = 3440.065;
constexpr double kDeg = std::numbers::pi / 180.0;

const char* const kAirlines[] = {"KLM", "BAW", "DLH", "AFR", "RYR", "EZY", "UAE", "SAS",
                                 "IBE", "AUA", "SWR", "TAP", "WZZ", "THY", "QTR", "ACA"};

// The point `distanceNm` away from (lat, lon) on the initial bearing `bearingDeg`.
void Destination(double lat, double lon, double bearingDeg, double distanceNm, double& outLat,
                 double& outLon) {
    const double d = distanceNm / kEarthRadiusNm;
    const double p1 = lat * kDeg;
    const double l1 = lon * kDeg;
    const double b = bearingDeg * kDeg;
    const double p2 =
        std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const double l2 = l1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(p1),
                                      std::cos(d) - std::sin(p1) * std::sin(p2));
    outLat = p2 / kDeg;
    outLon = std::remainder(l2 / kDeg, 360.0);
}

double DistanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kDeg;
    const double p2 = lat2 * kDeg;
    const double dp = p2 - p1;
    const double dl = (lon2 - lon1) * kDeg;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * kEarthRadiusNm * std::asin(std::min(1.0, std::sqrt(h)));
}

// The initial great-circle bearing from (lat1, lon1) to (lat2, lon2), 0 to 360 degrees.
double BearingDeg(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kDeg;
    const double p2 = lat2 * kDeg;
    const double dl = (lon2 - lon1) * kDeg;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double b = std::atan2(y, x) / kDeg;
    return b < 0.0 ? b + 360.0 : b;
}

// A decimal number (optional sign, digits, optional fraction) filling all of `text`.
std::optional<double> Decimal(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return ScanDecimal(text, '.');
}

}  // namespace

double ReceptionModel::HalfRangeNm(double bearingDeg) const {
    double r = rangeNm;
    for (const Part& p : parts) {
        const bool inside = p.fromDeg <= p.toDeg ? bearingDeg >= p.fromDeg && bearingDeg <= p.toDeg
                                                 : bearingDeg >= p.fromDeg || bearingDeg <= p.toDeg;
        if (inside) r += p.extraNm;
    }
    return r;
}

double ReceptionModel::Arrives(double distanceNm, double bearingDeg) const {
    return 1.0 / (1.0 + std::exp((distanceNm - HalfRangeNm(bearingDeg)) / kWidthNm));
}

std::optional<ReceptionModel> ParseReception(std::string_view text) {
    ReceptionModel model;
    std::size_t comma = text.find(',');
    const std::optional<double> range = Decimal(text.substr(0, comma));
    if (!range || *range <= 0.0 || *range > 1000.0 || text.substr(0, 1) == "+") return std::nullopt;
    model.rangeNm = *range;
    while (comma != std::string_view::npos) {
        text.remove_prefix(comma + 1);
        comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const std::size_t colon = part.find(':');
        if (dash == std::string_view::npos || colon == std::string_view::npos || colon < dash)
            return std::nullopt;
        const std::string_view fromText = part.substr(0, dash);
        const std::string_view toText = part.substr(dash + 1, colon - dash - 1);
        const std::string_view extraText = part.substr(colon + 1);
        const std::optional<double> from = Decimal(fromText);
        const std::optional<double> to = Decimal(toText);
        const std::optional<double> extra = Decimal(extraText);
        if (!from || !to || !extra || fromText[0] == '+' || toText[0] == '+' || *from > 360.0 ||
            *to > 360.0 || std::fabs(*extra) > 1000.0 ||
            (extraText[0] != '+' && extraText[0] != '-'))
            return std::nullopt;
        model.parts.push_back({*from, *to, *extra});
    }
    return model;
}

SyntheticTraffic::SyntheticTraffic(const SyntheticOptions& options)
    : options_(options), random_(options.seed), heard_(options.seed ^ 0x9e3779b97f4a7c15ULL) {
    fleet_.reserve(static_cast<std::size_t>(std::max(options_.aircraft, 0)));
    for (int i = 0; i < options_.aircraft; ++i) {
        fleet_.push_back(NewAircraft(true));
    }
}

double SyntheticTraffic::Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random_);
}

bool SyntheticTraffic::Chance(double p) {
    return Uniform(0.0, 1.0) < p;
}

double SyntheticTraffic::HeardUniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(heard_);
}

bool SyntheticTraffic::Heard(double p) {
    return HeardUniform(0.0, 1.0) < p;
}

SyntheticTraffic::Aircraft SyntheticTraffic::NewAircraft(bool anywhere) {
    Aircraft a;
    a.icao = static_cast<std::uint32_t>(Uniform(0x300000, 0x4FFFFF));
    char callsign[16];
    std::snprintf(callsign, sizeof callsign, "%s%d",
                  kAirlines[static_cast<int>(Uniform(0, std::size(kAirlines))) %
                            static_cast<int>(std::size(kAirlines))],
                  static_cast<int>(Uniform(10, 9999)));
    a.callsign = callsign;
    a.squawk = 0;
    for (int digit = 0; digit < 4; ++digit) {
        a.squawk = a.squawk * 10 + static_cast<int>(Uniform(0, 8)) % 8;  // octal digits
    }

    a.onGround = Chance(0.02);
    double range = 0.0;
    if (a.onGround) {
        range = Uniform(0.5, 12.0);
    } else if (anywhere) {
        // Even over the area: more aircraft far out than near.
        range = options_.maxRangeNm * std::sqrt(Uniform(0.0004, 1.0));
    } else {
        range = options_.maxRangeNm * Uniform(0.9, 1.0);  // appears at the edge
    }
    const double bearing = Uniform(0.0, 360.0);
    Destination(options_.homeLatitude, options_.homeLongitude, bearing, range, a.latitude,
                a.longitude);

    if (a.onGround) {
        a.altitudeFt = 0.0;
        a.groundSpeedKt = Uniform(0.0, 25.0);
        a.trackDeg = Uniform(0.0, 360.0);
        return a;
    }
    const double band = Uniform(0.0, 1.0);
    if (band < 0.45) {
        a.altitudeFt = Uniform(30000, 41000);
    } else if (band < 0.75) {
        a.altitudeFt = Uniform(18000, 30000);
    } else if (band < 0.92) {
        a.altitudeFt = Uniform(8000, 18000);
    } else {
        a.altitudeFt = Uniform(1500, 8000);
    }
    a.targetAltitudeFt = a.altitudeFt;
    if (Chance(0.25)) {
        a.targetAltitudeFt = std::clamp(a.altitudeFt + Uniform(-12000, 12000), 2000.0, 41000.0);
    }
    a.verticalRateFpm = 0.0;
    a.groundSpeedKt = 180.0 + a.altitudeFt / 41000.0 * 320.0 + Uniform(-30, 30);
    // Edge arrivals head roughly inward; the others fly anywhere.
    a.trackDeg = anywhere ? Uniform(0.0, 360.0)
                          : std::fmod(bearing + 180.0 + Uniform(-60, 60) + 360.0, 360.0);
    return a;
}

double SyntheticTraffic::RangeFromHome(const Aircraft& a) const {
    return DistanceNm(options_.homeLatitude, options_.homeLongitude, a.latitude, a.longitude);
}

double SyntheticTraffic::BearingFromHome(const Aircraft& a) const {
    return BearingDeg(options_.homeLatitude, options_.homeLongitude, a.latitude, a.longitude);
}

void SyntheticTraffic::Move(Aircraft& a) {
    Destination(a.latitude, a.longitude, a.trackDeg, a.groundSpeedKt * kTickSeconds / 3600.0,
                a.latitude, a.longitude);
    if (a.onGround) {
        return;
    }
    const double gap = a.targetAltitudeFt - a.altitudeFt;
    if (std::fabs(gap) < 50.0) {
        a.verticalRateFpm = 0.0;
    } else {
        a.verticalRateFpm = gap > 0 ? 1792.0 : -1536.0;
        a.altitudeFt += a.verticalRateFpm * kTickSeconds / 60.0;
    }
}

std::string SyntheticTraffic::TimeText(double unixTime) const {
    const long long totalMs = std::llround(unixTime * 1000.0);
    const auto whole = static_cast<std::time_t>(totalMs / 1000);
    const int millis = static_cast<int>(totalMs % 1000);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d,%02d:%02d:%02d.%03d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

void SyntheticTraffic::EmitBookkeeping(std::string& out, const char* kind, const Aircraft& a,
                                       const std::string& when, const std::string& last) {
    char head[64];
    std::snprintf(head, sizeof head, "%s,,333,%u,%06X,%u,", kind, a.icao & 0xFFFF, a.icao,
                  a.icao & 0xFFFF);
    out += head;
    out += when;
    out += ',';
    out += when;
    if (!last.empty() || kind[0] != 'A') {
        out += ',';
        out += last;
    }
    out += "\r\n";
}

// Field layout after the kind: type, session, aircraft id, hex ident, flight id, generated date
// and time, logged date and time, callsign, altitude, ground speed, track, latitude, longitude,
// vertical rate, squawk, alert, emergency, SPI, on ground.
void SyntheticTraffic::Emit(std::string& out, const Aircraft& a, int type,
                            const std::string& when) {
    char line[256];
    const int altitude = static_cast<int>(std::lround(a.altitudeFt / 25.0) * 25);
    const char* ground = a.onGround ? "-1" : "0";
    const std::string latitude = FormatFixed(a.latitude, 0, 5);
    const std::string longitude = FormatFixed(a.longitude, 0, 5);
    const int head = std::snprintf(line, sizeof line, "MSG,%d,1,1,%06X,1,%s,%s,", type, a.icao,
                                   when.c_str(), when.c_str());
    char* p = line + head;
    const std::size_t room = sizeof line - static_cast<std::size_t>(head);
    switch (type) {
        case 1:
            std::snprintf(p, room, "%-8s,,,,,,,,0,0,0,0", a.callsign.c_str());
            break;
        case 2:
            std::snprintf(p, room, ",,%d,%d,%.5f,%.5f,,,0,0,0,-1",
                          static_cast<int>(std::lround(a.groundSpeedKt)),
                          static_cast<int>(std::lround(a.trackDeg)) % 360, a.latitude, a.longitude);
            break;
        case 3:
            std::snprintf(p, room, ",%d,,,%.5f,%.5f,,,0,0,0,%s", altitude, a.latitude, a.longitude,
                          ground);
            break;
        case 4:
            std::snprintf(p, room, ",,%d,%d,,,%d,,0,0,0,%s",
                          static_cast<int>(std::lround(a.groundSpeedKt)),
                          static_cast<int>(std::lround(a.trackDeg)) % 360,
                          static_cast<int>(std::lround(a.verticalRateFpm / 64.0) * 64), ground);
            break;
        case 5:
            std::snprintf(p, room, ",%d,,,,,,,0,,0,%s", altitude, ground);
            break;
        case 6:
            std::snprintf(p, room, ",,,,,,,%04d,0,0,0,%s", a.squawk, ground);
            break;
        case 7:
            std::snprintf(p, room, ",%d,,,,,,,,,,%s", altitude, ground);
            break;
        default:
            std::snprintf(p, room, ",,,,,,,,,,,%s", ground);
            break;
    }
    out += line;
    out += "\r\n";
}

double SyntheticSignalDbfs(double rangeNm) {
    return -5.0 - 20.0 * std::log10(std::max(rangeNm, 0.5) / 10.0);
}

namespace {

// Appends `bits` low bits of `value` to a bit string held in bytes, most significant first.
class BitWriter {
  public:
    explicit BitWriter(std::uint8_t* bytes) : bytes_(bytes) {}
    void Put(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (((value >> i) & 1) != 0) {
                bytes_[position_ / 8] |= static_cast<std::uint8_t>(0x80u >> (position_ % 8));
            }
            ++position_;
        }
    }

  private:
    std::uint8_t* bytes_;
    int position_ = 0;
};

// The compact position report of (lat, lon) in the even (odd = false) or odd format.
void EncodeCpr(double lat, double lon, bool odd, std::uint32_t& latCpr, std::uint32_t& lonCpr) {
    const double scale = 131072.0;
    const double dLat = 360.0 / (odd ? 59.0 : 60.0);
    const auto mod = [](double a, double b) { return a - b * std::floor(a / b); };
    const double yz = std::floor(scale * mod(lat, dLat) / dLat + 0.5);
    const double rlat = dLat * (yz / scale + std::floor(lat / dLat));
    const int ni = std::max(CprNL(rlat) - (odd ? 1 : 0), 1);
    const double dLon = 360.0 / ni;
    const double xz = std::floor(scale * mod(lon, dLon) / dLon + 0.5);
    latCpr = static_cast<std::uint32_t>(yz) & 0x1FFFF;
    lonCpr = static_cast<std::uint32_t>(xz) & 0x1FFFF;
}

// Altitude in the 25 ft (Q bit) code: the 13-bit AC field of DF4 and the 12-bit field of an
// airborne position.
unsigned Ac13(int altitudeFt) {
    const unsigned n = static_cast<unsigned>(std::clamp((altitudeFt + 1000) / 25, 0, 2047));
    return ((n << 2) & 0x1F80) | ((n << 1) & 0x20) | 0x10 | (n & 0x0F);
}
unsigned Ac12(int altitudeFt) {
    const unsigned n = static_cast<unsigned>(std::clamp((altitudeFt + 1000) / 25, 0, 2047));
    return ((n << 1) & 0xFE0) | 0x10 | (n & 0x0F);
}

// A squawk's four octal digits in the 13-bit identity field.
unsigned Id13(int squawk) {
    const unsigned a = static_cast<unsigned>(squawk / 1000 % 10);
    const unsigned b = static_cast<unsigned>(squawk / 100 % 10);
    const unsigned c = static_cast<unsigned>(squawk / 10 % 10);
    const unsigned d = static_cast<unsigned>(squawk % 10);
    const auto bit = [](unsigned digit, unsigned weight, unsigned mask) {
        return (digit & weight) != 0 ? mask : 0u;
    };
    return bit(a, 4, 0x0080) | bit(a, 2, 0x0200) | bit(a, 1, 0x0800) | bit(b, 4, 0x0002) |
           bit(b, 2, 0x0008) | bit(b, 1, 0x0020) | bit(c, 4, 0x0100) | bit(c, 2, 0x0400) |
           bit(c, 1, 0x1000) | bit(d, 4, 0x0001) | bit(d, 2, 0x0004) | bit(d, 1, 0x0010);
}

constexpr char kCallsignCharacters[] =
    "#ABCDEFGHIJKLMNOPQRSTUVWXYZ##### ###############0123456789######";

// Appends the Beast frame of `message` (its parity already set).
void AppendFrame(std::string& out, std::uint64_t counter, std::uint8_t signal,
                 const std::uint8_t* message, std::size_t length) {
    out += '\x1a';
    out += length == 7 ? '2' : '3';
    const auto put = [&out](std::uint8_t byte) {
        out += static_cast<char>(byte);
        if (byte == 0x1A) out += static_cast<char>(byte);
    };
    for (int shift = 40; shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(counter >> shift));
    put(signal);
    for (std::size_t i = 0; i < length; ++i) put(message[i]);
}

}  // namespace

void SyntheticTraffic::EmitBeast(std::string& out, Aircraft& a, int type, double range) {
    std::uint8_t m[14] = {};
    std::size_t length = 14;
    std::uint32_t parityXor = 0;  // the address for address/parity formats
    BitWriter w(m);
    switch (type) {
        case 1: {
            w.Put(17, 5);
            w.Put(5, 3);
            w.Put(a.icao, 24);
            w.Put(4, 5);
            w.Put(0, 3);
            for (std::size_t i = 0; i < 8; ++i) {
                const char c = i < a.callsign.size() ? a.callsign[i] : ' ';
                const char* at = std::strchr(kCallsignCharacters, c);
                w.Put(at != nullptr && c != '#' ? static_cast<unsigned>(at - kCallsignCharacters)
                                                : 32u,
                      6);
            }
            break;
        }
        case 3: {
            if (a.onGround) return;
            std::uint32_t lat = 0;
            std::uint32_t lon = 0;
            EncodeCpr(a.latitude, a.longitude, a.oddNext, lat, lon);
            w.Put(17, 5);
            w.Put(5, 3);
            w.Put(a.icao, 24);
            w.Put(11, 5);
            w.Put(0, 3);
            w.Put(Ac12(static_cast<int>(std::lround(a.altitudeFt))), 12);
            w.Put(0, 1);
            w.Put(a.oddNext ? 1 : 0, 1);
            w.Put(lat, 17);
            w.Put(lon, 17);
            a.oddNext = !a.oddNext;
            break;
        }
        case 4: {
            const double track = a.trackDeg * 3.14159265358979323846 / 180.0;
            const double vx = a.groundSpeedKt * std::sin(track);
            const double vy = a.groundSpeedKt * std::cos(track);
            const double vr = a.verticalRateFpm;
            w.Put(17, 5);
            w.Put(5, 3);
            w.Put(a.icao, 24);
            w.Put(19, 5);
            w.Put(1, 3);
            w.Put(0, 5);
            w.Put(vx < 0 ? 1 : 0, 1);
            w.Put(std::min<long>(std::lround(std::fabs(vx)) + 1, 1023), 10);
            w.Put(vy < 0 ? 1 : 0, 1);
            w.Put(std::min<long>(std::lround(std::fabs(vy)) + 1, 1023), 10);
            w.Put(1, 1);
            w.Put(vr < 0 ? 1 : 0, 1);
            w.Put(std::min<long>(std::lround(std::fabs(vr) / 64.0) + 1, 511), 9);
            w.Put(0, 2 + 1 + 7);
            break;
        }
        case 5:
        case 6: {
            length = 7;
            w.Put(type == 5 ? 4 : 5, 5);
            w.Put(a.onGround ? 1 : 0, 3);
            w.Put(0, 5 + 6);
            w.Put(type == 5 ? Ac13(static_cast<int>(std::lround(a.altitudeFt))) : Id13(a.squawk),
                  13);
            parityXor = a.icao;
            break;
        }
        case 8:
            length = 7;
            w.Put(11, 5);
            w.Put(a.onGround ? 4 : 5, 3);
            w.Put(a.icao, 24);
            break;
        default:
            return;
    }
    const std::uint32_t parity = ModeSCrc(m, length - 3) ^ parityXor;
    m[length - 3] = static_cast<std::uint8_t>(parity >> 16);
    m[length - 2] = static_cast<std::uint8_t>(parity >> 8);
    m[length - 1] = static_cast<std::uint8_t>(parity);
    // The level of the link, with a little fading, as the receiver's amplitude byte.
    const double dbfs = SyntheticSignalDbfs(range) + HeardUniform(-1.0, 1.0);
    const double amplitude = 255.0 * std::pow(10.0, dbfs / 20.0);
    const auto signal = static_cast<std::uint8_t>(std::clamp(std::lround(amplitude), 1L, 255L));
    const auto counter = static_cast<std::uint64_t>(
        std::llround((Elapsed() + HeardUniform(0.0, kTickSeconds)) * 12e6));
    AppendFrame(out, counter, signal, m, length);
    ++emitted_;
}

void SyntheticTraffic::NextTick(std::string& out) {
    const std::string when = TimeText(options_.startUnixTime + Elapsed());
    // Messages per second of one aircraft close to home, by transmission type 1..8.
    static constexpr double kPerSecond[] = {0.0, 0.05, 0.0, 0.9, 0.7, 0.8, 0.1, 0.5, 0.6};
    for (Aircraft& a : fleet_) {
        Move(a);
        const double range = RangeFromHome(a);
        if (range > options_.maxRangeNm * 1.07) {
            if (Heard(0.5) && !options_.beast) {
                EmitBookkeeping(out, "STA", a, when, "RM");
            }
            a = NewAircraft(false);
            continue;
        }
        // Reception fades with distance, as the model says when there is one.
        const double heard =
            options_.reception
                ? options_.reception->Arrives(range, BearingFromHome(a))
                : std::clamp(1.0 - std::pow(range / (options_.maxRangeNm * 1.1), 2.0), 0.05, 1.0);
        for (int type = 1; type <= 8; ++type) {
            double rate = kPerSecond[type];
            if (a.onGround) {
                rate = type == 2 ? 0.9 : (type == 3 ? 0.0 : rate);
            }
            if (Heard(rate * heard * kTickSeconds)) {
                if (!a.announced) {
                    // First heard: some feeds announce the aircraft and its callsign.
                    a.announced = true;
                    if (Heard(0.4) && !options_.beast) {
                        EmitBookkeeping(out, "AIR", a, when, "");
                        EmitBookkeeping(out, "ID", a, when, a.callsign);
                    }
                }
                if (options_.beast) {
                    EmitBeast(out, a, type, range);
                } else {
                    Emit(out, a, type, when);
                    ++emitted_;
                }
            }
        }
        if (Heard(0.002 * kTickSeconds) && !options_.beast) {
            static const char* const kCodes[] = {"OK", "PL", "SL", "AD"};
            EmitBookkeeping(out, "STA", a, when, kCodes[static_cast<int>(HeardUniform(0, 4)) % 4]);
        }
    }
    ++ticks_;
}

}  // namespace drevanto::feedsim
