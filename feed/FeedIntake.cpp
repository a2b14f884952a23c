// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedIntake.h"

#include <cstring>

#include "ByteScan.h"

namespace drevanto {

namespace {

// The first CR, LF or NUL from `begin` on, or nullptr when the text ends first; sixteen bytes
// at a time where the target has vector instructions (SSE2, NEON), all three at once.
const char* FindLineEndOrNul(const char* begin, const char* end) {
    return scan::FindLineEnd(begin, end);
}

}  // namespace

FeedIntake::FeedIntake(LineHandlers& handlers) : handlers_(handlers) {}

void FeedIntake::IdTelnet1DataAvailable(std::string_view chunk) {
    if (Suspended()) {
        // A discarded chunk breaks the stream: a tail carried from before must not be joined
        // with whatever arrives after it.
        DropCarriedTail();
        return;
    }
    ProcessFeedChunk(chunk);
}

void FeedIntake::DropCarriedTail() {
    tailLength_ = 0;
    skippingLongLine_ = false;
    ++dropGeneration_;
}

void FeedIntake::Dispatch(std::string_view line) {
    // Lines of 11 characters or fewer carry no message; the kind is the exact first three.
    // A line longer than the carried-tail bound is no feed line: it is dropped wherever it
    // lies, so that the result does not depend on where the chunk boundaries fall.
    if (line.size() <= 11) {
        // The empty "line" between the CR and the LF of a line end is no line at all.
        if (!line.empty()) ++counts_.tooShort;
        return;
    }
    if (line.size() > kMaxCarriedTail) {
        ++counts_.tooLong;
        return;
    }
    const char* p = line.data();
    if (p[0] == 'M' && p[1] == 'S' && p[2] == 'G') {
        ++counts_.usable;
        handlers_.HandleMsgLine(line);
    } else if (p[0] == 'A' && p[1] == 'I' && p[2] == 'R') {
        ++counts_.usable;
        handlers_.HandleAirLine(line);
    } else if (p[0] == 'S' && p[1] == 'T' && p[2] == 'A') {
        ++counts_.usable;
        handlers_.HandleStaLine(line);
    } else if (p[0] == 'I' && p[1] == 'D' && p[2] == ',') {
        ++counts_.usable;
        handlers_.HandleIdLine(line);
    } else {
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
}

void FeedIntake::Carry(std::string_view text) {
    if (skippingLongLine_) return;
    if (tailLength_ + text.size() > kMaxCarriedTail) {
        // No feed line is that long; whatever this is, it is dropped whole.
        ++counts_.tooLong;
        tailLength_ = 0;
        skippingLongLine_ = true;
        return;
    }
    std::memcpy(tail_ + tailLength_, text.data(), text.size());
    tailLength_ += text.size();
}

void FeedIntake::ProcessFeedChunk(std::string_view chunk) {
    if (chunk.empty()) return;
    const unsigned generation = dropGeneration_;
    const char* pos = chunk.data();
    const char* end = chunk.data() + chunk.size();
    // The chunk ends at its first NUL; such a chunk carries nothing over. The NUL is found by
    // the same scan as the line ends: everything before it has been scanned when it is met.
    bool cutShort = false;
    const auto FindLineEnd = [&end, &cutShort](const char* from) -> const char* {
        const char* found = FindLineEndOrNul(from, end);
        if (found == nullptr || *found != '\0') return found;
        end = found;
        cutShort = true;
        return nullptr;
    };

    // First the line that a previous chunk began.
    if (tailLength_ > 0 || skippingLongLine_) {
        const char* lineEnd = FindLineEnd(pos);
        const char* pieceEnd = lineEnd != nullptr ? lineEnd : end;
        Carry({pos, static_cast<std::size_t>(pieceEnd - pos)});
        if (lineEnd == nullptr && !cutShort) return;  // still unterminated: keep carrying
        const bool skipped = skippingLongLine_;
        const std::size_t length = tailLength_;
        tailLength_ = 0;
        skippingLongLine_ = false;
        if (!skipped) Dispatch({tail_, length});
        if (lineEnd == nullptr) return;
        pos = lineEnd + 1;
    }

    while (pos < end) {
        const char* lineEnd = FindLineEnd(pos);
        if (lineEnd == nullptr) {
            const std::string_view rest(pos, static_cast<std::size_t>(end - pos));
            if (cutShort) {
                Dispatch(rest);
            } else if (generation == dropGeneration_) {
                Carry(rest);
            }
            return;
        }
        Dispatch({pos, static_cast<std::size_t>(lineEnd - pos)});
        pos = lineEnd + 1;
    }
}

void FeedIntake::EndOfInput() {
    const bool skipped = skippingLongLine_;
    const std::size_t length = tailLength_;
    tailLength_ = 0;
    skippingLongLine_ = false;
    if (!skipped && length > 0) Dispatch({tail_, length});
}

}  // namespace drevanto
