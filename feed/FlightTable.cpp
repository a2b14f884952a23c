#include "FlightTable.h"

namespace drevanto {

// Placeholder: linear scans. To be replaced by the indexed lookup.
FlightTable::FlightTable() = default;

void FlightTable::MarkAllFree() {
    auto lock = WriteLock();
    for (auto& slot : slots_) slot.status = "0";
}

int FlightTable::FindFlight(std::string_view ident) const {
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[static_cast<std::size_t>(i)].modeS == ident) return i;
    }
    return kSlots;
}

int FlightTable::AllocateFlight(std::string_view currentTimeText) {
    for (int i = 0; i < kSlots; ++i) {
        TFlight& s = slots_[static_cast<std::size_t>(i)];
        if (s.status == "0") {
            for (std::string* f : {&s.flight, &s.altitude, &s.groundSpeed, &s.track, &s.latitude,
                                   &s.longitude, &s.verticalRate, &s.squawk, &s.alert,
                                   &s.emergency, &s.spi, &s.onGround}) {
                f->clear();
            }
            s.lastSeen.assign(currentTimeText);
            return i;
        }
    }
    return kSlots;
}

int FlightTable::AllocateLeastRecentlySeen(std::string_view) { return kSlots; }

void FlightTable::SetModeS(int index, std::string_view ident) {
    slots_[static_cast<std::size_t>(index)].modeS.assign(ident);
}

void FlightTable::CopySlot(int index, TFlight& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    out = slots_[static_cast<std::size_t>(index)];
}

}  // namespace drevanto
