// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BeastFraming.h"
#include "FeedIntake.h"
#include "ModeS.h"

namespace drevanto {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Decodes `hex` heard at `time`.
bool DecodeHex(ModeSDecoder& decoder, const std::string& hex, double time, ModeSReport& report,
               std::optional<ReceiverPosition> receiver = std::nullopt) {
    std::vector<std::uint8_t> bytes = Bytes(hex);
    return decoder.Decode(bytes.data(), bytes.size(), time, PositionSource::Adsb, receiver, report);
}

// Messages of the published literature on Mode S decoding and what they say.
TEST(ModeSDecoder, PublishedMessages) {
    ModeSOptions options;
    ModeSDecoder decoder(options);
    ModeSReport r;

    ASSERT_TRUE(DecodeHex(decoder, "8D4840D6202CC371C32CE0576098", 0.0, r));
    EXPECT_EQ(r.format, 17);
    EXPECT_EQ(r.address, 0x4840D6u);
    EXPECT_EQ(r.sbsType, '1');
    EXPECT_STREQ(r.callsign, "KLM1023");

    ASSERT_TRUE(DecodeHex(decoder, "8D485020994409940838175B284F", 0.0, r));
    EXPECT_EQ(r.sbsType, '4');
    ASSERT_TRUE(r.hasSpeed);
    EXPECT_NEAR(r.groundSpeedKt, 159.2, 0.05);
    EXPECT_NEAR(r.trackDeg, 182.88, 0.01);
    ASSERT_TRUE(r.hasVerticalRate);
    EXPECT_EQ(r.verticalRateFpm, -832);

    // Airspeed and heading (subtype 3): only the vertical rate is filed.
    ASSERT_TRUE(DecodeHex(decoder, "8DA05F219B06B6AF189400CBC33F", 0.0, r));
    EXPECT_FALSE(r.hasSpeed);
    EXPECT_EQ(r.verticalRateFpm, -2304);

    // An even and an odd airborne position: global decode, in the newer (even) report's zone.
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C386435CC412692AD6", 100.0, r));
    EXPECT_EQ(r.sbsType, '3');
    EXPECT_EQ(r.altitudeFt, 38000);
    EXPECT_FALSE(r.hasPosition);  // one report, no receiver: no position yet
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C382D690C8AC2863A7", 101.0, r));
    ASSERT_TRUE(r.hasPosition);
    EXPECT_TRUE(r.positionGlobal);
    EXPECT_NEAR(r.latitude, 52.2572, 1e-4);
    EXPECT_NEAR(r.longitude, 3.91937, 1e-4);
    EXPECT_EQ(r.altitudeFt, 38000);
    EXPECT_EQ(decoder.Counts().positionsGlobal, 1u);

    // The surface pair, the quadrant picked by the receiver near it.
    const ReceiverPosition schiphol{51.990, 4.375};
    ASSERT_TRUE(DecodeHex(decoder, "8C4841753AAB238733C8CD4020B1", 200.0, r, schiphol));
    ASSERT_TRUE(DecodeHex(decoder, "8C4841753A9A153237AEF0F275BE", 201.0, r, schiphol));
    EXPECT_NEAR(r.groundSpeedKt, 17.0, 0.01);
    EXPECT_NEAR(r.trackDeg, 92.8, 0.1);
    EXPECT_EQ(r.sbsType, '2');
    EXPECT_EQ(r.onGround, 1);
    ASSERT_TRUE(r.hasPosition);
    EXPECT_NEAR(r.latitude, 52.32061, 1e-4);
    EXPECT_NEAR(r.longitude, 4.73574, 1e-4);
}

// The CRC-24 against the long division it stands for, a bit at a time, over every length a
// message or its part may have.
TEST(ModeSDecoder, CrcIsTheRemainderOfTheGenerator) {
    const auto divided = [](const std::vector<std::uint8_t>& bytes) {
        std::uint32_t remainder = 0;
        for (const std::uint8_t byte : bytes) {
            for (int bit = 7; bit >= 0; --bit) {
                const bool top = (remainder & 0x800000) != 0;
                remainder = ((remainder << 1) | ((byte >> bit) & 1u)) & 0xFFFFFF;
                if (top) remainder ^= 0xFFF409;
            }
        }
        // The message followed by 24 zero bits.
        for (int bit = 0; bit < 24; ++bit) {
            const bool top = (remainder & 0x800000) != 0;
            remainder = (remainder << 1) & 0xFFFFFF;
            if (top) remainder ^= 0xFFF409;
        }
        return remainder;
    };
    std::mt19937 random(4242);  // random seed fixed: the same messages on every run
    for (std::size_t length = 0; length <= 14; ++length) {
        for (int n = 0; n < 300; ++n) {
            std::vector<std::uint8_t> bytes(length);
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
            if (n == 0) std::fill(bytes.begin(), bytes.end(), 0xFF);
            EXPECT_EQ(ModeSCrc(bytes.data(), bytes.size()), divided(bytes)) << length << "/" << n;
        }
    }
    // A published DF17 message: its parity is the CRC of the rest.
    const std::vector<std::uint8_t> ident = Bytes("8D4840D6202CC371C32CE0576098");
    EXPECT_EQ(ModeSSyndrome(ident.data(), ident.size()), 0u);
}

// The decoder's table of aircraft: address/parity replies are taken for an address heard with
// plain parity in the last 60 s and no other, through growth of the table (thousands of
// aircraft at once) and the once-a-minute clean-up that forgets aircraft silent for ten
// minutes.
TEST(ModeSDecoder, RemembersEveryAddressHeardAndForgetsTheSilentOnes) {
    ModeSOptions options;
    ModeSDecoder decoder(options);
    const auto withParity = [](std::vector<std::uint8_t> bytes, std::uint32_t address) {
        const std::uint32_t parity = ModeSCrc(bytes.data(), bytes.size() - 3) ^ address;
        bytes[bytes.size() - 3] = static_cast<std::uint8_t>(parity >> 16);
        bytes[bytes.size() - 2] = static_cast<std::uint8_t>(parity >> 8);
        bytes[bytes.size() - 1] = static_cast<std::uint8_t>(parity);
        return bytes;
    };
    const auto allCall = [&](std::uint32_t address) {  // DF11, its parity plain
        return withParity(
            {0x5D, static_cast<std::uint8_t>(address >> 16),
             static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0, 0, 0},
            0);
    };
    const auto altitudeReply = [&](std::uint32_t address) {  // DF4, address/parity
        return withParity({0x20, 0x00, 0x0B, 0x30, 0, 0, 0}, address);
    };
    const auto hear = [&](std::uint32_t address, double time) {
        std::vector<std::uint8_t> m = allCall(address);
        ModeSReport r;
        ASSERT_TRUE(decoder.Decode(m.data(), m.size(), time, PositionSource::Adsb, {}, r));
        EXPECT_EQ(r.address, address);
    };
    const auto accepted = [&](std::uint32_t address, double time) {
        std::vector<std::uint8_t> m = altitudeReply(address);
        ModeSReport r;
        const bool ok = decoder.Decode(m.data(), m.size(), time, PositionSource::Adsb, {}, r);
        return ok && r.address == address;
    };
    // Addresses close together and far apart; 0 is an address like any other.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        first.push_back(i * 4099u % 0x1000000u);
        second.push_back(0xF00000u + i);  // above every one of the first
    }
    for (std::size_t i = 0; i < first.size(); ++i) hear(first[i], i * 0.01);
    for (const std::uint32_t a : first) EXPECT_TRUE(accepted(a, 40.0)) << a;
    for (const std::uint32_t a : second) EXPECT_FALSE(accepted(a, 40.0)) << a;
    for (const std::uint32_t a : first) EXPECT_FALSE(accepted(a, 100.0)) << a;  // over 60 s
    // Half of the first ones heard again; then, ten minutes on, the second ones: the clean-up
    // forgets the silent half and keeps the rest.
    for (std::size_t i = 0; i < first.size(); i += 2) hear(first[i], 500.0);
    for (const std::uint32_t a : second) hear(a, 1050.0);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_FALSE(accepted(first[i], 1060.0)) << first[i];
    }
    for (const std::uint32_t a : second) EXPECT_TRUE(accepted(a, 1060.0)) << a;
    // The forgotten ones come back when heard again.
    for (std::size_t i = 1; i < first.size(); i += 2) hear(first[i], 1070.0);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(accepted(first[i], 1080.0), i % 2 == 1) << first[i];
    }
    for (const std::uint32_t a : second) EXPECT_TRUE(accepted(a, 1080.0)) << a;
    decoder.Clear();
    for (const std::uint32_t a : second) EXPECT_FALSE(accepted(a, 1080.0)) << a;
}

TEST(ModeSDecoder, ParityRules) {
    ModeSOptions options;
    ModeSDecoder decoder(options);
    ModeSReport r;
    // One wrong bit: refused, unless error correction is on.
    std::string damaged = "8D4840D6202CC371C32CE0576098";
    damaged[10] = damaged[10] == '0' ? '1' : '0';
    EXPECT_FALSE(DecodeHex(decoder, damaged, 0.0, r));
    EXPECT_EQ(decoder.Counts().crcFailures, 1u);
    options.fixErrors = true;
    ASSERT_TRUE(DecodeHex(decoder, damaged, 0.0, r));
    EXPECT_STREQ(r.callsign, "KLM1023");
    EXPECT_EQ(decoder.Counts().corrected, 1u);

    // A DF4 altitude reply of 4840D6 (address/parity), Q bit: 25 ft steps.
    std::vector<std::uint8_t> df4 = {0x20, 0x00, 0x0B, 0x30, 0, 0, 0};
    const std::uint32_t ap = ModeSCrc(df4.data(), 4) ^ 0x4840D6u;
    df4[4] = static_cast<std::uint8_t>(ap >> 16);
    df4[5] = static_cast<std::uint8_t>(ap >> 8);
    df4[6] = static_cast<std::uint8_t>(ap);
    struct Row {
        double time;
        bool accepted;
    };
    // Heard at 0 s in its DF17: accepted until 60 s later.
    for (const Row row : {Row{30.0, true}, Row{60.0, true}, Row{60.5, false}}) {
        std::vector<std::uint8_t> copy = df4;
        EXPECT_EQ(decoder.Decode(copy.data(), copy.size(), row.time, PositionSource::Adsb,
                                 std::nullopt, r),
                  row.accepted)
            << row.time;
    }
    ASSERT_TRUE(decoder.Decode(df4.data(), df4.size(), 1.0, PositionSource::Adsb, std::nullopt, r));
    EXPECT_EQ(r.address, 0x4840D6u);
    EXPECT_EQ(r.sbsType, '5');
    // AC 0x0B30: N = 0x2C8 + ... = 25 ft steps; 0x0B30 -> (0x0B00 >> 2) | (0x20 >> 1) | 0
    EXPECT_EQ(r.altitudeFt, static_cast<int>(((0x0B00 >> 2) | (0x20 >> 1)) * 25 - 1000));
    EXPECT_EQ(r.onGround, 0);
}

TEST(ModeSDecoder, AltitudeAndIdentityCodes) {
    struct Row {
        unsigned ac;
        std::optional<int> feet;
    };
    for (const Row& row : {
             Row{0x0000, std::nullopt},  // no altitude
             Row{0x0040, std::nullopt},  // metric
             Row{0x0010, -1000},         // Q bit, N = 0
             Row{0x1FBF, 50175},         // Q bit, every N bit
             Row{0x0400, -1000},         // Gillham: C2 alone
             Row{0x0402, -500},          // Gillham: one 500 ft step, its 100 ft code mirrored
             Row{0x1000, -800},          // Gillham: C1 alone is 100 ft code 7 (5)
             Row{0x0100, -1200},         // Gillham: C4 alone
             Row{0x0002, std::nullopt},  // Gillham: no 100 ft code
         }) {
        EXPECT_EQ(AltitudeOfAc13(row.ac), row.feet) << std::hex << row.ac;
    }
    EXPECT_EQ(SquawkOfId13(0x0AAA), 7700);
    EXPECT_EQ(SquawkOfId13(0x0000), 0);
    EXPECT_EQ(SquawkOfId13(0x1555 & ~0x0040u), 77);
    EXPECT_EQ(CprNL(0.0), 59);
    EXPECT_EQ(CprNL(52.2572), 36);
    EXPECT_EQ(CprNL(-87.5), 1);
    EXPECT_EQ(CprNL(86.9), 2);
    // At, just below and just above every transition latitude (north and south), against the
    // zone count read off the transitions one by one from the top.
    const double pi = 3.14159265358979323846;
    const double a = 1.0 - std::cos(pi / 30.0);
    std::vector<double> transitions(60, 0.0);
    for (int nl = 2; nl < 60; ++nl) {
        transitions[static_cast<std::size_t>(nl)] =
            std::acos(std::sqrt(a / (1.0 - std::cos(2.0 * pi / nl)))) * 180.0 / pi;
    }
    const auto zones = [&transitions](double latitude) {
        for (int nl = 59; nl >= 2; --nl) {
            if (std::fabs(latitude) < transitions[static_cast<std::size_t>(nl)]) return nl;
        }
        return 1;
    };
    for (int nl = 2; nl < 60; ++nl) {
        const double t = transitions[static_cast<std::size_t>(nl)];
        for (const double latitude : {t, std::nextafter(t, 0.0), std::nextafter(t, 90.0)}) {
            EXPECT_EQ(CprNL(latitude), zones(latitude)) << latitude;
            EXPECT_EQ(CprNL(-latitude), zones(latitude)) << -latitude;
        }
    }
    for (double latitude = -90.0; latitude <= 90.0; latitude += 0.01) {
        EXPECT_EQ(CprNL(latitude), zones(latitude)) << latitude;
    }
    EXPECT_EQ(CprNL(std::nan("")), 1);
    EXPECT_EQ(CprNL(90.0), 1);
}

// A single report is decoded against the receiver only near enough to it that the answer
// cannot be the mirror image of a position inside the max range; farther positions are dropped.
TEST(ModeSDecoder, ReceiverRelativeDecodingAndMaxRange) {
    struct Row {
        ReceiverPosition receiver;
        double maxRange;
        bool position;
    };
    for (const Row& row : {
             Row{{52.258, 3.918}, 300.0, true},  // at the receiver
             Row{{52.9, 3.918}, 300.0, true},    // 38 NM: within 360 - 300
             Row{{53.4, 3.918}, 300.0, false},   // 68 NM: could be a mirror
             Row{{52.9, 3.918}, 330.0, false},   // 38 NM, but only 30 are safe
         }) {
        ModeSOptions options;
        options.maxRangeNm = row.maxRange;
        ModeSDecoder decoder(options);
        ModeSReport r;
        ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C382D690C8AC2863A7", 0.0, r, row.receiver));
        EXPECT_EQ(r.hasPosition, row.position) << row.receiver.latitude << " " << row.maxRange;
        if (r.hasPosition) {
            EXPECT_NEAR(r.latitude, 52.2572, 1e-4);
            EXPECT_NEAR(r.longitude, 3.91937, 1e-4);
            EXPECT_EQ(decoder.Counts().positionsLocal, 1u);
        }
    }
    // A global decode beyond the max range is dropped.
    ModeSOptions options;
    options.maxRangeNm = 100.0;
    ModeSDecoder decoder(options);
    ModeSReport r;
    const ReceiverPosition far{50.0, 3.9};  // 135 NM south
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C386435CC412692AD6", 0.0, r, far));
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C382D690C8AC2863A7", 1.0, r, far));
    EXPECT_FALSE(r.hasPosition);
    // The first report alone decodes against the receiver (within 360 - 100 NM), then lies
    // beyond the max range as well.
    EXPECT_EQ(decoder.Counts().positionsDropped, 2u);
}

// A pair more than 10 s apart is not decoded globally; a later report is decoded locally from
// the last position, and a report that jumps too far from it is dropped.
TEST(ModeSDecoder, PairWindowLocalDecodeAndJumps) {
    ModeSOptions options;
    ModeSDecoder decoder(options);
    ModeSReport r;
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C386435CC412692AD6", 0.0, r));
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C382D690C8AC2863A7", 10.5, r));
    EXPECT_FALSE(r.hasPosition);
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C386435CC412692AD6", 11.0, r));
    ASSERT_TRUE(r.hasPosition);
    EXPECT_TRUE(r.positionGlobal);
    EXPECT_NEAR(r.latitude, 52.26578, 1e-4);  // the odd report's zone
    // The even report again, 1 s later: local from the last position.
    ASSERT_TRUE(DecodeHex(decoder, "8D40621D58C382D690C8AC2863A7", 30.0, r));
    ASSERT_TRUE(r.hasPosition);
    EXPECT_FALSE(r.positionGlobal);
    EXPECT_NEAR(r.latitude, 52.2572, 1e-4);
    EXPECT_EQ(decoder.Counts().positionsLocal, 1u);
}

// Builds the Beast frame of a message, 0x1A doubled.
std::string Frame(char type, std::uint64_t timestamp, std::uint8_t signal,
                  const std::vector<std::uint8_t>& message) {
    std::string body;
    for (int shift = 40; shift >= 0; shift -= 8) {
        body += static_cast<char>((timestamp >> shift) & 0xFF);
    }
    body += static_cast<char>(signal);
    for (const std::uint8_t b : message) body += static_cast<char>(b);
    std::string out = "\x1a";
    out += type;
    for (const char c : body) {
        out += c;
        if (c == '\x1a') out += c;
    }
    return out;
}

class FrameRecorder final : public BeastFrameSink {
  public:
    std::vector<std::string> frames;
    void Frame(const BeastFrame& f) override {
        std::string text = std::string(1, f.type) + ":" + std::to_string(f.timestamp) + ":" +
                           std::to_string(f.signal) + ":";
        for (std::size_t i = 0; i < f.length; ++i) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += kHex[f.message[i] >> 4];
            text += kHex[f.message[i] & 15];
        }
        frames.push_back(text);
    }
};

// Frames are found however the stream is cut, escapes are undone, garbage is skipped, a
// frame cut short by another's start is counted, and Mode A/C and status frames are counted
// only.
TEST(BeastFramer, CutsFramesWhereverTheChunksEnd) {
    const std::vector<std::uint8_t> ident = Bytes("8D4840D6202CC371C32CE0576098");
    const std::string stream = std::string("junk") + Frame('3', 0x1A1A1A1A1A1A, 0x1A, ident) +
                               Frame('1', 5, 9, {0x1A, 0x02}) + "\x1a\x33\x00\x01" +
                               Frame('2', 7, 200, Bytes("5D4840D6A1B2C3")) +
                               Frame('4', 1, 0, std::vector<std::uint8_t>(14, 0)) + "\x1a\x1a";
    const std::vector<std::string> expected = {
        "3:" + std::to_string(0x1A1A1A1A1A1Aull) + ":26:8D4840D6202CC371C32CE0576098",
        "2:7:200:5D4840D6A1B2C3"};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        BeastFramer framer;
        FrameRecorder recorder;
        framer.Take(std::string_view(stream).substr(0, cut), recorder);
        framer.Take(std::string_view(stream).substr(cut), recorder);
        EXPECT_EQ(recorder.frames, expected) << "cut at " << cut;
        const BeastFrameCounts& c = framer.Counts();
        EXPECT_EQ(c.modeAC, 1u);
        EXPECT_EQ(c.status, 1u);
        EXPECT_EQ(c.modeSLong, 1u);
        EXPECT_EQ(c.modeSShort, 1u);
        EXPECT_EQ(c.cutFrames, 1u);
        EXPECT_EQ(c.skippedBytes, 4u + 1u);
    }
    // Telling a Beast stream from text and garbage by its first bytes.
    const std::string two = Frame('3', 1, 2, ident) + Frame('2', 3, 4, Bytes("5D4840D6A1B2C3"));
    EXPECT_TRUE(LooksLikeBeast(two));
    // From inside a frame: two whole frames follow.
    EXPECT_TRUE(LooksLikeBeast((two + Frame('3', 5, 6, ident)).substr(5)));
    EXPECT_TRUE(LooksLikeBeast(two.substr(0, 9)));            // the start of one frame
    EXPECT_FALSE(LooksLikeBeast("junk" + two.substr(0, 9)));  // garbage, then a frame start
    // Two whole frames in a row decide, wherever they lie among the first bytes.
    EXPECT_TRUE(LooksLikeBeast(stream));
    EXPECT_TRUE(LooksLikeBeast(std::string(60, 'x') + two));
    EXPECT_FALSE(LooksLikeBeast("MSG,3,1,1,4840D6,1,2026/01/01,00:00:00.000"));
}

// Whole frames in one chunk are taken at once; the same bytes handed over one at a time go the
// long way. Streams of frames with and without 0x1A in them, cut frames, stray 0x1A and type
// bytes and plain garbage give the same frames and counts both ways.
TEST(BeastFramer, ChunkTakenWholeGivesWhatItsBytesGiveOneByOne) {
    std::mt19937 random(20261213);  // random seed fixed: the same streams on every run
    const auto byte = [&random](int low, int high) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    for (int run = 0; run < 200; ++run) {
        std::string stream;
        for (int piece = 0; piece < 40; ++piece) {
            const int kind = byte(0, 9);
            if (kind < 6) {  // a frame, its bytes now and then 0x1A
                const char type = static_cast<char>('1' + byte(0, 3));
                const std::size_t length = type == '1' ? 2 : (type == '2' ? 7 : 14);
                std::vector<std::uint8_t> message(length);
                for (std::uint8_t& b : message) b = byte(0, 9) == 0 ? 0x1A : byte(0, 255);
                const std::uint64_t timestamp =
                    byte(0, 4) == 0 ? 0x1A1A00001A1Aull : byte(0, 255) * 0x10000ull + piece;
                stream += Frame(type, timestamp, byte(0, 255), message);
            } else if (kind < 8) {  // a frame cut short by the next one
                stream += Frame('3', 5, 6, std::vector<std::uint8_t>(14, byte(0, 255)))
                              .substr(0, byte(2, 15));
            } else {  // garbage, stray escapes and type bytes among it
                for (int n = byte(1, 6); n > 0; --n) {
                    const int which = byte(0, 3);
                    stream +=
                        static_cast<char>(which == 0 ? 0x1A : (which == 1 ? '3' : byte(0, 255)));
                }
            }
        }
        BeastFramer whole;
        BeastFramer bytewise;
        FrameRecorder wholeFrames;
        FrameRecorder bytewiseFrames;
        whole.Take(stream, wholeFrames);
        for (std::size_t i = 0; i < stream.size(); ++i) {
            bytewise.Take(std::string_view(stream).substr(i, 1), bytewiseFrames);
        }
        ASSERT_EQ(wholeFrames.frames, bytewiseFrames.frames) << "run " << run;
        const BeastFrameCounts& a = whole.Counts();
        const BeastFrameCounts& b = bytewise.Counts();
        EXPECT_EQ(a.modeAC, b.modeAC);
        EXPECT_EQ(a.modeSShort, b.modeSShort);
        EXPECT_EQ(a.modeSLong, b.modeSLong);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.skippedBytes, b.skippedBytes);
        EXPECT_EQ(a.cutFrames, b.cutFrames);
    }
}

// Beast is told by frames that follow each other, not by a 0x1A and a type byte alone, which
// noise holds now and then: a noise port still gets the wrong-feed notice.
TEST(BeastFramer, FramesFollowingEachOtherTellBeastFromNoise) {
    const std::vector<std::uint8_t> ident = Bytes("8D4840D6202CC371C32CE0576098");
    const std::string one = Frame('3', 12345, 80, ident);
    const std::string two = Frame('2', 12399, 90, Bytes("5D4840D6A1B2C3"));
    struct Case {
        const char* name;
        std::string bytes;
        bool beast;
    };
    const std::vector<Case> cases = {
        {"two frames in a row after a cut one", one.substr(5) + one + two, true},
        {"one whole frame and nothing else", one, true},
        {"a frame, then the start of the next", one + two.substr(0, 4), true},
        {"the very start of a frame", one.substr(0, 6), true},
        {"a frame start inside noise", "noise" + one.substr(0, 12) + "more noise here", false},
        {"a frame whose body holds a lone 0x1A", one.substr(0, 9) + "\x1a\x31" + "xxxxxxxxxx",
         false},
        {"text", "MSG,3,1,1,4840D6,1,2026/01/01,00:00:00.000\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LooksLikeBeast(c.bytes), c.beast) << c.name;
    }
    // Megabytes of noise, as a wrong port may send: never taken for Beast.
    std::uint32_t state = 12345;
    for (int round = 0; round < 20; ++round) {
        std::string noise(64 * 1024, '\0');
        for (char& ch : noise) {
            state = state * 1664525u + 1013904223u;
            ch = static_cast<char>(state >> 24);
        }
        EXPECT_FALSE(LooksLikeBeast(noise)) << "round " << round;
    }
}

class Lines final : public LineHandlers {
  public:
    std::vector<std::string> msg;
    std::optional<ReceiverPosition> receiver;
    void HandleMsgLine(std::string_view line) override { msg.emplace_back(line); }
    void HandleAirLine(std::string_view) override {}
    void HandleIdLine(std::string_view) override {}
    void HandleStaLine(std::string_view) override {}
    std::optional<ReceiverPosition> Receiver() const override { return receiver; }
    double ArrivalTime() const override { return 1.7e9; }
};

// A Beast stream through the intake becomes the lines a receiver program writes.
TEST(FeedIntake, BeastStreamBecomesFeedLines) {
    Lines lines;
    lines.receiver = ReceiverPosition{52.3, 4.0};
    FeedIntake intake(lines);
    intake.SetBeastStart(1767225600.0);  // 2026-01-01 00:00:00 UTC
    const std::string stream =
        Frame('3', 1000, 255, Bytes("8D4840D6202CC371C32CE0576098")) +
        Frame('3', 1000 + 6000000, 128, Bytes("8D40621D58C386435CC412692AD6")) +
        Frame('3', 1000 + 18000000, 0, Bytes("8D40621D58C382D690C8AC2863A7")) +
        Frame('3', kMlatTimestamp, 50, Bytes("8D40621D58C382D690C8AC2863A7"));
    intake.ReceiveChunk(stream);
    ASSERT_EQ(intake.CurrentFormat(), FeedFormat::Beast);
    const std::vector<std::string> expected = {
        "MSG,1,1,1,4840D6,1,2026/01/01,00:00:00.000,2026/01/01,00:00:00.000,KLM1023,,,,,,,,,,,",
        "MSG,3,1,1,40621D,1,2026/01/01,00:00:00.500,2026/01/01,00:00:00.500,,38000,,,52.26578,"
        "3.93891,,,,,,0",
        "MSG,3,1,1,40621D,1,2026/01/01,00:00:01.500,2026/01/01,00:00:01.500,,38000,,,52.25720,"
        "3.91937,,,,,,0",
        // A multilateration result: filed, its position kept out of the range.
        "MSG,3,1,1,40621D,1,2026/01/01,00:00:01.500,2026/01/01,00:00:01.500,,38000,,,,,,,,,,0",
    };
    EXPECT_EQ(lines.msg, expected);
    EXPECT_EQ(intake.DecoderCounts().mlat, 1u);
    EXPECT_EQ(intake.Counts().usable, 4u);
    EXPECT_EQ(intake.Counts().notText, 0u);
    EXPECT_EQ(*SignalDbfs(255), 0.0);
    EXPECT_NEAR(*SignalDbfs(128), -5.987, 0.001);
    EXPECT_FALSE(SignalDbfs(0).has_value());
}

}  // namespace
}  // namespace drevanto
