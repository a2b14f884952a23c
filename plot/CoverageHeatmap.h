// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coverage heatmap: how many positions were entered in the range plot per altitude band,
// per degree of bearing (the plot's degree) and per 5 NM distance ring (ring k holds distances
// from 5k up to, not including, 5k + 5 NM), for the plot since its last clear and for the last
// 24 hours and 7 days.
//
// Memory: only cells that hold a count take room (a slot of 8 bytes in an open-addressing
// table kept at most three quarters full, so at most about 11 bytes a cell). The rolling
// windows use coarser time blocks than the range windows' hours, so that a week of busy traffic
// fits: the 24-hour window is the 4 six-hour blocks (UTC) ending with the current one (18 to 24
// hours), the 7-day window the 7 days (UTC) ending with the current one (6 to 7 days). Each
// block holds at most kBlockCellLimit cells and the plot's count at most kPlotCellLimit; a
// position in a new cell of a full table is not counted there and counted in `Dropped()`.
// Traffic in every cell out to 320 NM (92,160 cells) in every block takes 1 MB per block and
// for the plot, 12 MB in all (bench/memory/run-memory.sh measures the service with it).
//
// Not thread-safe: every reader and writer holds the flight table's lock.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HeatCounts.h"
#include "RangeWindows.h"
#include "RecordFile.h"

namespace drevanto {

inline constexpr double kHeatRingNm = 5.0;
inline constexpr const char* kHeatmapFileName = "coverageheat.dat";
inline constexpr std::size_t kBlockCellLimit = 131072;
inline constexpr std::size_t kPlotCellLimit = 262144;
inline constexpr int kDayBlockSeconds = 86400;
inline constexpr int kShortBlockSeconds = 21600;
inline constexpr int kShortBlocks = 4;  // 24 hours
inline constexpr int kDayBlocks = 7;    // 7 days

// The ring of a distance (floor of distance / 5); -1 for a distance that is negative, not a
// number, or beyond the largest ring a cell can name.
int HeatRing(double distanceNm);

struct HeatCell {
    int band = 0;
    int degree = 0;
    int ring = 0;
    std::uint64_t count = 0;
    friend bool operator==(const HeatCell&, const HeatCell&) = default;
};

std::uint32_t HeatKey(int band, int degree, int ring);
HeatCell HeatCellOf(std::uint32_t key, std::uint64_t count);

class CoverageHeatmap {
  public:
    // Counts a position entered at `unixSeconds` in the plot and in the blocks of its time. A
    // band, degree or distance outside the cells counts nothing. A time older than the oldest
    // block kept counts in the plot only.
    void Enter(std::int64_t unixSeconds, int band, int degree, double distanceNm);
    // Takes back the last Enter (the replay's window drops a position from before it).
    void UndoLast();

    // The non-empty cells of a window, ordered by band, degree, ring; the rolling windows end
    // with the block holding `nowUnix`.
    std::vector<HeatCell> Cells(RangeWindowChoice window, std::int64_t nowUnix) const;
    // The same cells in their compact form, ordered by key (that is by band, degree, ring).
    std::vector<HeatKeyCount> KeyedCells(RangeWindowChoice window, std::int64_t nowUnix) const;

    // KeyedCells in steps, for a reader that must not keep the writer waiting. Each step copies
    // one table as it is (the plot's, or one block of a rolling window: at most a few MB, one
    // memcpy) under the lock, then adds its cells to the copy without the lock; the steps go
    // one after another, releasing the lock between them, and Finish sorts the cells. A block
    // that changes between steps is read as it is at its own step.
    struct CellsCopy {
        CellsCopy(RangeWindowChoice w, std::int64_t now) : window(w), nowUnix(now) {}
        RangeWindowChoice window;
        std::int64_t nowUnix;
        int step = 0;  // the next step
        std::size_t plotCells = 0;
        bool copied = false;  // `table` holds the last step's table
        HeatCounts table;
        HeatCounts merged;
        std::vector<HeatKeyCount> cells;
    };
    // The number of steps of a window's copy (at least 1).
    static int CellsCopySteps(RangeWindowChoice window);
    // Under the lock: copies the next step's table.
    void CopyCellsStep(CellsCopy& copy) const;
    // Without the lock: adds the table the last step copied.
    static void AddCopiedCells(CellsCopy& copy);
    static std::vector<HeatKeyCount> FinishCellsCopy(CellsCopy& copy);

    // The plot's part only (cleared with the plot).
    void ClearPlot();
    // Everything.
    void Clear();
    std::uint64_t Dropped() const { return dropped_; }

    // The file image: "DRVHEAT1", a little-endian 32-bit version (1), then one record per
    // table: kind (uint8: 0 plot, 1 six-hour block, 2 day block), block start (int64, 0 for
    // the plot), cell count (uint32), the cells (key uint32, count uint32) and a CRC-32 of the
    // record's bytes before it. All little-endian.
    std::string Serialize() const;
    // The same image handed to `put` piece by piece: the header, then one table at a time.
    void Serialize(const std::function<void(std::string_view)>& put) const;
    // Replaces the content with the file image; a record with a bad checksum or a bad cell is
    // skipped, a truncated tail ignored. Returns the number of records loaded (0 for a foreign
    // or unknown-version file).
    int Load(std::string_view bytes);
    // The same from a file read record by record (at most the first 64 MB of it).
    int Load(const ReadFileBytesInto& read);

  private:
    struct Block {
        std::int64_t index = -1;  // start / block length; -1: unused
        HeatCounts counts;
    };
    template <std::size_t N>
    void EnterBlock(std::array<Block, N>& blocks, std::int64_t& newest, std::int64_t index,
                    std::uint32_t key);

    HeatCounts plot_;
    std::array<Block, kShortBlocks> short_{};
    std::array<Block, kDayBlocks> days_{};
    std::int64_t newestShort_ = -1;
    std::int64_t newestDay_ = -1;
    std::uint64_t dropped_ = 0;
    // What the last Enter changed, for UndoLast.
    struct Last {
        std::uint32_t key = 0;
        bool plot = false;
        int shortSlot = -1;
        int daySlot = -1;
    } last_;
};

}  // namespace drevanto
