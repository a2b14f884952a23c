// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoverageHeatmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "LittleEndian.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

constexpr int kRingBits = 21;
constexpr int kMaxRing = (1 << kRingBits) - 1;
constexpr std::string_view kMagic = "DRVHEAT1";
constexpr std::uint32_t kVersion = 1;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool ValidKey(std::uint32_t key) {
    return ((key >> kRingBits) & 0x1FFu) < static_cast<std::uint32_t>(kDegrees);
}

}  // namespace

int HeatRing(double distanceNm) {
    if (!(distanceNm >= 0.0)) return -1;
    const double ring = std::floor(distanceNm / kHeatRingNm);
    return ring <= kMaxRing ? static_cast<int>(ring) : -1;
}

std::uint32_t HeatKey(int band, int degree, int ring) {
    return static_cast<std::uint32_t>(band) << 30 |
           static_cast<std::uint32_t>(degree) << kRingBits | static_cast<std::uint32_t>(ring);
}

HeatCell HeatCellOf(std::uint32_t key, std::uint64_t count) {
    return HeatCell{static_cast<int>(key >> 30), static_cast<int>((key >> kRingBits) & 0x1FFu),
                    static_cast<int>(key & static_cast<std::uint32_t>(kMaxRing)), count};
}

template <std::size_t N>
void CoverageHeatmap::EnterBlock(std::array<Block, N>& blocks, std::int64_t& newest,
                                 std::int64_t index, std::uint32_t key) {
    const auto n = static_cast<std::int64_t>(N);
    if (newest >= 0 && index <= newest - n) return;  // older than every block kept
    Block& block = blocks[static_cast<std::size_t>(FloorDiv(index, n) * -n + index)];
    if (block.index != index) {
        block.counts.Clear();
        block.index = index;
    }
    if (index > newest) {
        // The blocks that stopped taking positions shrink to their cells.
        if (newest >= 0) {
            for (Block& b : blocks) {
                if (b.index >= 0 && b.index != index) b.counts.Compact();
            }
        }
        newest = index;
    }
    if (!block.counts.Add(key, 1, kBlockCellLimit)) {
        ++dropped_;
        return;
    }
    const int slot = static_cast<int>(&block - blocks.data());
    if constexpr (N == kShortBlocks) {
        last_.shortSlot = slot;
    } else {
        last_.daySlot = slot;
    }
}

void CoverageHeatmap::Enter(std::int64_t unixSeconds, int band, int degree, double distanceNm) {
    last_ = Last{};
    const int ring = HeatRing(distanceNm);
    if (band < 0 || band >= kBands || degree < 0 || degree >= kDegrees || ring < 0) return;
    const std::uint32_t key = HeatKey(band, degree, ring);
    last_.key = key;
    if (plot_.Add(key, 1, kPlotCellLimit)) {
        last_.plot = true;
    } else {
        ++dropped_;
    }
    EnterBlock(short_, newestShort_, FloorDiv(unixSeconds, kShortBlockSeconds), key);
    EnterBlock(days_, newestDay_, FloorDiv(unixSeconds, kDayBlockSeconds), key);
}

void CoverageHeatmap::UndoLast() {
    if (last_.plot) plot_.TakeOne(last_.key);
    if (last_.shortSlot >= 0)
        short_[static_cast<std::size_t>(last_.shortSlot)].counts.TakeOne(last_.key);
    if (last_.daySlot >= 0)
        days_[static_cast<std::size_t>(last_.daySlot)].counts.TakeOne(last_.key);
    last_ = Last{};
}

int CoverageHeatmap::CellsCopySteps(RangeWindowChoice window) {
    switch (window) {
        case RangeWindowChoice::Last24Hours:
            return kShortBlocks;
        case RangeWindowChoice::Last7Days:
            return kDayBlocks;
        default:
            return 1;
    }
}

namespace {

bool Rolling(RangeWindowChoice window) {
    return window == RangeWindowChoice::Last24Hours || window == RangeWindowChoice::Last7Days;
}

}  // namespace

void CoverageHeatmap::CopyCellsStep(CellsCopy& copy) const {
    const int step = copy.step++;
    copy.copied = false;
    if (!Rolling(copy.window)) {
        if (step != 0) return;
        copy.table = plot_;
        copy.copied = true;
        return;
    }
    if (step == 0) copy.plotCells = plot_.Cells();
    const auto copyFrom = [&](const auto& blocks, std::int64_t blockSeconds) {
        if (step >= static_cast<int>(blocks.size())) return;
        const Block& b = blocks[static_cast<std::size_t>(step)];
        const std::int64_t now = FloorDiv(copy.nowUnix, blockSeconds);
        const auto n = static_cast<std::int64_t>(blocks.size());
        if (b.index < 0 || b.index > now || b.index <= now - n) return;
        copy.table = b.counts;  // the storage of the previous step's copy is used again
        copy.copied = true;
    };
    if (copy.window == RangeWindowChoice::Last24Hours) {
        copyFrom(short_, kShortBlockSeconds);
    } else {
        copyFrom(days_, kDayBlockSeconds);
    }
}

void CoverageHeatmap::AddCopiedCells(CellsCopy& copy) {
    if (!copy.copied) return;
    copy.copied = false;
    if (!Rolling(copy.window)) {
        copy.cells.reserve(copy.table.Cells());
        copy.table.ForEach([&](std::uint32_t key, std::uint32_t count) {
            copy.cells.push_back(HeatKeyCount{key, count});
        });
        copy.table.Clear();
        return;
    }
    // The blocks' counts summed in a table of their own, whose storage becomes the cells.
    copy.merged.Reserve(copy.plotCells);
    copy.table.ForEach([&](std::uint32_t key, std::uint32_t count) {
        copy.merged.Add(key, count, std::numeric_limits<std::size_t>::max());
    });
}

std::vector<HeatKeyCount> CoverageHeatmap::FinishCellsCopy(CellsCopy& copy) {
    copy.table.Clear();
    if (Rolling(copy.window)) return copy.merged.TakeSortedCells();
    std::vector<HeatKeyCount> cells = std::move(copy.cells);
    std::sort(cells.begin(), cells.end(),
              [](const HeatKeyCount& a, const HeatKeyCount& b) { return a.key < b.key; });
    return cells;
}

std::vector<HeatKeyCount> CoverageHeatmap::KeyedCells(RangeWindowChoice window,
                                                      std::int64_t nowUnix) const {
    CellsCopy copy(window, nowUnix);
    for (int i = 0; i < CellsCopySteps(window); ++i) {
        CopyCellsStep(copy);
        AddCopiedCells(copy);
    }
    return FinishCellsCopy(copy);
}

std::vector<HeatCell> CoverageHeatmap::Cells(RangeWindowChoice window, std::int64_t nowUnix) const {
    const std::vector<HeatKeyCount> cells = KeyedCells(window, nowUnix);
    std::vector<HeatCell> out;
    out.reserve(cells.size());
    for (const HeatKeyCount& c : cells) out.push_back(HeatCellOf(c.key, c.count));
    return out;
}

void CoverageHeatmap::ClearPlot() {
    plot_.Clear();
    last_ = Last{};
}

void CoverageHeatmap::Clear() {
    plot_.Clear();
    for (Block& b : short_) b = Block{};
    for (Block& b : days_) b = Block{};
    newestShort_ = -1;
    newestDay_ = -1;
    dropped_ = 0;
    last_ = Last{};
}

void CoverageHeatmap::Serialize(const std::function<void(std::string_view)>& put) const {
    put(RecordFileHeader(kMagic, kVersion));
    std::string out;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
    const auto record = [&](int kind, std::int64_t start, const HeatCounts& counts) {
        cells.clear();
        counts.ForEach(
            [&](std::uint32_t key, std::uint32_t count) { cells.emplace_back(key, count); });
        std::sort(cells.begin(), cells.end());
        out.clear();
        out.reserve(13 + cells.size() * 8 + kRecordCheckBytes);
        out += static_cast<char>(kind);
        AppendLittleEndian(out, static_cast<std::uint64_t>(start), 8);
        AppendLittleEndian(out, cells.size(), 4);
        for (const auto& [key, count] : cells) {
            AppendLittleEndian(out, key, 4);
            AppendLittleEndian(out, count, 4);
        }
        SealRecord(out, 0);
        put(out);
    };
    record(0, 0, plot_);
    for (const Block& b : short_) {
        if (b.index >= 0) record(1, b.index * kShortBlockSeconds, b.counts);
    }
    for (const Block& b : days_) {
        if (b.index >= 0) record(2, b.index * kDayBlockSeconds, b.counts);
    }
}

std::string CoverageHeatmap::Serialize() const {
    std::string out;
    Serialize([&](std::string_view piece) { out += piece; });
    return out;
}

int CoverageHeatmap::Load(std::string_view bytes) {
    return Load(ReadFromBytes(bytes));
}

int CoverageHeatmap::Load(const ReadFileBytesInto& read) {
    Clear();
    ExactReader file(read, 64u * 1024u * 1024u);
    std::string header;
    if (!file.Append(header, kRecordFileHeaderBytes) || !RecordFileBody(header, kMagic, kVersion)) {
        return 0;
    }
    int loaded = 0;
    std::string record;
    // Records of their own length: kind, start, cell count, then the cells.
    for (;;) {
        record.clear();
        if (!file.Append(record, 13)) break;
        const std::uint64_t cells = ReadLittleEndian(record, 9, 4);
        const std::size_t size = 13 + cells * 8;
        if (cells > kPlotCellLimit || !file.Append(record, size - 13 + kRecordCheckBytes)) break;
        const std::string_view body = std::string_view(record).substr(0, size);
        const bool sound = RecordSound(record, 0, size);
        const int kind = static_cast<unsigned char>(body[0]);
        const auto start = static_cast<std::int64_t>(ReadLittleEndian(body, 1, 8));
        if (!sound) continue;
        HeatCounts* counts = nullptr;
        std::size_t limit = kBlockCellLimit;
        if (kind == 0) {
            counts = &plot_;
            limit = kPlotCellLimit;
        } else if ((kind == 1 && start % kShortBlockSeconds == 0) ||
                   (kind == 2 && start % kDayBlockSeconds == 0)) {
            const std::int64_t length = kind == 1 ? kShortBlockSeconds : kDayBlockSeconds;
            const std::int64_t index = FloorDiv(start, length);
            const auto place = [&](auto& blocks, std::int64_t& newest) -> HeatCounts* {
                const auto n = static_cast<std::int64_t>(blocks.size());
                Block& b = blocks[static_cast<std::size_t>(index - FloorDiv(index, n) * n)];
                if (b.index > index) return nullptr;  // a newer block holds the place
                b = Block{};
                b.index = index;
                newest = std::max(newest, index);
                return &b.counts;
            };
            counts = kind == 1 ? place(short_, newestShort_) : place(days_, newestDay_);
        }
        if (counts == nullptr) continue;
        counts->Reserve(counts->Cells() + cells);
        for (std::uint64_t k = 0; k < cells; ++k) {
            const auto key = static_cast<std::uint32_t>(ReadLittleEndian(body, 13 + k * 8, 4));
            const auto count = static_cast<std::uint32_t>(ReadLittleEndian(body, 17 + k * 8, 4));
            if (ValidKey(key) && count > 0) counts->Add(key, count, limit);
        }
        ++loaded;
    }
    // Blocks too old for the newest loaded are forgotten; the others but the newest take no
    // more positions in the normal run and shrink to their cells.
    for (Block& b : short_) {
        if (b.index >= 0 && b.index <= newestShort_ - kShortBlocks) b = Block{};
        if (b.index >= 0 && b.index != newestShort_) b.counts.Compact();
    }
    for (Block& b : days_) {
        if (b.index >= 0 && b.index <= newestDay_ - kDayBlocks) b = Block{};
        if (b.index >= 0 && b.index != newestDay_) b.counts.Compact();
    }
    return loaded;
}

}  // namespace drevanto
