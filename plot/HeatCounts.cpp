// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeatCounts.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace drevanto {

std::size_t HeatCounts::Find(std::uint32_t key) const {
    // Fibonacci hashing: the product's high bits depend on every bit of the key. (Its low bits
    // depend only on the key's low bits, the ring, so the cells of one ring in every band and
    // degree would share a home slot and probing would dominate.)
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> shift_);
    while (slots_[i].key != kEmpty && slots_[i].key != key) i = (i + 1) & mask;
    return i;
}

void HeatCounts::Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{kEmpty, 0});
    shift_ = 64 - std::countr_zero(capacity);
    for (const Slot& s : old) {
        if (s.key != kEmpty) slots_[Find(s.key)] = s;
    }
}

bool HeatCounts::Add(std::uint32_t key, std::uint32_t n, std::size_t limit) {
    if (!slots_.empty()) {
        Slot& s = slots_[Find(key)];
        if (s.key == key) {
            const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - s.count;
            s.count += std::min(room, n);
            return true;
        }
    }
    if (used_ >= limit) return false;
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        Rehash(std::max<std::size_t>(64, slots_.size() * 2));
    }
    Slot& s = slots_[Find(key)];
    s.key = key;
    s.count = n;
    ++used_;
    return true;
}

void HeatCounts::TakeOne(std::uint32_t key) {
    if (slots_.empty()) return;
    Slot& s = slots_[Find(key)];
    if (s.key == key && s.count > 0) --s.count;
}

std::uint32_t HeatCounts::Count(std::uint32_t key) const {
    if (slots_.empty()) return 0;
    const Slot& s = slots_[Find(key)];
    return s.key == key ? s.count : 0;
}

void HeatCounts::Clear() {
    std::vector<Slot>().swap(slots_);
    used_ = 0;
    shift_ = 64;
}

void HeatCounts::Compact() {
    std::size_t capacity = 64;
    while (capacity < used_ + used_ / 4 + 1) capacity *= 2;
    if (capacity < slots_.size()) Rehash(capacity);
    slots_.shrink_to_fit();
}

std::vector<HeatKeyCount> HeatCounts::TakeSortedCells() {
    std::vector<HeatKeyCount> cells = std::move(slots_);
    std::erase_if(cells, [](const HeatKeyCount& s) { return s.key == kEmpty || s.count == 0; });
    std::sort(cells.begin(), cells.end(),
              [](const HeatKeyCount& a, const HeatKeyCount& b) { return a.key < b.key; });
    Clear();
    return cells;
}

void HeatCounts::Reserve(std::size_t cells) {
    std::size_t capacity = std::max<std::size_t>(64, slots_.size());
    while (cells * 4 > capacity * 3) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
}

}  // namespace drevanto
