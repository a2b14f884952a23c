// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line intake: turns received chunks into lines and dispatches each by its first three
// characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FeedLines.h"

namespace drevanto {

class LineHandlers {
  public:
    virtual ~LineHandlers() = default;
    virtual void HandleMsgLine(std::string_view line) = 0;
    virtual void HandleAirLine(std::string_view line) = 0;
    virtual void HandleIdLine(std::string_view line) = 0;
    virtual void HandleStaLine(std::string_view line) = 0;
};

// What the intake did with the lines it cut: handed on (a known kind), or dropped, by reason.
struct IntakeCounts {
    std::uint64_t usable = 0;       // MSG, AIR, STA and ID lines handed to the handlers
    std::uint64_t tooShort = 0;     // 11 characters or fewer
    std::uint64_t tooLong = 0;      // longer than any feed line (kLongestFeedLine)
    std::uint64_t unknownKind = 0;  // text of another kind
    std::uint64_t notText = 0;      // control or non-ASCII bytes: binary data, not SBS-1 text
    std::uint64_t lineEnds = 0;     // line ends taken in (CR LF once), whatever the line
};

class FeedIntake {
  public:
    static constexpr std::size_t kMaxCarriedTail = kLongestFeedLine;

    explicit FeedIntake(LineHandlers& handlers);

    // A chunk of received feed text: discarded (with any carried tail) while the intake is
    // suspended, otherwise ProcessFeedChunk.
    void ReceiveChunk(std::string_view chunk);

    // Splits one chunk into lines by the feed's line rules (FeedLines.h: CR LF, lone LF, lone
    // CR; a tail carried to the next chunk; the chunk ends at its first NUL) and dispatches them.
    void ProcessFeedChunk(std::string_view chunk);

    // Connect and disconnect: the carried tail is dropped.
    void DropCarriedTail();
    // End of a recorded input: the carried tail is dispatched as a last line.
    void EndOfInput();

    // File operations suspend the intake while a question, a dialog or a write may let
    // events run: text that arrives meanwhile is discarded unread. Suspensions nest; the
    // intake takes text again when the last one has ended.
    void Suspend() { ++suspensions_; }
    void Resume() {
        if (suspensions_ > 0) --suspensions_;
    }
    bool Suspended() const { return suspensions_ > 0; }
    // Ends every suspension at once (a reset of the engine).
    void EndSuspensions() { suspensions_ = 0; }

    // Suspends the intake for the lifetime of the guard.
    class Suspension {
      public:
        explicit Suspension(FeedIntake& intake) : intake_(intake) { intake_.Suspend(); }
        ~Suspension() { intake_.Resume(); }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

      private:
        FeedIntake& intake_;
    };

    // Totals since the intake was made.
    IntakeCounts Counts() const {
        IntakeCounts counts = counts_;
        counts.lineEnds = splitter_.LineEnds();
        return counts;
    }

  private:
    friend class LineSplitter;
    // What the splitter hands over.
    void Line(std::string_view line);
    void Overlong() { ++counts_.tooLong; }

    LineHandlers& handlers_;
    int suspensions_ = 0;
    IntakeCounts counts_;
    // Its Drop (on DropCarriedTail) also lets a chunk in progress, whose handlers let events run
    // and with them a disconnect, know that it must not carry its tail into the next connection.
    LineSplitter splitter_;
};

}  // namespace drevanto
