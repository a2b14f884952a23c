// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coverage heatmap's table of counts per cell: open addressing, kept at most three quarters
// full, 8 bytes a slot.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drevanto {

// A cell as the tables keep it: its key (HeatKey) and count, 8 bytes where a HeatCell takes
// 24; a week's 92,160 cells copied for an answer take 0.7 MB.
struct HeatKeyCount {
    std::uint32_t key = 0;
    std::uint32_t count = 0;
    friend bool operator==(const HeatKeyCount&, const HeatKeyCount&) = default;
};

// Counts per cell in an open-addressing table; the key packs band, degree and ring.
class HeatCounts {
  public:
    // Adds `n` to the cell's count (saturating at 2^32 - 1); false when the cell is new and
    // the table already holds `limit` cells.
    bool Add(std::uint32_t key, std::uint32_t n, std::size_t limit);
    // Takes one off the cell's count (a cell reaching 0 stays, with count 0).
    void TakeOne(std::uint32_t key);
    std::uint32_t Count(std::uint32_t key) const;
    std::size_t Cells() const { return used_; }
    void Clear();
    // Shrinks the table to fit its cells (for a block that takes no more positions).
    void Compact();
    // Makes room for `cells` cells in all without growing again.
    void Reserve(std::size_t cells);
    // The cells with a count above 0, ordered by key, in the table's own storage (no copy);
    // the table is left empty.
    std::vector<HeatKeyCount> TakeSortedCells();
    // Calls f(key, count) for each cell with a count above 0, in no particular order.
    template <typename F>
    void ForEach(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.key != kEmpty && s.count > 0) f(s.key, s.count);
        }
    }

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    using Slot = HeatKeyCount;                  // key kEmpty: a free slot
    std::size_t Find(std::uint32_t key) const;  // the slot holding key, or the empty one
    void Rehash(std::size_t capacity);
    std::vector<Slot> slots_;  // a power of two of them
    std::size_t used_ = 0;
    int shift_ = 64;  // 64 - log2(slots_.size()): the hash's top bits index the table
};

}  // namespace drevanto
