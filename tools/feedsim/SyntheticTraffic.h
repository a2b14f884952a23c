// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Synthetic port-30003 traffic around a home position: a few hundred aircraft on straight
// great-circle tracks at realistic altitudes and speeds, out to about 300 NM, sending the
// transmission messages MSG 1 to 8 with the field layout of a dump1090-family receiver (fields
// 3, 4 and 6 "1", flags 0 / -1), plus occasional AIR, ID and STA lines. Far aircraft are heard
// less often than near ones, or, with a reception model, as the model says. The same options
// (random seed included) always give the same traffic.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace drevanto::feedsim {

// A receiver whose reception is known: a message sent from `d` NM away on bearing `b` arrives
// with probability 1 / (1 + exp((d - R(b)) / w)), a logistic curve that falls through one half
// at R(b) NM and from about 0.9 to 0.1 over 4.4 w (w = 4 NM: 18 NM). R(b) is `rangeNm` plus the
// `extraNm` of every part whose bearings `fromDeg` to `toDeg` (inclusive, clockwise, so 350-10
// crosses north) hold b.
struct ReceptionModel {
    static constexpr double kWidthNm = 4.0;
    struct Part {
        double fromDeg = 0.0;
        double toDeg = 0.0;
        double extraNm = 0.0;
    };
    double rangeNm = 0.0;
    std::vector<Part> parts;

    // R(b): the distance at which half of the messages arrive.
    double HalfRangeNm(double bearingDeg) const;
    double Arrives(double distanceNm, double bearingDeg) const;
};

// Reads `R[,FROM-TO:+D]...` (R and D in NM, D may be negative; FROM and TO degrees 0 to 360);
// nothing for a text outside that grammar.
std::optional<ReceptionModel> ParseReception(std::string_view text);

struct SyntheticOptions {
    double homeLatitude = 0.0;
    double homeLongitude = 0.0;
    int aircraft = 300;
    double maxRangeNm = 300.0;
    // Unix time (seconds) of the first tick; the lines carry UTC date and time from here on.
    double startUnixTime = 0.0;
    // Without a model, reception fades slowly with distance out to beyond maxRangeNm.
    std::optional<ReceptionModel> reception;
    // The random seed of the traffic; one random seed, one traffic.
    std::uint64_t seed = kDefaultSeed;
    static constexpr std::uint64_t kDefaultSeed = 0x5eedf00dULL;
    // The traffic as a Beast binary stream: DF17 identification, airborne position and
    // velocity, DF4 altitude, DF5 identity and DF11 all-call messages with a 12 MHz counter
    // from the start and a signal that falls with distance (SyntheticSignalDbfs).
    bool beast = false;
};

// The signal level of the simulated link at `rangeNm`, dBFS: free-space loss, -5 dBFS at
// 10 NM, 20 dB less for every tenfold distance.
double SyntheticSignalDbfs(double rangeNm);

class SyntheticTraffic {
  public:
    static constexpr double kTickSeconds = 0.1;

    explicit SyntheticTraffic(const SyntheticOptions& options);

    // Appends the lines of the next tick, each ended by CR LF (or, for Beast, its frames).
    void NextTick(std::string& out);
    // Messages (lines or frames) made so far.
    std::int64_t Emitted() const { return emitted_; }
    // Simulated seconds since the start.
    double Elapsed() const { return ticks_ * kTickSeconds; }

  private:
    struct Aircraft {
        std::uint32_t icao = 0;
        std::string callsign;
        int squawk = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        double altitudeFt = 0.0;
        double verticalRateFpm = 0.0;
        double targetAltitudeFt = 0.0;
        double groundSpeedKt = 0.0;
        double trackDeg = 0.0;
        bool onGround = false;
        bool announced = false;
        bool oddNext = false;  // the CPR format of the next airborne position
    };

    Aircraft NewAircraft(bool anywhere);
    void Move(Aircraft& a);
    double RangeFromHome(const Aircraft& a) const;
    double BearingFromHome(const Aircraft& a) const;
    void Emit(std::string& out, const Aircraft& a, int type, const std::string& when);
    // The Beast frame of transmission type `type` (1 identification, 3 airborne position,
    // 4 velocity, 5 altitude, 6 identity, 8 all-call); types without one add nothing.
    void EmitBeast(std::string& out, Aircraft& a, int type, double range);
    void EmitBookkeeping(std::string& out, const char* kind, const Aircraft& a,
                         const std::string& when, const std::string& last);
    std::string TimeText(double unixTime) const;
    // The fleet's random numbers: where aircraft appear and how they fly.
    double Uniform(double lo, double hi);
    bool Chance(double p);
    // The receiver's random numbers: which messages it hears and how. Kept apart from the
    // fleet's, so that two receivers of one random seed and start (with different reception
    // models) see the same aircraft fly the same tracks.
    double HeardUniform(double lo, double hi);
    bool Heard(double p);

    SyntheticOptions options_;
    std::mt19937_64 random_;
    std::mt19937_64 heard_;
    std::vector<Aircraft> fleet_;
    std::int64_t ticks_ = 0;
    std::int64_t emitted_ = 0;
};

}  // namespace drevanto::feedsim
