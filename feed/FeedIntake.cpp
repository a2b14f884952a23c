// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedIntake.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace drevanto {

namespace {

// The 12 MHz counter of a Beast stream.
constexpr double kCounterHz = 12e6;
// A live stream's counter is tied to the arrival time again when it strays this far from it
// (a receiver restarted, or a counter that does not run).
constexpr double kLiveCounterSlackSeconds = 30.0;
// 10000-01-01 00:00:00 UTC: the dates a line can write with a four-digit year end before it.
constexpr std::int64_t kLastFourDigitYearSecond = 253402300800;

char* AppendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes a whole number.
char* AppendInt(char* out, long long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v =
        negative ? static_cast<unsigned long long>(-value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Writes `value` with five decimals, as receiver programs write coordinates.
char* AppendFive(char* out, double value) {
    const long long scaled = std::llround(value * 100000.0);
    const bool negative = scaled < 0;
    const unsigned long long v = static_cast<unsigned long long>(negative ? -scaled : scaled);
    if (negative) *out++ = '-';
    out = AppendInt(out, static_cast<long long>(v / 100000));
    *out++ = '.';
    unsigned long long fraction = v % 100000;
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    for (const char d : digits) *out++ = d;
    return out;
}

char* AppendTwo(char* out, int value) {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// A feed flag: "-1" set, "0" clear, empty when the message does not say.
char* AppendFlag(char* out, int flag) {
    if (flag > 0) return AppendText(out, "-1");
    if (flag == 0) *out++ = '0';
    return out;
}

}  // namespace

namespace {

// The level of every signal byte and its bin of the signal histogram (0.5 dB each, the last
// taking everything weaker), worked out once: the same figures as the formula, without a
// logarithm per message.
struct SignalLevels {
    std::array<double, 256> dbfs{};
    std::array<std::uint8_t, 256> bin{};
    SignalLevels() {
        for (int byte = 1; byte < 256; ++byte) {
            const double level = 20.0 * std::log10(byte / 255.0);
            const int b = static_cast<int>(std::lround(-level * 2.0));
            dbfs[static_cast<std::size_t>(byte)] = level;
            bin[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(
                b < 0 ? 0 : (b >= FeedIntake::kSignalBins ? FeedIntake::kSignalBins - 1 : b));
        }
    }
};
const SignalLevels kSignalLevels;

}  // namespace

std::optional<double> SignalDbfs(std::uint8_t byte) {
    if (byte == 0) return std::nullopt;
    return kSignalLevels.dbfs[byte];
}

struct FeedIntake::BeastState {
    explicit BeastState(FeedIntake& intake) : lines(intake) {}
    BeastFramer framer;
    ModeSOptions options;
    ModeSDecoder decoder{options};
    std::optional<double> start;
    std::uint64_t signalBins[kSignalBins] = {};
    BeastLines lines;
};

FeedIntake::FeedIntake(LineHandlers& handlers)
    : handlers_(handlers), beast_(std::make_unique<BeastState>(*this)) {}

FeedIntake::~FeedIntake() = default;

ModeSOptions& FeedIntake::DecoderOptions() {
    return beast_->options;
}
void FeedIntake::SetBeastStart(std::optional<double> unixSeconds) {
    beast_->start = unixSeconds;
}
const BeastFrameCounts& FeedIntake::FrameCounts() const {
    return beast_->framer.Counts();
}
const ModeSCounts& FeedIntake::DecoderCounts() const {
    return beast_->decoder.Counts();
}
const std::uint64_t* FeedIntake::SignalHistogram() const {
    return beast_->signalBins;
}

void FeedIntake::ReceiveChunk(std::string_view chunk) {
    if (Suspended()) {
        // A discarded chunk breaks the stream: a tail carried from before must not be joined
        // with whatever arrives after it.
        DropCarriedTail();
        return;
    }
    ProcessFeedChunk(chunk);
}

void FeedIntake::EndStream() {
    beast_->framer.Drop();
    if (format_ == FeedFormat::Detect) current_.reset();
}

void FeedIntake::DropCarriedTail() {
    splitter_.Drop();
    EndStream();
}

void FeedIntake::ProcessFeedChunk(std::string_view chunk) {
    if (!current_) {
        if (chunk.empty()) return;
        current_ = LooksLikeBeast(chunk) ? FeedFormat::Beast : FeedFormat::Sbs;
    }
    if (*current_ == FeedFormat::Beast) {
        beast_->framer.Take(chunk, beast_->lines);
        origin_ = LineOrigin{};
        return;
    }
    splitter_.Take(chunk, *this);
}

void FeedIntake::ResetDecoder() {
    beast_->decoder.Clear();
    beast_->lines.Reset();
    for (std::uint64_t& bin : beast_->signalBins) bin = 0;
    origin_ = LineOrigin{};
}

void FeedIntake::EndOfInput() {
    splitter_.End(*this);
    EndStream();
}

double FeedIntake::BeastLines::FrameTime(std::uint64_t timestamp) {
    const double arrival = intake_.handlers_.ArrivalTime();
    if (timestamp == 0 || timestamp == kMlatTimestamp) {
        // No counter of its own: the time of the frame before, or the arrival.
        if (!based_) lastTime_ = intake_.beast_->start.value_or(arrival);
        return lastTime_;
    }
    const auto rebase = [&](double at) {
        based_ = true;
        baseCounter_ = timestamp;
        baseTime_ = at;
    };
    if (!based_) {
        rebase(intake_.beast_->start.value_or(arrival));
    } else if (timestamp < baseCounter_) {
        // The counter went back (a receiver restarted): time goes on from the last frame.
        rebase(lastTime_);
    }
    double t = baseTime_ + static_cast<double>(timestamp - baseCounter_) / kCounterHz;
    if (!intake_.beast_->start && std::fabs(t - arrival) > kLiveCounterSlackSeconds) {
        rebase(arrival);
        t = arrival;
    }
    lastTime_ = t;
    return t;
}

void FeedIntake::BeastLines::Frame(const BeastFrame& frame) {
    const bool mlat = frame.timestamp == kMlatTimestamp;
    const double time = FrameTime(frame.timestamp);
    std::uint8_t message[14];
    for (std::size_t i = 0; i < frame.length; ++i) message[i] = frame.message[i];
    ModeSReport report;
    if (!intake_.beast_->decoder.Decode(message, frame.length, time,
                                        mlat ? PositionSource::Mlat : PositionSource::Adsb,
                                        intake_.handlers_.Receiver(), report)) {
        return;
    }
    LineOrigin& origin = intake_.origin_;
    origin.source = report.source;
    origin.signalDbfs = mlat ? std::nullopt : SignalDbfs(frame.signal);
    if (origin.signalDbfs) ++intake_.beast_->signalBins[kSignalLevels.bin[frame.signal]];
    if (report.sbsType == 0) return;

    // Positions of multilateration and TIS-B enter only when asked for; the message is still
    // filed without them.
    const ModeSOptions& options = intake_.beast_->options;
    const bool position =
        report.hasPosition && (report.source == PositionSource::Adsb ||
                               (report.source == PositionSource::Mlat && options.includeMlat) ||
                               (report.source == PositionSource::Tisb && options.includeTisb));

    // The date and time fields, UTC with milliseconds. The date and the whole second are
    // written when they change (many messages share a second); the milliseconds every time.
    const double whole = std::floor(time);
    const auto seconds = static_cast<std::int64_t>(whole);
    if (!stampValid_ || seconds != stampSecond_) {
        const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
        if (day != dateDay_) {
            dateDay_ = day;
            const std::chrono::year_month_day ymd{
                std::chrono::sys_days{std::chrono::days{static_cast<int>(day)}}};
            const int year = static_cast<int>(ymd.year());
            char* d = date_;
            d = AppendTwo(d, year / 100);
            d = AppendTwo(d, year % 100);
            *d++ = '/';
            d = AppendTwo(d, static_cast<int>(static_cast<unsigned>(ymd.month())));
            *d++ = '/';
            d = AppendTwo(d, static_cast<int>(static_cast<unsigned>(ymd.day())));
            *d = '\0';
            dateLength_ = static_cast<std::size_t>(d - date_);
        }
        const std::int64_t ofDay = seconds - day * 86400;
        char* c = AppendText(stamp_, std::string_view(date_, dateLength_));
        *c++ = ',';
        c = AppendTwo(c, static_cast<int>(ofDay / 3600));
        *c++ = ':';
        c = AppendTwo(c, static_cast<int>(ofDay / 60 % 60));
        *c++ = ':';
        c = AppendTwo(c, static_cast<int>(ofDay % 60));
        *c++ = '.';
        stampLength_ = static_cast<std::size_t>(c - stamp_);
        stampSecond_ = seconds;
        stampValid_ = true;
    }
    int millis = static_cast<int>(std::lround((time - whole) * 1000.0));
    if (millis > 999) millis = 999;
    // "date,hh:mm:ss.mmm,"
    char* w = stamp_ + stampLength_;
    *w++ = static_cast<char>('0' + millis / 100);
    w = AppendTwo(w, millis % 100);
    *w++ = ',';
    const std::size_t stampFieldsLength = static_cast<std::size_t>(w - stamp_);

    static constexpr char kHex[] = "0123456789ABCDEF";
    // The line is written with the place of each comma after "MSG," noted, so that the
    // station takes its fields without splitting it again.
    const char* commas[SplitFields::kMaxSplitFields];
    int commaCount = 0;
    char* out = line_;
    const auto comma = [&] {
        commas[commaCount++] = out;
        *out++ = ',';
    };
    out = AppendText(out, "MSG,");
    *out++ = report.sbsType;
    comma();
    *out++ = '1';
    comma();
    *out++ = '1';
    comma();
    for (int shift = 20; shift >= 0; shift -= 4) *out++ = kHex[(report.address >> shift) & 0xF];
    comma();
    *out++ = '1';
    comma();
    for (int k = 0; k < 2; ++k) {
        // "date,hh:mm:ss.mmm,"
        std::memcpy(out, stamp_, stampFieldsLength);
        commas[commaCount++] = out + dateLength_;
        commas[commaCount++] = out + stampFieldsLength - 1;
        out += stampFieldsLength;
    }
    if (report.hasCallsign) out = AppendText(out, report.callsign);
    comma();
    if (report.hasAltitude) out = AppendInt(out, report.altitudeFt);
    comma();
    if (report.hasSpeed) out = AppendInt(out, std::lround(report.groundSpeedKt));
    comma();
    if (report.hasSpeed) out = AppendInt(out, std::lround(report.trackDeg) % 360);
    comma();
    if (position) out = AppendFive(out, report.latitude);
    comma();
    if (position) out = AppendFive(out, report.longitude);
    comma();
    if (report.hasVerticalRate) out = AppendInt(out, report.verticalRateFpm);
    comma();
    if (report.hasSquawk) {
        char digits[4];
        int squawk = report.squawk;
        for (int i = 3; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + squawk % 10);
            squawk /= 10;
        }
        out = AppendText(out, std::string_view(digits, 4));
    }
    comma();
    out = AppendFlag(out, report.alert);
    comma();
    // Emergency: said only by a squawk of 7500, 7600 or 7700.
    if (report.hasSquawk) {
        out = AppendFlag(
            out, report.squawk == 7500 || report.squawk == 7600 || report.squawk == 7700 ? 1 : 0);
    }
    comma();
    out = AppendFlag(out, report.spi);
    comma();
    out = AppendFlag(out, report.onGround);
    ++intake_.counts_.usable;
    ++intake_.counts_.decodedLines;
    const std::string_view line(line_, static_cast<std::size_t>(out - line_));
    const SplitFields fields(line, 4, commas, commaCount);
    if (seconds >= 0 && seconds < kLastFourDigitYearSecond) {
        // The time the line's date and time fields give when read: the whole second and the
        // milliseconds, as the reading adds them.
        intake_.handlers_.HandleDecodedMsgLine(
            line, fields, static_cast<double>(seconds) + static_cast<double>(millis) / 1e3);
    } else {
        // A date before 1970 or past 9999 is no time when read: the line decides as it is.
        intake_.handlers_.HandleMsgLine(line);
    }
    if (intake_.decodedLineObserver_) intake_.decodedLineObserver_(line);
}

void FeedIntake::Line(std::string_view line) {
    if (line.size() < kShortestFeedLine) {
        // The empty "line" between two LFs is no line at all.
        if (!line.empty()) ++counts_.tooShort;
        return;
    }
    switch (KindOf(line)) {
        case LineKind::Msg:
            ++counts_.usable;
            handlers_.HandleMsgLine(line);
            return;
        case LineKind::Air:
            ++counts_.usable;
            handlers_.HandleAirLine(line);
            return;
        case LineKind::Sta:
            ++counts_.usable;
            handlers_.HandleStaLine(line);
            return;
        case LineKind::Id:
            ++counts_.usable;
            handlers_.HandleIdLine(line);
            return;
        case LineKind::Other:
            break;
    }
    // Only a dropped line is looked at again: the usable ones cost nothing more.
    bool text = true;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte >= 0x7F) {
            text = false;
            break;
        }
    }
    ++(text ? counts_.unknownKind : counts_.notText);
}

}  // namespace drevanto
