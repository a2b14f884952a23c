// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line rules of port-30003 text, in one place: where a line ends (CR LF, a lone LF or a
// lone CR), how long a feed line can be, which kinds there are, how a line cut between two
// received pieces is joined, and which time a line carries. The live intake, the replay, the
// feed simulator and the station's line count all cut and time lines through this file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "ByteScan.h"

namespace drevanto {

// A line of 11 characters or fewer carries no message.
inline constexpr std::size_t kShortestFeedLine = 12;
// No feed line is longer; a longer one is dropped whole, wherever the pieces were cut.
inline constexpr std::size_t kLongestFeedLine = 4096;

// A line's kind is its exact first three characters.
enum class LineKind { Msg, Air, Id, Sta, Other };
inline LineKind KindOf(std::string_view line) {
    if (line.size() < 3) return LineKind::Other;
    const char* p = line.data();
    if (p[0] == 'M' && p[1] == 'S' && p[2] == 'G') return LineKind::Msg;
    if (p[0] == 'A' && p[1] == 'I' && p[2] == 'R') return LineKind::Air;
    if (p[0] == 'S' && p[1] == 'T' && p[2] == 'A') return LineKind::Sta;
    if (p[0] == 'I' && p[1] == 'D' && p[2] == ',') return LineKind::Id;
    return LineKind::Other;
}
// Where the fields of a line of `kind` begin: after "MSG,", "AIR,", "STA," or "ID,".
inline std::size_t FieldsStart(LineKind kind) {
    return kind == LineKind::Id ? 3 : 4;
}

// What a NUL byte means to the splitter. The live feed's chunk ends at its first NUL (the rest
// of that chunk is binary data, never split into lines); a recording read line by line keeps a
// NUL as an ordinary character of its line.
enum class NulRule { EndsChunk, Text };

// Cuts text received in arbitrary pieces into lines. A line is handed to the sink without its
// line end: `sink.Line(line)` for a line of at most kLongestFeedLine characters (also an empty
// one between two LFs), `sink.Overlong()` once for a longer one. The LF of a CR LF ends no line
// of its own, also when the pair is cut between two pieces. The unterminated text after the
// last line end is carried to the next piece (a tail beyond kLongestFeedLine is dropped, up to
// its line end); End hands it over as a last line.
class LineSplitter {
  public:
    explicit LineSplitter(NulRule nulRule = NulRule::EndsChunk) : nulRule_(nulRule) {}

    template <class Sink>
    void Take(std::string_view text, Sink& sink);
    template <class Sink>
    void End(Sink& sink);

    // A break in the stream (connect, disconnect, discarded text): the carried tail is dropped
    // and a following LF is a line end of its own. Called from a sink during Take, it keeps the
    // rest of that piece from being carried on.
    void Drop();

    // Line ends taken since the splitter was made, CR LF counted once; under
    // NulRule::EndsChunk also those after a chunk's NUL.
    std::uint64_t LineEnds() const { return lineEnds_; }

  private:
    template <class Sink>
    void Emit(std::string_view line, Sink& sink);
    template <class Sink>
    void Carry(std::string_view text, Sink& sink);
    // The next line end from `pos` on (nullptr when none): a CR, or an LF that does not follow
    // a CR. The LF of a CR LF stands right at `pos` (the CR ended the line before): `pos` moves
    // past it. Under NulRule::EndsChunk a NUL moves `end` to it.
    const char* NextLineEnd(const char*& pos, const char*& end, const char* begin, bool& cutShort);
    void TallyEndsAfterNul(const char* from, const char* end);

    NulRule nulRule_;
    bool afterCr_ = false;  // the last byte taken was a CR
    // The carried tail grew beyond kLongestFeedLine: the rest of that line is skipped.
    bool skippingLongLine_ = false;
    unsigned dropGeneration_ = 0;
    std::uint64_t lineEnds_ = 0;
    std::size_t tailLength_ = 0;
    char tail_[kLongestFeedLine];
};

// The time a line carries: its generated date and time (fields 7 and 8), else its logged date
// and time (9 and 10); nothing when neither is a time.
std::optional<double> OwnLineTime(std::string_view generatedDate, std::string_view generatedTime,
                                  std::string_view loggedDate, std::string_view loggedTime);

// The times of a recorded feed's lines as the feed engine sees them in a replay: a line's own
// time, else the time of the previous line that had one, else the start time.
class LineClock {
  public:
    explicit LineClock(double startTime) : startTime_(startTime) {}

    // The time of a line the intake hands over; nothing for a line it drops.
    std::optional<double> Observe(std::string_view line);

    // The latest line time seen so far.
    std::optional<double> Latest() const { return latest_; }

  private:
    double startTime_;
    std::optional<double> previous_;
    std::optional<double> latest_;
};

// ---------------------------------------------------------------------------------------------

inline void LineSplitter::Drop() {
    tailLength_ = 0;
    skippingLongLine_ = false;
    afterCr_ = false;
    ++dropGeneration_;
}

template <class Sink>
void LineSplitter::Emit(std::string_view line, Sink& sink) {
    if (line.size() > kLongestFeedLine) {
        sink.Overlong();
    } else {
        sink.Line(line);
    }
}

template <class Sink>
void LineSplitter::Carry(std::string_view text, Sink& sink) {
    if (skippingLongLine_) return;
    if (tailLength_ + text.size() > kLongestFeedLine) {
        sink.Overlong();
        tailLength_ = 0;
        skippingLongLine_ = true;
        return;
    }
    if (!text.empty()) std::memcpy(tail_ + tailLength_, text.data(), text.size());
    tailLength_ += text.size();
}

inline const char* LineSplitter::NextLineEnd(const char*& pos, const char*& end, const char* begin,
                                             bool& cutShort) {
    const char* from = pos;
    for (;;) {
        const char* found = scan::FindLineEnd(from, end);
        if (found == nullptr) return nullptr;
        if (*found == '\0') {
            if (nulRule_ == NulRule::Text) {
                from = found + 1;
                continue;
            }
            TallyEndsAfterNul(found + 1, end);
            end = found;
            cutShort = true;
            return nullptr;
        }
        const bool crBefore = found == begin ? afterCr_ : found[-1] == '\r';
        if (*found == '\n' && crBefore) {
            pos = found + 1;
            from = pos;
            continue;
        }
        ++lineEnds_;
        return found;
    }
}

inline void LineSplitter::TallyEndsAfterNul(const char* from, const char* end) {
    for (const char* p = from; p < end; ++p) {
        if (*p == '\r' || (*p == '\n' && p[-1] != '\r')) ++lineEnds_;
    }
}

template <class Sink>
void LineSplitter::Take(std::string_view text, Sink& sink) {
    if (text.empty()) return;
    const unsigned generation = dropGeneration_;
    const char* const begin = text.data();
    const char* const chunkEnd = begin + text.size();
    const char* pos = begin;
    const char* end = chunkEnd;
    bool cutShort = false;
    // Whatever the sinks do, the next piece starts after this one's last byte. It is read when
    // the piece is done: read first, it would fetch the piece's far end from memory before the
    // bytes in front of it, out of the order a received block is read in.
    struct LastByte {
        LineSplitter& self;
        const char* last;
        unsigned generation;
        ~LastByte() {
            if (self.dropGeneration_ == generation) self.afterCr_ = *last == '\r';
        }
    } lastByte{*this, chunkEnd - 1, generation};
    // First the line that a previous piece began.
    if (tailLength_ > 0 || skippingLongLine_) {
        const char* lineEnd = NextLineEnd(pos, end, begin, cutShort);
        const char* pieceEnd = lineEnd != nullptr ? lineEnd : end;
        Carry({pos, static_cast<std::size_t>(pieceEnd - pos)}, sink);
        if (lineEnd == nullptr && !cutShort) return;  // still unterminated: keep carrying
        const bool skipped = skippingLongLine_;
        const std::size_t length = tailLength_;
        tailLength_ = 0;
        skippingLongLine_ = false;
        if (!skipped) sink.Line(std::string_view(tail_, length));
        if (lineEnd == nullptr) return;
        pos = lineEnd + 1;
    }

    while (pos < end) {
        const char* lineEnd = NextLineEnd(pos, end, begin, cutShort);
        if (lineEnd == nullptr) {
            const std::string_view rest(pos, static_cast<std::size_t>(end - pos));
            if (cutShort) {
                Emit(rest, sink);
            } else if (generation == dropGeneration_) {
                Carry(rest, sink);
            }
            return;
        }
        Emit({pos, static_cast<std::size_t>(lineEnd - pos)}, sink);
        pos = lineEnd + 1;
    }
}

template <class Sink>
void LineSplitter::End(Sink& sink) {
    const bool skipped = skippingLongLine_;
    const std::size_t length = tailLength_;
    tailLength_ = 0;
    skippingLongLine_ = false;
    afterCr_ = false;
    if (!skipped && length > 0) sink.Line(std::string_view(tail_, length));
}

}  // namespace drevanto
