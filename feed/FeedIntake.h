// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feed intake: turns received chunks into lines and dispatches each by its first three
// characters. A Beast binary stream (told apart by its first bytes, or named) is cut into
// frames and decoded; each decoded message becomes the SBS-1 "MSG" line a receiver program
// writes for it and takes the same handler as a line of text, so whichever stream carried a
// message, the station sees the same.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "BeastFraming.h"
#include "FeedLines.h"
#include "FieldReader.h"
#include "ModeS.h"

namespace drevanto {

class LineHandlers {
  public:
    virtual ~LineHandlers() = default;
    virtual void HandleMsgLine(std::string_view line) = 0;
    virtual void HandleAirLine(std::string_view line) = 0;
    virtual void HandleIdLine(std::string_view line) = 0;
    virtual void HandleStaLine(std::string_view line) = 0;
    // A "MSG" line made from a decoded Beast message, with its fields already split and the
    // time its date and time fields give (seconds since 1970); the same as HandleMsgLine(line).
    virtual void HandleDecodedMsgLine(std::string_view line, const SplitFields& fields,
                                      double lineTime) {
        (void)fields;
        (void)lineTime;
        HandleMsgLine(line);
    }
    // The receiver's position, for decoding single position reports; nothing when not known.
    virtual std::optional<ReceiverPosition> Receiver() const { return std::nullopt; }
    // The arrival time of what is processed now, seconds since 1970 (UTC).
    virtual double ArrivalTime() const { return 0.0; }
};

// Which stream a feed is: told apart by its first bytes, or named.
enum class FeedFormat { Detect, Sbs, Beast };

// Where the line being handled came from: SBS-1 text, or a decoded Beast message with its
// source and signal level.
struct LineOrigin {
    PositionSource source = PositionSource::Sbs;
    std::optional<double> signalDbfs;
};

// The signal level of a Beast signal byte, dBFS: 20 log10(byte / 255); nothing for 0.
std::optional<double> SignalDbfs(std::uint8_t byte);

// What the intake did with the lines it cut: handed on (a known kind), or dropped, by reason.
struct IntakeCounts {
    std::uint64_t usable = 0;        // MSG, AIR, STA and ID lines handed to the handlers
    std::uint64_t tooShort = 0;      // 11 characters or fewer
    std::uint64_t tooLong = 0;       // longer than any feed line (kLongestFeedLine)
    std::uint64_t unknownKind = 0;   // text of another kind
    std::uint64_t notText = 0;       // control or non-ASCII bytes: binary data, not SBS-1 text
    std::uint64_t lineEnds = 0;      // line ends taken in (CR LF once), whatever the line
    std::uint64_t decodedLines = 0;  // lines written for Beast messages and handed on

    // The feed lines taken in: the text's line ends and the lines of a Beast stream's messages.
    std::uint64_t LinesTakenIn() const { return lineEnds + decodedLines; }
};

class FeedIntake {
  public:
    static constexpr std::size_t kMaxCarriedTail = kLongestFeedLine;

    explicit FeedIntake(LineHandlers& handlers);
    ~FeedIntake();
    FeedIntake(const FeedIntake&) = delete;
    FeedIntake& operator=(const FeedIntake&) = delete;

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

    // The stream's format: Detect (the default) decides at the first bytes of every
    // connection and input.
    void SetFormat(FeedFormat format) {
        format_ = format;
        current_ = format == FeedFormat::Detect ? std::optional<FeedFormat>() : format;
    }
    // What the current stream was taken for; nothing before its first bytes.
    std::optional<FeedFormat> CurrentFormat() const { return current_; }
    // The Beast decoding's options (max range, error correction, MLAT and TIS-B positions).
    ModeSOptions& DecoderOptions();
    // A recording's time: the first Beast frame is at `unixSeconds`, the others at the 12 MHz
    // counter's distance from it. Unset, a live stream's counter is tied to the arrival time.
    void SetBeastStart(std::optional<double> unixSeconds);
    const BeastFrameCounts& FrameCounts() const;
    const ModeSCounts& DecoderCounts() const;
    // Forgets what the Beast decoder heard, its counts and its clock (a reset of the engine).
    void ResetDecoder();
    // Called with each line written for a Beast message once it has been handled (a replay
    // follows the times of a recording's decoded lines with it); unset, nothing is called.
    void SetDecodedLineObserver(std::function<void(std::string_view line)> observer) {
        decodedLineObserver_ = std::move(observer);
    }
    // The origin of the line being handled (for the handlers).
    const LineOrigin& CurrentOrigin() const { return origin_; }
    // Every decoded message's signal level, dBFS (counts per 0.5 dB from -50 to 0).
    static constexpr int kSignalBins = 101;
    const std::uint64_t* SignalHistogram() const;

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

    // Decodes Beast frames into feed lines.
    class BeastLines final : public BeastFrameSink {
      public:
        explicit BeastLines(FeedIntake& intake) : intake_(intake) {}
        void Frame(const BeastFrame& frame) override;

        void Reset() {
            based_ = false;
            lastTime_ = 0.0;
        }

      private:
        // The frame's time in seconds since 1970.
        double FrameTime(std::uint64_t timestamp);
        FeedIntake& intake_;
        bool based_ = false;
        std::uint64_t baseCounter_ = 0;
        double baseTime_ = 0.0;
        double lastTime_ = 0.0;
        std::int64_t dateDay_ = -1;
        char date_[11] = {};
        std::size_t dateLength_ = 0;
        // The date, the whole second and the point after it of the second last written, and
        // room for the milliseconds and a comma.
        bool stampValid_ = false;
        std::int64_t stampSecond_ = 0;
        char stamp_[32] = {};
        std::size_t stampLength_ = 0;
        char line_[256] = {};
    };
    // The end of a stream: the next one is told apart afresh.
    void EndStream();

    LineHandlers& handlers_;
    int suspensions_ = 0;
    IntakeCounts counts_;
    // Its Drop (on DropCarriedTail) also lets a chunk in progress, whose handlers let events run
    // and with them a disconnect, know that it must not carry its tail into the next connection.
    LineSplitter splitter_;
    FeedFormat format_ = FeedFormat::Detect;
    std::optional<FeedFormat> current_;
    LineOrigin origin_;
    std::function<void(std::string_view)> decodedLineObserver_;
    // The Beast stream's framer, decoder, options, clock, line buffer and signal counts, made
    // once with the intake (kept apart so that the intake itself stays small).
    struct BeastState;
    std::unique_ptr<BeastState> beast_;
};

}  // namespace drevanto
