// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedIntake.h"

namespace drevanto {

FeedIntake::FeedIntake(LineHandlers& handlers) : handlers_(handlers) {}

void FeedIntake::ReceiveChunk(std::string_view chunk) {
    if (suspended_) {
        // A discarded chunk breaks the stream: a tail carried from before must not be joined
        // with whatever arrives after it.
        DropCarriedTail();
        return;
    }
    ProcessFeedChunk(chunk);
}

void FeedIntake::DropCarriedTail() {
    splitter_.Drop();
}

void FeedIntake::ProcessFeedChunk(std::string_view chunk) {
    splitter_.Take(chunk, *this);
}

void FeedIntake::EndOfInput() {
    splitter_.End(*this);
}

void FeedIntake::Line(std::string_view line) {
    if (line.size() < kShortestFeedLine) {
        // The empty "line" between two LFs is no line at all.
        if (!line.empty()) ++counts_.tooShort;
        return;
    }
    // In the order of LineKind.
    static constexpr void (LineHandlers::*kHandlers[])(std::string_view) = {
        &LineHandlers::HandleMsgLine, &LineHandlers::HandleAirLine, &LineHandlers::HandleIdLine,
        &LineHandlers::HandleStaLine};
    const LineKind kind = KindOf(line);
    if (kind != LineKind::Other) {
        ++counts_.usable;
        (handlers_.*kHandlers[static_cast<int>(kind)])(line);
        return;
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
