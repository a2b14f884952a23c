// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordedLines.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "BeastFraming.h"
#include "FeedLines.h"
#include "FeedReader.h"

namespace drevanto::feedsim {
namespace {

struct Collector {
    std::vector<std::string>& lines;
    void Line(std::string_view line) {
        if (!line.empty()) lines.emplace_back(line);
    }
    void Overlong() {}
};

// Collects the frames of a Beast recording with their times.
class FrameCollector final : public BeastFrameSink {
  public:
    explicit FrameCollector(RecordedFrames& out) : out_(out) {}
    void Frame(const BeastFrame& frame) override {
        double seconds = out_.seconds.empty() ? 0.0 : out_.seconds.back();
        if (have_ && frame.timestamp != kMlatTimestamp && frame.timestamp >= last_ &&
            frame.timestamp - last_ <= kHourTicks) {
            seconds += static_cast<double>(frame.timestamp - last_) / 12e6;
        }
        if (frame.timestamp != kMlatTimestamp) {
            last_ = frame.timestamp;
            have_ = true;
        }
        std::string bytes;
        AppendBeastFrame(bytes, frame.type, frame.timestamp, frame.signal, frame.message,
                         frame.length);
        out_.frames.push_back(std::move(bytes));
        out_.seconds.push_back(seconds);
    }

  private:
    static constexpr std::uint64_t kHourTicks = 3600ull * 12000000ull;
    RecordedFrames& out_;
    std::uint64_t last_ = 0;
    bool have_ = false;
};

}  // namespace

void AppendBeastFrame(std::string& out, char type, std::uint64_t timestamp, std::uint8_t signal,
                      const std::uint8_t* message, std::size_t length) {
    out += '\x1a';
    out += type;
    const auto put = [&out](std::uint8_t byte) {
        out += static_cast<char>(byte);
        if (byte == 0x1A) out += static_cast<char>(byte);
    };
    for (int shift = 40; shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(timestamp >> shift));
    put(signal);
    for (std::size_t i = 0; i < length; ++i) put(message[i]);
}

bool IsBeastRecording(const std::string& path) {
    FeedReader reader(path);
    if (!reader.IsOpen()) return false;
    std::vector<char> buffer(64);
    std::string first;
    while (first.size() < 64) {
        const long n = reader.Read(buffer);
        if (n <= 0) break;
        first.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return LooksLikeBeast(first.substr(0, 64));
}

Result<RecordedFrames> RecordedBeast(const std::vector<std::string>& paths) {
    using Frames = Result<RecordedFrames>;
    RecordedFrames frames;
    FrameCollector collector(frames);
    std::vector<char> buffer(1u << 16);
    for (const std::string& path : paths) {
        errno = 0;
        FeedReader reader(path);
        if (!reader.IsOpen()) {
            return Frames::Failed("cannot read " + path + ": " +
                                  (errno != 0 ? std::strerror(errno) : "cannot be opened"));
        }
        BeastFramer framer;
        for (;;) {
            const long n = reader.Read(buffer);
            if (n < 0) return Frames::Failed("cannot read " + path + ": " + reader.ErrorText());
            if (n == 0) break;
            framer.Take(std::string_view(buffer.data(), static_cast<std::size_t>(n)), collector);
        }
    }
    return Frames::Ok(std::move(frames));
}

Result<std::vector<std::string>> RecordedLines(const std::vector<std::string>& paths) {
    using Lines = Result<std::vector<std::string>>;
    std::vector<std::string> lines;
    Collector collector{lines};
    std::vector<char> buffer(1u << 16);
    for (const std::string& path : paths) {
        errno = 0;
        FeedReader reader(path);
        if (!reader.IsOpen()) {
            return Lines::Failed("cannot read " + path + ": " +
                                 (errno != 0 ? std::strerror(errno) : "cannot be opened"));
        }
        LineSplitter splitter(NulRule::Text);
        for (;;) {
            const long n = reader.Read(buffer);
            if (n < 0) return Lines::Failed("cannot read " + path + ": " + reader.ErrorText());
            if (n == 0) break;
            splitter.Take(std::string_view(buffer.data(), static_cast<std::size_t>(n)), collector);
        }
        splitter.End(collector);
    }
    return Lines::Ok(std::move(lines));
}

}  // namespace drevanto::feedsim
