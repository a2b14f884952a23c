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
    // A connection may begin inside a frame: any frame start among the first bytes decides.
    for (std::size_t i = 0; i + 1 < firstBytes.size(); ++i) {
        if (static_cast<std::uint8_t>(firstBytes[i]) == BeastFramer::kEscape &&
            MessageLength(static_cast<std::uint8_t>(firstBytes[i + 1])) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace drevanto
