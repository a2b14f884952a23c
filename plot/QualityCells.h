// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reception quality per cell: per altitude band (0-3), 10-degree sector of bearing and 5 NM ring,
// the exposure (aircraft-seconds spent in the cell) and the positions entered there, kept per UTC
// day. The rate positions / exposure of a cell, against the rate where reception is full, tells
// how much of what flies there is heard; docs/QUALITY.md gives the method.
//
// Cells: sector k holds the plot's degrees 10k to 10k + 9 (so courses from 10k - 0.5 up to
// 10k + 9.5, the range plot's rounding), ring k distances from 5k up to 5k + 5 NM (the heatmap's
// rings), out to 400 NM.
//
// Exposure comes from each aircraft's track: the time between two consecutive positions of one
// aircraft at most kQualityGapSeconds apart is shared among the cells along the straight line
// between them (on the plane of distance and bearing from home), in proportion to the time spent
// in each, the aircraft moving evenly; it goes to the band and day of the later position. A longer
// gap adds nothing.
//
// Memory: the current day as a dense table (184 KB) and, until the next save, the finished days
// in compact form (12 bytes a cell with data). Not thread-safe: every reader and writer holds the
// station's lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RangePlot.h"
#include "RecordFile.h"
#include "SafeFile.h"

namespace drevanto {

inline constexpr int kQualityBands = 4;
inline constexpr int kQualitySectors = 36;
inline constexpr int kQualityRings = 80;  // 400 NM
inline constexpr double kQualityRingNm = 5.0;
inline constexpr double kQualityGapSeconds = 120.0;
inline constexpr int kQualityDays = 400;
inline constexpr std::size_t kQualityCellCount =
    static_cast<std::size_t>(kQualityBands) * kQualitySectors * kQualityRings;
inline constexpr std::size_t kQualityBandSectors =
    static_cast<std::size_t>(kQualityBands) * kQualitySectors;

// The index of a cell in the dense tables and in the file: (band * 36 + sector) * 80 + ring.
inline std::size_t QualityIndex(int band, int sector, int ring) {
    return (static_cast<std::size_t>(band) * kQualitySectors + static_cast<std::size_t>(sector)) *
               kQualityRings +
           static_cast<std::size_t>(ring);
}

// The sector of a course in degrees as the range plot rounds it (degree / 10); -1 for none.
int QualitySector(double courseDeg);

// The signal level of a cell's positions as a histogram of fixed bins: bin k holds levels from
// -(k + 1) / 2 up to -k / 2 dBFS (0.5 dB each, 0 down to -50 dBFS; weaker levels in the last bin).
inline constexpr int kSignalBins = 100;
inline constexpr double kSignalBinDb = 0.5;
using SignalBins = std::array<std::uint32_t, kSignalBins>;
// The bin of a level (dBFS); -1 for a level that is not a number.
int SignalBin(double dbfs);
// The level below which the fraction `q` (0 to 1) of the histogram's counts lie, interpolated
// linearly inside the bin where it falls; nothing for an empty histogram.
std::optional<double> SignalQuantile(const SignalBins& bins, double q);

// The signal histograms of the cells that have a signal: sparse, each cell's bins kept from its
// first to its last with a count (4 bytes a bin; a cell's levels span a few dB), with an index of
// 46 KB once the first one is added.
class SignalCells {
  public:
    void Add(std::size_t cell, int bin, std::uint32_t count = 1);
    // The cell's histogram, or nothing when it has no signal.
    std::optional<SignalBins> Find(std::size_t cell) const;
    // The cells with a signal and their histograms, in the order they were first added.
    std::size_t Count() const { return cells_.size(); }
    std::uint32_t CellAt(std::size_t i) const { return cells_[i]; }
    SignalBins BinsAt(std::size_t i) const;
    void AddAll(const SignalCells& other);
    void Clear();

  private:
    struct Run {
        int first = 0;  // the bin of counts[0]
        std::vector<std::uint32_t> counts;
    };
    std::vector<std::int32_t> slot_;  // per cell: its place in runs_, or -1
    std::vector<std::uint32_t> cells_;
    std::vector<Run> runs_;
};

// The figures of a period: exposure and positions per cell, the farthest distance entered per
// band and sector (0: none), and the signal of the cells' positions. Dense: 184 KB, and the
// signal histograms of the cells that have one.
struct QualityTable {
    std::vector<double> exposure = std::vector<double>(kQualityCellCount, 0.0);
    std::vector<std::uint32_t> positions = std::vector<std::uint32_t>(kQualityCellCount, 0);
    std::array<double, kQualityBandSectors> farthest{};
    SignalCells signal;
    // False: AddDay and AddUnsaved leave the signal out (an answer that does not need it).
    bool keepSignal = true;

    void Clear();
    bool Empty() const;
};

// Shares `seconds` of exposure of `band` among the cells along the straight line from (east0,
// north0) to (east1, north1), NM from home, in proportion to the length in each. Parts beyond the
// last ring add nothing.
void ShareExposure(QualityTable& table, int band, double east0, double north0, double east1,
                   double north1, double seconds);

// One day's figures in compact form: the cells with data, ordered by index.
struct QualityCellFigures {
    std::uint32_t index = 0;
    float exposure = 0.0f;
    std::uint32_t positions = 0;
};
// One bin of one cell's signal histogram with a count.
struct QualitySignalFigures {
    std::uint32_t index = 0;
    std::uint8_t bin = 0;
    std::uint32_t count = 0;
};
struct QualityDay {
    std::int64_t day = 0;  // days since 1970 (UTC)
    std::array<float, kQualityBandSectors> farthest{};
    std::vector<QualityCellFigures> cells;
    // The bins with a count, ordered by cell index, then bin.
    std::vector<QualitySignalFigures> signal;
};

QualityDay CompactDay(std::int64_t day, const QualityTable& table);
// Adds a day's figures to a table.
void AddDay(QualityTable& table, const QualityDay& day);

// The quality file: "DRVQUAL1", a little-endian 32-bit version (2; version 1 files are read as
// well), then one record per day: day (int64, days since 1970), the farthest distance per band
// and sector (144 float32, band then sector), the number of cells (uint32), the cells (index
// uint32, exposure float32, positions uint32); from version 2 on the signal: its length in bytes
// (uint32), the number of cells with a signal (uint32) and for each of them its index (uint32),
// its first bin with a count (uint8), the number of bins from there to its last bin with a count
// (uint8) and their counts (unsigned LEB128, zeros included); then the CRC-32 of the record's
// bytes before it. All little-endian.
inline constexpr const char* kQualityMagic = "DRVQUAL1";
inline constexpr std::uint32_t kQualityVersion = 2;
// A day's record of the given file version (1: without the signal).
std::string QualityDayRecord(const QualityDay& day, std::uint32_t version = kQualityVersion);
// Calls `take` with each sound day record of the file in order (at most the first 4 GB, read day by
// day); a damaged record is skipped, a truncated tail ignored. Returns the number of days read (0
// for a foreign or unknown-version file).
int ReadQualityDays(const ReadFileBytesInto& read, const std::function<void(QualityDay&&)>& take);
// The new file: the old file's days (`old`, may read nothing) with `added` days summed into the
// ones of the same day and the other added days after them, keeping the kQualityDays days ending
// with the newest; handed to `put` piece by piece.
void WriteQualityFile(const ReadFileBytesInto& old, const std::vector<QualityDay>& added,
                      const std::function<void(std::string_view)>& put);

// ReadQualityDays of the file at `path` (nothing read when it cannot be opened).
int ReadQualityDaysFromFile(const std::string& path, const std::function<void(QualityDay&&)>& take);
// Replaces the file at `path` with its days and `added` (WriteQualityFile), through `writer`.
bool SaveQualityDays(FileWriter& writer, const std::string& path,
                     const std::vector<QualityDay>& added);

// The station's cells: the day being filled, the days finished since the last save, and each
// aircraft's last position.
class QualityCells {
  public:
    // `aircraftSlots`: the flight table's slots; a track is kept per slot.
    explicit QualityCells(int aircraftSlots);

    // A position entered at `unixTime` (seconds, fractions kept) for the aircraft of `slot`:
    // band 0..3, the plot's degree of its bearing, its distance, and the exact course and distance
    // for its place on the track. Counts the position in its cell and shares the time since the
    // aircraft's previous position. A position of a day older than the current one counts only
    // in Dropped().
    // `signalDbfs`: the position's signal level, if its message had one.
    void Enter(int slot, double unixTime, int band, int degree, double distanceNm, double courseDeg,
               double trackDistanceNm, std::optional<double> signalDbfs = std::nullopt);
    // The aircraft of `slot` is another one from now on: its track starts afresh.
    void Forget(int slot);
    void ForgetAll();

    // The days not saved yet (finished ones and the current one if it has data), oldest first.
    std::vector<QualityDay> Unsaved() const;
    // What Unsaved() returned is in the file now.
    void MarkSaved();
    // Adds the unsaved figures of days `fromDay` to `toDay` (both included) to `table`.
    void AddUnsaved(QualityTable& table, std::int64_t fromDay, std::int64_t toDay) const;
    bool Changed() const { return changed_; }
    std::int64_t CurrentDay() const { return currentDay_; }
    std::uint64_t Dropped() const { return dropped_; }
    // Everything, tracks included.
    void Clear();

  private:
    struct TrackPoint {
        double distanceNm = 0.0;
        double courseDeg = 0.0;
        double time = 0.0;
        std::int16_t sector = -1;
        std::int16_t ring = -1;
        bool valid = false;
    };
    std::vector<TrackPoint> tracks_;
    QualityTable current_;
    std::int64_t currentDay_ = -1;
    bool currentHasData_ = false;
    std::vector<QualityDay> finished_;
    bool changed_ = false;
    std::uint64_t dropped_ = 0;
};

// Where a running station's quality figures are, for the web service: the unsaved cells (read
// under the station's lock) and the file. The station holds `fileMutex` while it replaces the
// file and marks the cells saved; a reader holds it while it reads both, so that no day is
// counted twice or missed.
struct QualityStore {
    const QualityCells* cells = nullptr;
    std::string filePath;
    std::mutex* fileMutex = nullptr;
    // The operator's notes of changes (read when an answer needs them); a line that cannot be
    // read is handed to `noteUnreadable` once (the lines named so far kept in `named`, under
    // `fileMutex`).
    std::string changesPath{};
    std::function<void(const std::string&)> noteUnreadable{};
    std::set<std::string>* named = nullptr;
};

// What a period's cells say per band and sector.
inline constexpr double kFullRateMinExposure = 300.0;  // aircraft-seconds
// Finding the reliable range, the sector's rings are merged outward into bins of at least this
// much exposure (a last bin with half of it counts); a bin wider than kReliableMaxSpanRings at the
// fall means too little traffic there.
inline constexpr double kReliableMinExposure = 120.0;  // aircraft-seconds
inline constexpr int kReliableMaxSpanRings = 4;        // 20 NM
// The share that divides reliable from unreliable reception.
inline constexpr double kReliableShare = 0.5;

struct SectorQuality {
    std::optional<double> reliableNm;
    // The reliable range's standard error from the counts of the two bins around the fall
    // (Poisson counts): (c2 - c1) x sqrt(var s1 + var s2) / (s1 - s2).
    double reliableErrorNm = 0.0;
    std::optional<double> farthestNm;
    double exposure = 0.0;
    std::uint64_t positions = 0;
    // Positions with a signal level in the sector.
    std::uint64_t signalPositions = 0;
    // The median signal at the reliable range's edge: in the last ring wholly inside it, with
    // the rings inside that one added while they hold fewer than kEdgeSignalMinCount levels (at
    // most kReliableMaxSpanRings rings); nothing without a reliable range or with too few levels.
    std::optional<double> edgeSignalDbfs;
};
struct QualityAnalysis {
    std::array<std::optional<double>, kQualityBands> fullRate{};
    std::array<SectorQuality, kQualityBandSectors> sectors{};
    // The receiver's weakest decoded signals: the 5th percentile of every position's level in
    // the period (all bands); nothing with fewer than kWeakestMinCount levels.
    std::optional<double> weakestDbfs;
};
inline constexpr std::uint64_t kEdgeSignalMinCount = 20;
inline constexpr std::uint64_t kWeakestMinCount = 100;
inline constexpr double kWeakestQuantile = 0.05;
// Within this much of the weakest signals, the signal ended the reception.
inline constexpr double kSignalLimitMarginDb = 3.0;

// The median and 10th percentile of a cell's signal; nothing for a cell without one.
std::optional<double> CellSignalQuantile(const QualityTable& table, std::size_t cell, double q);

// The 90th percentile of positions / exposure over the band's cells with at least
// kFullRateMinExposure aircraft-seconds; nothing without such a cell.
std::optional<double> FullRate(const QualityTable& table, int band);
// Where the share (rate / full rate) of the sector's bins falls through one half going outward
// (the bin after the fall, if any, below one half too), interpolated between the two bins'
// exposure-weighted centres. Nothing when no such fall is found or a bin at the fall is wider
// than kReliableMaxSpanRings. `errorNm` gets its standard error from the two bins' counts.
std::optional<double> ReliableRange(const QualityTable& table, int band, int sector,
                                    double fullRate, double* errorNm = nullptr);
QualityAnalysis AnalyseQuality(const QualityTable& table);

// The median of the sectors' reliable ranges of a band; nothing when no sector has one.
std::optional<double> MedianReliableRange(const QualityAnalysis& analysis, int band);

// The theoretical distance per band and sector: the ring that stands for a band is the lowest
// one whose altitude lies in the band (band k: from k x 10,000 ft up to the next, band 3 from
// 30,000 ft up), its distance in a sector the mean over the sector's degrees that have one.
// Nothing where no ring stands for the band or the sector has no distance.
using SectorTheory = std::array<std::optional<double>, kQualityBandSectors>;
SectorTheory TheoreticalPerSector(const std::vector<RangeRing>& rings);
// What limits a sector: "horizon" when the reliable range reaches 90 % of the theoretical
// distance, "short" when it does not, "traffic" when there is too little traffic to say. Without
// a theoretical distance, the signal decides where the sector's positions have one and the
// receiver's weakest signals are known (`weakestDbfs`): "signal" when the median signal at the
// reliable range's edge is within kSignalLimitMarginDb of the weakest signals, "obstruction"
// when it is stronger than that, "traffic" without a reliable range. Nothing otherwise, nor with
// too few levels at the reliable range's edge.
inline constexpr double kHorizonShare = 0.9;
std::optional<std::string_view> QualityLimit(const SectorQuality& sector,
                                             std::optional<double> theoreticalNm,
                                             std::optional<double> weakestDbfs = std::nullopt);

// A UTC day "YYYY-MM-DD" as days since 1970; nothing for another text or a day that does not
// exist.
std::optional<std::int64_t> ParseUtcDay(std::string_view text);
std::string UtcDayText(std::int64_t day);
std::int64_t UtcDayOf(std::int64_t unixSeconds);

}  // namespace drevanto
