// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Beast binary stream of a receiver (port 30005): frames of
//   0x1A, a type byte, a 48-bit 12 MHz timestamp, a signal byte, the message,
// where every 0x1A byte after the frame's first is sent twice. Type '1' carries a Mode A/C
// reply (2 bytes), '2' a short Mode S message (7 bytes), '3' a long one (14 bytes), '4' a
// receiver status record. The framer cuts frames out of chunks of any size (a frame cut by a
// chunk's end is completed by the next chunk), finds the next frame start after bytes that are
// no frame, and allocates nothing.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drevanto {

// One frame, its escaping removed. `message` points into the framer and is valid during the
// sink's call only.
struct BeastFrame {
    char type = 0;
    std::uint64_t timestamp = 0;  // 12 MHz counter (48 bits)
    std::uint8_t signal = 0;
    const std::uint8_t* message = nullptr;
    std::size_t length = 0;
};

class BeastFrameSink {
  public:
    virtual ~BeastFrameSink() = default;
    virtual void Frame(const BeastFrame& frame) = 0;
};

struct BeastFrameCounts {
    std::uint64_t modeAC = 0;        // type '1'
    std::uint64_t modeSShort = 0;    // type '2'
    std::uint64_t modeSLong = 0;     // type '3'
    std::uint64_t status = 0;        // type '4'
    std::uint64_t skippedBytes = 0;  // bytes outside any frame
    std::uint64_t cutFrames = 0;     // frames broken off by the start of another
};

// The timestamp the field's multilateration servers give the positions they computed.
inline constexpr std::uint64_t kMlatTimestamp = 0xFF004D4C4154ull;

class BeastFramer {
  public:
    static constexpr std::uint8_t kEscape = 0x1A;
    // Timestamp, signal and the longest message.
    static constexpr std::size_t kLongestBody = 6 + 1 + 14;

    // Cuts the chunk's frames and hands each Mode S frame ('2', '3') to the sink; Mode A/C and
    // status frames are counted only.
    void Take(std::string_view chunk, BeastFrameSink& sink);
    // A new connection: a frame begun in the previous one is dropped.
    void Drop() {
        state_ = State::Seek;
        escaped_ = false;
        have_ = 0;
    }
    const BeastFrameCounts& Counts() const { return counts_; }

  private:
    enum class State : std::uint8_t { Seek, Type, Body };
    // The byte after a frame's 0x1A: a known type starts the body.
    void StartType(std::uint8_t byte);
    void Complete(BeastFrameSink& sink);

    State state_ = State::Seek;
    bool escaped_ = false;  // a 0x1A inside the body waits for its second
    char type_ = 0;
    std::size_t need_ = 0;
    std::size_t have_ = 0;
    std::uint8_t body_[kLongestBody] = {};
    BeastFrameCounts counts_;
};

// Whether a feed's first bytes are Beast frames rather than SBS-1 text (which never holds 0x1A):
// from a frame start among the first 44 bytes on, frame after frame to the end (the last may
// be cut off), at least two of them unless the bytes begin with the frame. Binary garbage is
// not taken for Beast.
bool LooksLikeBeast(std::string_view firstBytes);

}  // namespace drevanto
