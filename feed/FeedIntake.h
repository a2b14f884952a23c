// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line intake: turns received chunks into lines and dispatches each by its first three
// characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    std::uint64_t tooLong = 0;      // longer than any feed line (kMaxCarriedTail)
    std::uint64_t unknownKind = 0;  // text of another kind
    std::uint64_t notText = 0;      // control or non-ASCII bytes: binary data, not SBS-1 text
};

class FeedIntake {
  public:
    static constexpr std::size_t kMaxCarriedTail = 4096;

    explicit FeedIntake(LineHandlers& handlers);

    // The feed client's received-data event: discards the chunk (and any carried tail) while
    // the intake is suspended, otherwise ProcessFeedChunk.
    void IdTelnet1DataAvailable(std::string_view chunk);

    // Splits one chunk into lines (CR LF, lone LF, lone CR) and dispatches them. An
    // unterminated tail is carried over to the next chunk (at most kMaxCarriedTail bytes; a
    // longer one is dropped). The chunk ends at its first NUL; such a chunk carries nothing.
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
    const IntakeCounts& Counts() const { return counts_; }

  private:
    void Dispatch(std::string_view line);
    // Keeps `text` as (the continuation of) the unterminated tail.
    void Carry(std::string_view text);

    LineHandlers& handlers_;
    int suspensions_ = 0;
    IntakeCounts counts_;
    // Set when a tail grew beyond kMaxCarriedTail: the rest of that line, up to its line end,
    // is skipped rather than dispatched as a line of its own.
    bool skippingLongLine_ = false;
    // Raised by DropCarriedTail; lets a chunk in progress (whose handlers let events run, and
    // with them a disconnect) know that it must not carry its tail into the next connection.
    unsigned dropGeneration_ = 0;
    char tail_[kMaxCarriedTail];
    std::size_t tailLength_ = 0;
};

}  // namespace drevanto
