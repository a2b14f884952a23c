// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeastFraming.h"

namespace drevanto {

namespace {

// The message length of a frame type; 0 for a byte that is no type.
std::size_t MessageLength(std::uint8_t type) {
    switch (type) {
        case '1':
            return 2;
        case '2':
            return 7;
        case '3':
        case '4':
            return 14;
        default:
            return 0;
    }
}

}  // namespace

void BeastFramer::StartType(std::uint8_t byte) {
    const std::size_t length = MessageLength(byte);
    if (length == 0) {
        if (byte == kEscape) {
            // 0x1A 0x1A outside a frame: escaped data of a frame not seen from its start.
            ++counts_.skippedBytes;
        } else {
            counts_.skippedBytes += 2;
        }
        state_ = State::Seek;
        return;
    }
    type_ = static_cast<char>(byte);
    need_ = 6 + 1 + length;
    have_ = 0;
    escaped_ = false;
    state_ = State::Body;
}

void BeastFramer::Complete(BeastFrameSink& sink) {
    state_ = State::Seek;
    switch (type_) {
        case '1':
            ++counts_.modeAC;
            return;
        case '4':
            ++counts_.status;
            return;
        case '2':
            ++counts_.modeSShort;
            break;
        default:
            ++counts_.modeSLong;
            break;
    }
    BeastFrame frame;
    frame.type = type_;
    std::uint64_t ts = 0;
    for (int i = 0; i < 6; ++i) ts = (ts << 8) | body_[i];
    frame.timestamp = ts;
    frame.signal = body_[6];
    frame.message = body_ + 7;
    frame.length = need_ - 7;
    sink.Frame(frame);
}

void BeastFramer::Take(std::string_view chunk, BeastFrameSink& sink) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const auto* const end = p + chunk.size();
    while (p < end) {
        const std::uint8_t byte = *p++;
        switch (state_) {
            case State::Seek:
                if (byte == kEscape) {
                    state_ = State::Type;
                } else {
                    ++counts_.skippedBytes;
                }
                break;
            case State::Type:
                StartType(byte);
                break;
            case State::Body:
                if (escaped_) {
                    escaped_ = false;
                    if (byte != kEscape) {
                        // A lone 0x1A: the start of the next frame, this one is cut short.
                        ++counts_.cutFrames;
                        StartType(byte);
                        break;
                    }
                } else if (byte == kEscape) {
                    escaped_ = true;
                    break;
                }
                body_[have_++] = byte;
                if (have_ == need_) Complete(sink);
                break;
        }
    }
}

bool LooksLikeBeast(std::string_view firstBytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(firstBytes[i]); };
    const std::size_t n = firstBytes.size();
    // A connection may begin inside a frame: the first frame start lies within the longest
    // escaped frame (2 + 2 * 21 bytes). From there on the bytes must be frame after frame, up
    // to the end (where the last may be cut off); binary garbage is not.
    constexpr std::size_t kLongestEscapedFrame = 2 + 2 * BeastFramer::kLongestBody;
    std::size_t at = 0;
    while (at + 1 < n && at <= kLongestEscapedFrame &&
           !(byte(at) == BeastFramer::kEscape && MessageLength(byte(at + 1)) != 0 &&
             (at == 0 || byte(at - 1) != BeastFramer::kEscape))) {
        ++at;
    }
    if (at + 1 >= n || at > kLongestEscapedFrame) return false;
    const std::size_t first = at;
    int frames = 0;
    while (at < n) {
        if (byte(at) != BeastFramer::kEscape) return false;
        if (at + 1 >= n) break;
        const std::size_t length = MessageLength(byte(at + 1));
        if (length == 0) return false;
        std::size_t need = 6 + 1 + length;
        at += 2;
        while (need > 0 && at < n) {
            if (byte(at) == BeastFramer::kEscape) {
                if (at + 1 >= n) break;
                if (byte(at + 1) != BeastFramer::kEscape) return false;  // cut short
                ++at;
            }
            ++at;
            --need;
        }
        if (need > 0) break;  // the last frame, cut off by the end of the bytes
        ++frames;
    }
    // Two whole frames, or a stream that starts with a frame and holds nothing else.
    return frames >= 2 || first == 0;
}

}  // namespace drevanto
