// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the flight table from a web worker. The UI thread holds the table's lock while one
// message changes one slot; a worker visits the slots in batches of 32, each batch under one hold
// of that lock, so every visited slot is one consistent whole. A worker takes the lock some 60
// times per answer instead of 2000 times (with several workers, a lock per slot spent a third of
// their time in futex waits), and formats straight from the table without copying a slot. The UI
// thread waits at most for one batch (a few microseconds).

#include "FlightTable.h"

namespace drevanto {

// Calls visit(index, const TFlight&) for every slot whose status is not "0", in ascending
// order. visit runs with the table's lock held: it must only format or append, never block or
// call back into the table. Stops early when visit returns false.
template <typename Visit>
void ForEachOccupiedSlot(const FlightTable& table, Visit&& visit) {
    constexpr int kBatch = 32;
    for (int start = 0; start < FlightTable::kSlots; start += kBatch) {
        const int end = start + kBatch < FlightTable::kSlots ? start + kBatch : FlightTable::kSlots;
        const auto lock = table.Lock().Hold();
        for (int i = start; i < end; ++i) {
            const TFlight& slot = table.Slot(i);
            if (slot.status == SlotStatus::Free) continue;  // free slots are never listed
            if (!visit(i, slot)) return;
        }
    }
}

// How many slots are occupied now, for sizing an answer before it is built: reserving for the
// slots in use rather than the whole table keeps a small answer small, and a table that grows
// while the answer is built costs at most one reallocation.
inline int CountOccupiedSlots(const FlightTable& table) {
    int count = 0;
    ForEachOccupiedSlot(table, [&count](int, const TFlight&) {
        ++count;
        return true;
    });
    return count;
}

}  // namespace drevanto
