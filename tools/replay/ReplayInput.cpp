// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayInput.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "BeastFraming.h"
#include "FeedReader.h"
#include "SafeFile.h"

namespace drevanto {
namespace {

// Hands every line of a recording to `onLine`. A recording's lines are cut by the intake's rules,
// a NUL being a character like any other there (line times are taken line by line).
template <class OnLine>
struct RecordedLines {
    OnLine onLine;
    LineSplitter splitter{NulRule::Text};

    void Take(std::string_view text) { splitter.Take(text, *this); }
    void End() { splitter.End(*this); }
    void Line(std::string_view line) { onLine(line); }
    void Overlong() {}
};
template <class OnLine>
RecordedLines(OnLine) -> RecordedLines<OnLine>;

constexpr long long kProgressThreshold = 4ll * 1024 * 1024;

// Hands the text of the recording `input` to `onText` piece by piece, in pieces of at most the
// buffer's size. False (with the reason on stderr) when it cannot be read: it was checked
// readable before, so a failure now means the file changed meanwhile.
template <class OnText>
bool ReadRecording(const std::string& input, std::vector<char>& buffer, OnText&& onText) {
    FeedReader reader(input);
    for (;;) {
        const long n = reader.Read(buffer);
        if (n < 0) {
            std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                         reader.ErrorText().c_str());
            return false;
        }
        if (n == 0) return true;
        onText(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// The progress lines of a big input: every tenth of its text on stderr.
class Progress {
  public:
    Progress(const std::string& input, long long size)
        : input_(input), size_(size), shown_(size > kProgressThreshold) {}

    void Add(std::size_t n) {
        done_ += static_cast<long long>(n);
        const long long percent = shown_ ? done_ * 100 / size_ : 0;
        if (percent >= nextPercent_ && percent < 100) {
            std::fprintf(stderr, "drevanto-replay: %s: %lld%%\n", input_.c_str(), percent);
            nextPercent_ = percent / 10 * 10 + 10;
        }
    }
    void End() const {
        if (shown_) std::fprintf(stderr, "drevanto-replay: %s: 100%%\n", input_.c_str());
    }

  private:
    const std::string& input_;
    long long size_;
    bool shown_;
    long long done_ = 0;
    long long nextPercent_ = 10;
};

}  // namespace

std::optional<std::vector<long long>> InputSizes(const std::vector<std::string>& inputs) {
    std::vector<long long> sizes;
    for (const auto& input : inputs) {
        const Result<long long> readable = CheckReadable(input);
        if (!readable) {
            std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                         readable.message.c_str());
            return std::nullopt;
        }
        sizes.push_back(*readable.value);
    }
    return sizes;
}

bool IngestFeeds(FeedEngine& engine, const std::vector<std::string>& inputs,
                 const std::vector<long long>& sizes, std::size_t chunk, LineClock* lineClock,
                 const std::function<void(std::size_t)>& beforeInput) {
    RecordedLines timed{[lineClock](std::string_view line) { (void)lineClock->Observe(line); }};
    // A Beast recording's times are those of the lines written for its messages.
    if (lineClock != nullptr) {
        engine.Intake().SetDecodedLineObserver(
            [lineClock](std::string_view line) { (void)lineClock->Observe(line); });
    }
    std::vector<char> buffer(chunk);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (beforeInput) beforeInput(k);
        Progress progress(inputs[k], sizes[k]);
        const bool read = ReadRecording(inputs[k], buffer, [&](std::string_view text) {
            engine.Intake().ReceiveChunk(text);
            if (lineClock != nullptr && engine.Intake().CurrentFormat() != FeedFormat::Beast) {
                timed.Take(text);
            }
            progress.Add(text.size());
        });
        if (!read) return false;
        progress.End();
        // A closed connection ends its last line.
        engine.Intake().EndOfInput();
        if (lineClock != nullptr) timed.End();
    }
    engine.Intake().SetDecodedLineObserver(nullptr);
    return true;
}

namespace {

// The first and last counter values of a Beast recording (multilateration frames aside).
class CounterSpan final : public BeastFrameSink {
  public:
    void Frame(const BeastFrame& frame) override {
        if (frame.timestamp == 0 || frame.timestamp == kMlatTimestamp) return;
        if (!first) first = frame.timestamp;
        last = frame.timestamp;
    }
    std::optional<std::uint64_t> first;
    std::uint64_t last = 0;
};

}  // namespace

std::optional<double> BeastRecordingStart(const std::string& input, FeedFormat format,
                                          std::optional<double> start) {
    std::vector<char> buffer(1u << 16);
    BeastFramer framer;
    CounterSpan span;
    std::optional<bool> beast;
    if (format != FeedFormat::Detect) beast = format == FeedFormat::Beast;
    const bool read = ReadRecording(input, buffer, [&](std::string_view text) {
        if (!beast) beast = LooksLikeBeast(text);
        if (*beast && !start) framer.Take(text, span);
    });
    if (!read || !beast || !*beast) return std::nullopt;
    if (start) return start;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(input, ec);
    if (ec) return std::nullopt;
    const auto since1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    const double spanSeconds =
        span.first ? static_cast<double>(span.last - *span.first) / 12e6 : 0.0;
    return static_cast<double>(since1970.count()) / 1000.0 - spanSeconds;
}

bool WindowedPlot(const OperatingSettings& settings, const FeedEngine& whole, const Clock& clock,
                  const std::vector<std::string>& inputs, double startTime, double notBefore,
                  const InputDecoding& decoding, WindowedRange& windowed) {
    OperatingSettings ownSettings = settings;
    ownSettings.logIgnored = false;
    const RegionalFormat regional;
    FeedEngine engine(ownSettings, regional, clock);
    engine.Flights().MarkAllFree();
    engine.SetBlacklistText(whole.BlacklistText());
    engine.SetCurrentTimeText(whole.CurrentTimeText());
    engine.SetNowUnix(static_cast<std::int64_t>(startTime));
    engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
    engine.SetRejectImplausible(whole.RejectImplausible());
    engine.SetOwnerTime(WindowTime::LineTime);
    engine.Intake().SetFormat(decoding.format);
    engine.Intake().DecoderOptions() = decoding.options;

    // Each line is judged once the intake has handled it, against what the previous one left:
    // a change made by a line from before the window is undone.
    LineClock lineClock(startTime);
    RangePlotStore kept = engine.Plot();
    RecordOwners keptOwners = engine.Owners();
    std::uint64_t changes = engine.PlotChangeCount();
    auto entered = engine.RangeCounts().positionsEntered;
    const auto judge = [&](std::optional<double> t) {
        const bool inWindow = t && *t >= notBefore;
        // A line enters at most one position; one from before the window is not counted.
        if (engine.RangeCounts().positionsEntered != entered && !inWindow) {
            engine.Heatmap().UndoLast();
        }
        entered = engine.RangeCounts().positionsEntered;
        if (engine.PlotChangeCount() == changes) return;
        if (inWindow) {
            kept = engine.Plot();
            keptOwners = engine.Owners();
        } else {
            engine.Plot() = kept;
            engine.Owners() = keptOwners;
        }
        changes = engine.PlotChangeCount();
    };
    // SBS-1 text goes to the intake line by line; a Beast recording's messages become lines
    // inside the intake, which hands each to the observer once it has been handled.
    std::string piece;
    RecordedLines cutter{[&](std::string_view line) {
        if (line.empty()) return;
        const std::optional<double> t = lineClock.Observe(line);
        piece.assign(line);
        piece += '\n';
        engine.Intake().ReceiveChunk(piece);
        judge(t);
    }};
    engine.Intake().SetDecodedLineObserver(
        [&](std::string_view line) { judge(lineClock.Observe(line)); });
    std::vector<char> buffer(1u << 20);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::optional<double> beastStart = decoding.beastStart(k);
        engine.Intake().SetBeastStart(beastStart);
        const bool read =
            beastStart ? ReadRecording(
                             inputs[k], buffer,
                             [&](std::string_view bytes) { engine.Intake().ReceiveChunk(bytes); })
                       : ReadRecording(inputs[k], buffer,
                                       [&](std::string_view text) { cutter.Take(text); });
        if (!read) return false;
        if (!beastStart) cutter.End();
        engine.Intake().EndOfInput();
    }
    windowed.store = engine.Plot();
    windowed.owners = engine.Owners();
    windowed.cells = engine.Heatmap().Cells(RangeWindowChoice::SinceClear, 0);
    return true;
}

}  // namespace drevanto
