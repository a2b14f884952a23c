#pragma once
// Reading the flight table from a web worker: occupied slots are copied in small batches, each
// batch under one hold of the table's lock. Every copied slot is therefore one consistent whole
// (the UI thread holds the same lock while a message changes a slot), while workers take the
// lock some 60 times per answer instead of 2000 times; with several workers that removes most
// lock contention. The UI thread waits at most for one batch copy (a few microseconds).

#include <array>
#include <cstddef>

#include "FlightTable.h"

namespace drevanto {

// Calls visit(index, const TFlight&) for every slot whose status is not "0", in ascending
// order, outside the lock. Stops early when visit returns false.
template <typename Visit>
void ForEachOccupiedSlot(const FlightTable& table, Visit&& visit) {
    constexpr int kBatch = 32;
    std::array<TFlight, kBatch> copies;  // reused: assignment keeps the string buffers
    std::array<int, kBatch> indices{};
    for (int start = 0; start < FlightTable::kSlots; start += kBatch) {
        std::size_t count = 0;
        {
            const auto lock = table.WriteLock();
            const int end =
                start + kBatch < FlightTable::kSlots ? start + kBatch : FlightTable::kSlots;
            for (int i = start; i < end; ++i) {
                const TFlight& slot = table.Slot(i);
                if (slot.status == "0") continue;  // free slots are never listed
                copies[count] = slot;
                indices[count] = i;
                ++count;
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (!visit(indices[k], copies[k])) return;
        }
    }
}

}  // namespace drevanto
