// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeastFraming.h"

#include <cstring>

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
        if (state_ == State::Seek && *p == kEscape && end - p >= 2) {
            // Most frames hold no 0x1A after their start and lie whole in the chunk: such a
            // frame is taken at once. Every other case goes byte by byte below, with the same
            // outcome.
            const std::size_t length = MessageLength(p[1]);
            const std::size_t need = 6 + 1 + length;
            if (length != 0 && static_cast<std::size_t>(end - p) >= 2 + need &&
                std::memchr(p + 2, kEscape, need) == nullptr) {
                type_ = static_cast<char>(p[1]);
                need_ = need;
                std::memcpy(body_, p + 2, need);
                have_ = need;
                escaped_ = false;
                p += 2 + need;
                Complete(sink);
                continue;
            }
        }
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

namespace {

// Where the frame that begins at `at` ends, walking its escapes: kNoFrame when the bytes there
// are no frame (no frame type, or a lone 0x1A inside the body), kCut when they end first.
constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);
constexpr std::size_t kCut = static_cast<std::size_t>(-2);

std::size_t FrameEnd(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size()) return kCut;
    if (static_cast<std::uint8_t>(bytes[at]) != BeastFramer::kEscape) return kNoFrame;
    if (at + 1 >= bytes.size()) return kCut;
    const std::size_t length = MessageLength(static_cast<std::uint8_t>(bytes[at + 1]));
    if (length == 0) return kNoFrame;
    std::size_t need = 6 + 1 + length;
    std::size_t i = at + 2;
    while (need > 0) {
        if (i >= bytes.size()) return kCut;
        if (static_cast<std::uint8_t>(bytes[i]) == BeastFramer::kEscape) {
            if (i + 1 >= bytes.size()) return kCut;
            if (static_cast<std::uint8_t>(bytes[i + 1]) != BeastFramer::kEscape) return kNoFrame;
            i += 2;
        } else {
            ++i;
        }
        --need;
    }
    return i;
}

}  // namespace

bool LooksLikeBeast(std::string_view firstBytes) {
    // A connection may begin inside a frame, so every frame start among the first bytes is
    // tried. It counts when frames follow each other from there: two whole frames in a row, or
    // whole frames up to the end of the bytes, or a frame at the very start that the bytes cut.
    // Noise holds a 0x1A and a frame type now and then, but seldom a frame right after a frame.
    for (std::size_t start = 0; start + 1 < firstBytes.size(); ++start) {
        if (static_cast<std::uint8_t>(firstBytes[start]) != BeastFramer::kEscape ||
            MessageLength(static_cast<std::uint8_t>(firstBytes[start + 1])) == 0) {
            continue;
        }
        int frames = 0;
        std::size_t at = start;
        while (true) {
            const std::size_t end = FrameEnd(firstBytes, at);
            if (end == kNoFrame) break;
            if (end == kCut) {
                if (frames >= 1 || start == 0) return true;
                break;
            }
            if (++frames >= 2 || end == firstBytes.size()) return true;
            at = end;
        }
    }
    return false;
}

}  // namespace drevanto
