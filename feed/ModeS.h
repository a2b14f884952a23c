// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mode S and ADS-B decoding: the CRC-24 parity with the field's rules, the downlink formats
// that carry an address, an altitude, an identity (squawk), and the extended squitter (DF17,
// DF18) with identification, airborne and surface position and velocity. Positions are
// decoded from their compact position reports (CPR): globally from an even and an odd report
// within 10 s, then locally from the aircraft's last position, or locally from the receiver's
// position for a single report close enough to it that the answer cannot be the mirror one.
// One decoder keeps what it heard of each aircraft in a table made with it; it allocates only
// when more aircraft are heard at once than the table holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace drevanto {

// Where a position (or a whole message) came from.
enum class PositionSource : std::uint8_t { Sbs, Adsb, Mlat, Tisb };
const char* PositionSourceText(PositionSource source);

struct ModeSOptions {
    double maxRangeNm = 300.0;  // farther positions are dropped
    bool fixErrors = false;     // one wrong bit of a DF17 message is corrected
    bool includeMlat = false;   // multilateration positions enter the range
    bool includeTisb = false;   // TIS-B positions enter the range
};

struct ModeSCounts {
    std::array<std::uint64_t, 25> byFormat{};  // downlink formats 0..24 (24: 24 and above)
    std::uint64_t crcFailures = 0;             // parity wrong, or an address not heard recently
    std::uint64_t corrected = 0;               // one bit corrected
    std::uint64_t mlat = 0;                    // messages of multilateration results
    std::uint64_t tisb = 0;                    // TIS-B messages
    std::uint64_t positionsGlobal = 0;
    std::uint64_t positionsLocal = 0;
    std::uint64_t positionsDropped = 0;  // beyond the max range, or an implausible jump
};

// The receiver's position, for local decoding and the max range.
struct ReceiverPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

// What one accepted message says. `sbsType` is the SBS-1 transmission type a receiver program
// writes for it ('1' identification ... '8' all-call reply).
struct ModeSReport {
    std::uint32_t address = 0;
    int format = 0;
    PositionSource source = PositionSource::Adsb;
    char sbsType = 0;
    bool hasCallsign = false;
    char callsign[9] = {};
    bool hasAltitude = false;
    int altitudeFt = 0;
    bool hasPosition = false;
    bool positionGlobal = false;
    double latitude = 0.0;
    double longitude = 0.0;
    bool hasSpeed = false;
    double groundSpeedKt = 0.0;
    double trackDeg = 0.0;
    bool hasVerticalRate = false;
    int verticalRateFpm = 0;
    bool hasSquawk = false;
    int squawk = 0;     // four octal digits as a decimal number, 7700 for 7700
    int onGround = -1;  // -1 not said, 0 airborne, 1 on the ground
    int alert = -1;
    int spi = -1;
};

// CRC-24 of the field (generator 0x1FFF409) over `length` bytes.
std::uint32_t ModeSCrc(const std::uint8_t* bytes, std::size_t length);
// The CRC of the message without its last 3 bytes, XOR those bytes: 0 for an undamaged
// message whose parity is plain, the address for an address/parity message.
std::uint32_t ModeSSyndrome(const std::uint8_t* message, std::size_t length);
// The message length (7 or 14 bytes) the downlink format of `firstByte` has.
std::size_t ModeSLength(std::uint8_t firstByte);

// Altitude of a 13-bit AC field (DF0, 4, 16, 20) in feet; nothing for metric or invalid codes.
std::optional<int> AltitudeOfAc13(unsigned ac);
// Altitude of the 12-bit field of an airborne position (no M bit).
std::optional<int> AltitudeOfAc12(unsigned ac);
// A Gillham (Gray) code altitude, in the 13-bit AC layout with M and Q 0.
std::optional<int> GillhamAltitude(unsigned ac);
// The squawk of a 13-bit identity field, its four octal digits as a decimal number.
int SquawkOfId13(unsigned id);
// The number of longitude zones at a latitude (NZ = 15).
int CprNL(double latitude);

class ModeSDecoder {
  public:
    explicit ModeSDecoder(const ModeSOptions& options);

    // Decodes one message (7 or 14 bytes) heard at `time` (seconds); false when it is not
    // accepted (damaged, unknown address, too short). `receiver`, when known, allows local
    // decoding and limits positions to the max range.
    bool Decode(std::uint8_t* message, std::size_t length, double time, PositionSource source,
                const std::optional<ReceiverPosition>& receiver, ModeSReport& report);

    const ModeSCounts& Counts() const { return counts_; }
    // Forgets every aircraft and count.
    void Clear();

  private:
    struct CprReport {
        bool valid = false;
        bool surface = false;
        std::uint32_t lat = 0;
        std::uint32_t lon = 0;
        double time = 0.0;
    };
    struct Aircraft {
        double heardWithParity = -1e18;  // last DF11, 17 or 18 with its own address
        CprReport cpr[2];                // even, odd
        bool hasPosition = false;
        double lat = 0.0;
        double lon = 0.0;
        double positionTime = 0.0;
    };
    // Whether the address was heard in a DF11, 17 or 18 within the last 60 s.
    bool Known(std::uint32_t address, double time) const;
    Aircraft& Heard(std::uint32_t address, double time);
    void DecodeExtended(const std::uint8_t* me, double time,
                        const std::optional<ReceiverPosition>& receiver, ModeSReport& report);
    void DecodePosition(Aircraft& aircraft, const std::uint8_t* me, bool surface, double time,
                        const std::optional<ReceiverPosition>& receiver, ModeSReport& report);
    // Whether a decoded position may be kept: inside the max range and reachable from the
    // aircraft's last position.
    bool Plausible(const Aircraft& aircraft, double lat, double lon, double time, bool surface,
                   const std::optional<ReceiverPosition>& receiver) const;
    void Prune(double time);
    // The entry holding `address`, or the free one where it would go.
    std::size_t Find(std::uint32_t address) const;
    // Refills the table, `capacity` entries (a power of two), with the aircraft heard within
    // the reference time of `time` (all of them for a time of -infinity).
    void Refill(std::size_t capacity, double time);

    const ModeSOptions& options_;
    ModeSCounts counts_;
    // The aircraft heard, by address: open addressing with linear probing, at most half full,
    // its spare of the same size taking the refilled entries (a prune or a larger table) so
    // that a prune allocates nothing.
    struct Entry {
        std::uint32_t address = 0;
        bool used = false;
        Aircraft aircraft;
    };
    std::vector<Entry> table_;
    std::vector<Entry> spare_;
    std::size_t used_ = 0;
    int shift_ = 64;  // 64 - log2(table size): the hash's top bits pick the home entry
    double nextPrune_ = 0.0;
    // The syndrome of each single wrong bit of a 112-bit message.
    std::array<std::uint32_t, 112> bitSyndromes_{};
};

}  // namespace drevanto
