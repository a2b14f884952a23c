// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedIntake.h"

namespace drevanto {

FeedIntake::FeedIntake(LineHandlers& handlers) : handlers_(handlers) {}

void FeedIntake::ReceiveChunk(std::string_view chunk) {
    if (Suspended()) {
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
