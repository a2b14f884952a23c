// SPDX-License-Identifier: GPL-3.0-or-later
#include "QualityCells.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "LittleEndian.h"
#include "RangePlot.h"

namespace drevanto {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr std::int64_t kDaySeconds = 86400;
// A stretch longer than this between two positions at most kQualityGapSeconds apart (over
// 3000 knots) is no flight: it adds no exposure.
constexpr double kLongestStretchNm = 100.0;
constexpr std::size_t kDayHeadBytes = 8 + kQualityBandSectors * 4 + 4;
constexpr std::size_t kCellBytes = 12;
// The largest signal section of a record: every cell with a full run of the greatest counts.
constexpr std::size_t kMostSignalBytes = 4 + kQualityCellCount * (4 + 2 + kSignalBins * 5);

void AppendLeb128(std::string& out, std::uint32_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Reads an unsigned LEB128 number of at most 32 bits at `at`, moving `at` past it.
std::optional<std::uint32_t> ReadLeb128(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= bytes.size()) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(bytes[at++]);
        value |= std::uint64_t{b & 0x7Fu} << shift;
        if ((b & 0x80) == 0) {
            if (value > 0xFFFFFFFFu) return std::nullopt;
            return static_cast<std::uint32_t>(value);
        }
    }
    return std::nullopt;
}

std::uint32_t SaturatedSum(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::uint32_t FloatBits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(std::uint64_t bits) {
    const auto b = static_cast<std::uint32_t>(bits);
    float f = 0.0f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

int RingOf(double distanceNm) {
    if (!(distanceNm >= 0.0)) return -1;
    const double ring = std::floor(distanceNm / kQualityRingNm);
    return ring < kQualityRings ? static_cast<int>(ring) : -1;
}

// The course (0 to 360 degrees) of a point east and north of home.
double CourseOf(double east, double north) {
    const double c = std::atan2(east, north) / kDeg;
    return c < 0.0 ? c + 360.0 : c;
}

// Two compact days of one date summed.
QualityDay SumDays(const QualityDay& a, const QualityDay& b) {
    QualityDay sum;
    sum.day = a.day;
    for (std::size_t i = 0; i < kQualityBandSectors; ++i)
        sum.farthest[i] = std::max(a.farthest[i], b.farthest[i]);
    sum.cells.reserve(a.cells.size() + b.cells.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.cells.size() || j < b.cells.size()) {
        if (j == b.cells.size() || (i < a.cells.size() && a.cells[i].index < b.cells[j].index)) {
            sum.cells.push_back(a.cells[i++]);
        } else if (i == a.cells.size() || b.cells[j].index < a.cells[i].index) {
            sum.cells.push_back(b.cells[j++]);
        } else {
            QualityCellFigures c = a.cells[i++];
            c.exposure += b.cells[j].exposure;
            c.positions += b.cells[j++].positions;
            sum.cells.push_back(c);
        }
    }
    const auto before = [](const QualitySignalFigures& x, const QualitySignalFigures& y) {
        return x.index < y.index || (x.index == y.index && x.bin < y.bin);
    };
    sum.signal.reserve(a.signal.size() + b.signal.size());
    i = 0;
    j = 0;
    while (i < a.signal.size() || j < b.signal.size()) {
        if (j == b.signal.size() || (i < a.signal.size() && before(a.signal[i], b.signal[j]))) {
            sum.signal.push_back(a.signal[i++]);
        } else if (i == a.signal.size() || before(b.signal[j], a.signal[i])) {
            sum.signal.push_back(b.signal[j++]);
        } else {
            QualitySignalFigures f = a.signal[i++];
            f.count = SaturatedSum(f.count, b.signal[j++].count);
            sum.signal.push_back(f);
        }
    }
    return sum;
}

// Reads the signal section of a version 2 record (after its length); false when it is not sound.
bool ReadSignalSection(std::string_view bytes, QualityDay& day) {
    if (bytes.size() < 4) return false;
    const std::uint64_t cells = ReadLittleEndian(bytes, 0, 4);
    if (cells > kQualityCellCount) return false;
    std::size_t at = 4;
    for (std::uint64_t c = 0; c < cells; ++c) {
        if (at + 6 > bytes.size()) return false;
        const auto index = static_cast<std::uint32_t>(ReadLittleEndian(bytes, at, 4));
        const auto first = static_cast<std::uint8_t>(bytes[at + 4]);
        const auto n = static_cast<std::uint8_t>(bytes[at + 5]);
        at += 6;
        if (index >= kQualityCellCount || n == 0 || first + n > kSignalBins ||
            (!day.signal.empty() && index <= day.signal.back().index)) {
            return false;
        }
        for (int k = 0; k < n; ++k) {
            const std::optional<std::uint32_t> count = ReadLeb128(bytes, at);
            if (!count) return false;
            if (*count > 0)
                day.signal.push_back({index, static_cast<std::uint8_t>(first + k), *count});
        }
    }
    return at == bytes.size();
}

}  // namespace

int QualitySector(double courseDeg) {
    const int degree = CourseDegree(courseDeg);
    return degree < 0 ? -1 : degree / 10;
}

int SignalBin(double dbfs) {
    if (std::isnan(dbfs)) return -1;
    const double bin = std::floor(-dbfs / kSignalBinDb);
    if (bin < 0.0) return 0;
    return bin >= kSignalBins ? kSignalBins - 1 : static_cast<int>(bin);
}

namespace {

template <typename Count>
std::optional<double> QuantileOfBins(const std::array<Count, kSignalBins>& bins, double q) {
    std::uint64_t total = 0;
    for (const Count c : bins) total += c;
    if (total == 0) return std::nullopt;
    const double target = std::clamp(q, 0.0, 1.0) * static_cast<double>(total);
    // From the weakest bin up: the levels in a bin are taken as spread evenly over it.
    double below = 0.0;
    for (int k = kSignalBins - 1; k >= 0; --k) {
        const auto count = static_cast<double>(bins[static_cast<std::size_t>(k)]);
        if (count == 0.0) continue;
        if (below + count >= target) {
            const double low = -(k + 1) * kSignalBinDb;
            return low + (target - below) / count * kSignalBinDb;
        }
        below += count;
    }
    return 0.0;
}

}  // namespace

std::optional<double> SignalQuantile(const SignalBins& bins, double q) {
    return QuantileOfBins(bins, q);
}

void SignalCells::Add(std::size_t cell, int bin, std::uint32_t count) {
    if (cell >= kQualityCellCount || bin < 0 || bin >= kSignalBins || count == 0) return;
    if (slot_.empty()) slot_.assign(kQualityCellCount, -1);
    std::int32_t& at = slot_[cell];
    if (at < 0) {
        at = static_cast<std::int32_t>(runs_.size());
        runs_.push_back(Run{bin, {}});
        cells_.push_back(static_cast<std::uint32_t>(cell));
    }
    Run& run = runs_[static_cast<std::size_t>(at)];
    if (run.counts.empty()) run.first = bin;
    if (bin < run.first) {
        run.counts.insert(run.counts.begin(), static_cast<std::size_t>(run.first - bin), 0u);
        run.first = bin;
    }
    const auto k = static_cast<std::size_t>(bin - run.first);
    if (k >= run.counts.size()) run.counts.resize(k + 1, 0u);
    run.counts[k] = SaturatedSum(run.counts[k], count);
}

SignalBins SignalCells::BinsAt(std::size_t i) const {
    SignalBins bins{};
    const Run& run = runs_[i];
    for (std::size_t k = 0; k < run.counts.size(); ++k)
        bins[static_cast<std::size_t>(run.first) + k] = run.counts[k];
    return bins;
}

std::optional<SignalBins> SignalCells::Find(std::size_t cell) const {
    if (cell >= slot_.size() || slot_[cell] < 0) return std::nullopt;
    return BinsAt(static_cast<std::size_t>(slot_[cell]));
}

void SignalCells::AddAll(const SignalCells& other) {
    for (std::size_t i = 0; i < other.Count(); ++i) {
        const Run& run = other.runs_[i];
        for (std::size_t k = 0; k < run.counts.size(); ++k)
            Add(other.CellAt(i), run.first + static_cast<int>(k), run.counts[k]);
    }
}

void SignalCells::Clear() {
    for (const std::uint32_t cell : cells_) slot_[cell] = -1;
    cells_.clear();
    runs_.clear();
}

void QualityTable::Clear() {
    std::fill(exposure.begin(), exposure.end(), 0.0);
    std::fill(positions.begin(), positions.end(), 0u);
    farthest.fill(0.0);
    signal.Clear();
}

bool QualityTable::Empty() const {
    return std::all_of(exposure.begin(), exposure.end(), [](double e) { return e == 0.0; }) &&
           std::all_of(positions.begin(), positions.end(),
                       [](std::uint32_t p) { return p == 0; }) &&
           signal.Count() == 0;
}

void ShareExposure(QualityTable& table, int band, double east0, double north0, double east1,
                   double north1, double seconds) {
    if (band < 0 || band >= kQualityBands || !(seconds > 0.0)) return;
    const double de = east1 - east0;
    const double dn = north1 - north0;
    const double a = de * de + dn * dn;
    if (!(a <= kLongestStretchNm * kLongestStretchNm)) return;
    // The parameters (0 to 1 along the stretch) where it crosses a ring's circle or a sector's
    // edge; at most 2 per ring and one per edge of the stretch's reach.
    std::array<double, 96> cuts;
    std::size_t n = 0;
    cuts[n++] = 0.0;
    const double r0 = std::hypot(east0, north0);
    const double r1 = std::hypot(east1, north1);
    if (a > 0.0) {
        const double along = std::clamp(-(east0 * de + north0 * dn) / a, 0.0, 1.0);
        const double rMin = std::hypot(east0 + along * de, north0 + along * dn);
        const double rMax = std::max(r0, r1);
        const int firstRing = static_cast<int>(std::floor(rMin / kQualityRingNm)) + 1;
        const int lastRing =
            std::min(static_cast<int>(std::floor(rMax / kQualityRingNm)), kQualityRings);
        const double b = 2.0 * (east0 * de + north0 * dn);
        const double c0 = east0 * east0 + north0 * north0;
        for (int k = firstRing; k <= lastRing && n + 2 < cuts.size(); ++k) {
            const double radius = k * kQualityRingNm;
            const double disc = b * b - 4.0 * a * (c0 - radius * radius);
            if (disc < 0.0) continue;
            const double root = std::sqrt(disc);
            for (const double s : {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)}) {
                if (s > 0.0 && s < 1.0) cuts[n++] = s;
            }
        }
        // Sector edges lie at courses 10k - 0.5 degrees.
        const double c0Deg = CourseOf(east0, north0);
        double sweep = CourseOf(east1, north1) - c0Deg;
        if (sweep > 180.0) sweep -= 360.0;
        if (sweep < -180.0) sweep += 360.0;
        const double lo = std::min(c0Deg, c0Deg + sweep);
        const double hi = std::max(c0Deg, c0Deg + sweep);
        for (int k = static_cast<int>(std::ceil((lo + 0.5) / 10.0));
             k <= static_cast<int>(std::floor((hi + 0.5) / 10.0)) && n + 1 < cuts.size(); ++k) {
            const double theta = (10.0 * k - 0.5) * kDeg;
            const double ue = std::sin(theta);
            const double un = std::cos(theta);
            const double denominator = de * un - dn * ue;
            if (denominator == 0.0) continue;
            const double s = -(east0 * un - north0 * ue) / denominator;
            if (s > 0.0 && s < 1.0) cuts[n++] = s;
        }
    }
    cuts[n++] = 1.0;
    std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double part = cuts[i + 1] - cuts[i];
        if (!(part > 0.0)) continue;
        const double mid = (cuts[i] + cuts[i + 1]) / 2.0;
        const double e = east0 + mid * de;
        const double no = north0 + mid * dn;
        const int ring = RingOf(std::hypot(e, no));
        const int sector = QualitySector(CourseOf(e, no));
        if (ring < 0 || sector < 0) continue;
        table.exposure[QualityIndex(band, sector, ring)] += seconds * part;
    }
}

QualityDay CompactDay(std::int64_t day, const QualityTable& table) {
    QualityDay out;
    out.day = day;
    for (std::size_t i = 0; i < kQualityBandSectors; ++i)
        out.farthest[i] = static_cast<float>(table.farthest[i]);
    for (std::size_t i = 0; i < kQualityCellCount; ++i) {
        if (table.exposure[i] > 0.0 || table.positions[i] > 0) {
            out.cells.push_back({static_cast<std::uint32_t>(i),
                                 static_cast<float>(table.exposure[i]), table.positions[i]});
        }
    }
    std::vector<std::size_t> order(table.signal.Count());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return table.signal.CellAt(a) < table.signal.CellAt(b);
    });
    for (const std::size_t i : order) {
        const SignalBins& bins = table.signal.BinsAt(i);
        for (int bin = 0; bin < kSignalBins; ++bin) {
            const std::uint32_t count = bins[static_cast<std::size_t>(bin)];
            if (count > 0)
                out.signal.push_back(
                    {table.signal.CellAt(i), static_cast<std::uint8_t>(bin), count});
        }
    }
    return out;
}

void AddDay(QualityTable& table, const QualityDay& day) {
    for (std::size_t i = 0; i < kQualityBandSectors; ++i)
        table.farthest[i] = std::max(table.farthest[i], static_cast<double>(day.farthest[i]));
    for (const QualityCellFigures& c : day.cells) {
        if (c.index >= kQualityCellCount) continue;
        table.exposure[c.index] += c.exposure;
        const std::uint64_t sum = std::uint64_t{table.positions[c.index]} + c.positions;
        table.positions[c.index] =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
    }
    if (!table.keepSignal) return;
    for (const QualitySignalFigures& f : day.signal) table.signal.Add(f.index, f.bin, f.count);
}

std::string QualityDayRecord(const QualityDay& day, std::uint32_t version) {
    std::string out;
    out.reserve(kDayHeadBytes + day.cells.size() * kCellBytes + kRecordCheckBytes);
    AppendLittleEndian(out, static_cast<std::uint64_t>(day.day), 8);
    for (const float f : day.farthest) AppendLittleEndian(out, FloatBits(f), 4);
    AppendLittleEndian(out, day.cells.size(), 4);
    for (const QualityCellFigures& c : day.cells) {
        AppendLittleEndian(out, c.index, 4);
        AppendLittleEndian(out, FloatBits(c.exposure), 4);
        AppendLittleEndian(out, c.positions, 4);
    }
    if (version >= 2) {
        const std::size_t lengthAt = out.size();
        AppendLittleEndian(out, 0, 4);
        const std::size_t countAt = out.size();
        AppendLittleEndian(out, 0, 4);
        std::uint32_t cells = 0;
        for (std::size_t i = 0; i < day.signal.size();) {
            std::size_t end = i;
            while (end < day.signal.size() && day.signal[end].index == day.signal[i].index) ++end;
            // One run from the cell's first bin to its last, the bins between them as zeros.
            const int first = day.signal[i].bin;
            const int last = day.signal[end - 1].bin;
            AppendLittleEndian(out, day.signal[i].index, 4);
            out += static_cast<char>(first);
            out += static_cast<char>(last - first + 1);
            std::size_t k = i;
            for (int bin = first; bin <= last; ++bin) {
                std::uint32_t count = 0;
                if (k < end && day.signal[k].bin == bin) count = day.signal[k++].count;
                AppendLeb128(out, count);
            }
            ++cells;
            i = end;
        }
        const std::size_t length = out.size() - countAt;
        for (int b = 0; b < 4; ++b) {
            out[lengthAt + static_cast<std::size_t>(b)] =
                static_cast<char>((length >> (8 * b)) & 0xFF);
            out[countAt + static_cast<std::size_t>(b)] =
                static_cast<char>((cells >> (8 * b)) & 0xFF);
        }
    }
    SealRecord(out, 0);
    return out;
}

int ReadQualityDays(const ReadFileBytesInto& read, const std::function<void(QualityDay&&)>& take) {
    // Read record by record, so a large file costs no memory; the limit only ends a runaway.
    ExactReader file(read, std::size_t{0xFFFFFFFFu});
    std::string header;
    if (!file.Append(header, kRecordFileHeaderBytes)) return 0;
    std::uint32_t version = 0;
    for (const std::uint32_t v : {std::uint32_t{1}, kQualityVersion}) {
        if (RecordFileBody(header, kQualityMagic, v)) version = v;
    }
    if (version == 0) return 0;
    int days = 0;
    std::string record;
    for (;;) {
        record.clear();
        if (!file.Append(record, kDayHeadBytes)) break;
        const std::uint64_t cells = ReadLittleEndian(record, kDayHeadBytes - 4, 4);
        if (cells > kQualityCellCount) break;
        std::size_t size = kDayHeadBytes + cells * kCellBytes;
        std::size_t signalAt = 0;
        if (version >= 2) {
            if (!file.Append(record, size - kDayHeadBytes + 4)) break;
            const std::uint64_t signalBytes = ReadLittleEndian(record, size, 4);
            if (signalBytes > kMostSignalBytes) break;
            signalAt = size + 4;
            size = signalAt + signalBytes;
        }
        if (!file.Append(record, size - record.size() + kRecordCheckBytes)) break;
        if (!RecordSound(record, 0, size)) continue;
        QualityDay day;
        day.day = static_cast<std::int64_t>(ReadLittleEndian(record, 0, 8));
        for (std::size_t i = 0; i < kQualityBandSectors; ++i)
            day.farthest[i] = BitsFloat(ReadLittleEndian(record, 8 + 4 * i, 4));
        day.cells.reserve(cells);
        bool good = true;
        for (std::size_t i = 0; i < cells; ++i) {
            const std::size_t at = kDayHeadBytes + i * kCellBytes;
            QualityCellFigures c;
            c.index = static_cast<std::uint32_t>(ReadLittleEndian(record, at, 4));
            c.exposure = BitsFloat(ReadLittleEndian(record, at + 4, 4));
            c.positions = static_cast<std::uint32_t>(ReadLittleEndian(record, at + 8, 4));
            if (c.index >= kQualityCellCount || !(c.exposure >= 0.0f) ||
                (!day.cells.empty() && c.index <= day.cells.back().index)) {
                good = false;
                break;
            }
            day.cells.push_back(c);
        }
        if (good && version >= 2)
            good =
                ReadSignalSection(std::string_view(record).substr(signalAt, size - signalAt), day);
        if (!good) continue;
        ++days;
        take(std::move(day));
    }
    return days;
}

void WriteQualityFile(const ReadFileBytesInto& old, const std::vector<QualityDay>& added,
                      const std::function<void(std::string_view)>& put) {
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    for (const QualityDay& d : added) newest = std::max(newest, d.day);
    const std::int64_t oldest =
        added.empty() ? std::numeric_limits<std::int64_t>::min() : newest - (kQualityDays - 1);
    std::vector<bool> written(added.size(), false);
    put(RecordFileHeader(kQualityMagic, kQualityVersion));
    ReadQualityDays(old, [&](QualityDay&& day) {
        if (day.day < oldest) return;
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (added[i].day == day.day && !written[i]) {
                written[i] = true;
                put(QualityDayRecord(SumDays(day, added[i])));
                return;
            }
        }
        put(QualityDayRecord(day));
    });
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (!written[i] && added[i].day >= oldest) put(QualityDayRecord(added[i]));
    }
}

int ReadQualityDaysFromFile(const std::string& path,
                            const std::function<void(QualityDay&&)>& take) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) return 0;
    const int days = ReadQualityDays(
        [file](char* to, std::size_t size) { return std::fread(to, 1, size, file); }, take);
    std::fclose(file);
    return days;
}

bool SaveQualityDays(FileWriter& writer, const std::string& path,
                     const std::vector<QualityDay>& added) {
    std::FILE* old = std::fopen(path.c_str(), "rbe");
    const ReadFileBytesInto read = [old](char* to, std::size_t size) -> std::size_t {
        return old == nullptr ? 0 : std::fread(to, 1, size, old);
    };
    const bool saved = static_cast<bool>(writer.ReplaceFileInPieces(
        path, [&](const auto& put) { WriteQualityFile(read, added, put); }));
    if (old != nullptr) std::fclose(old);
    return saved;
}

QualityCells::QualityCells(int aircraftSlots)
    : tracks_(static_cast<std::size_t>(std::max(aircraftSlots, 0))) {}

void QualityCells::Enter(int slot, double unixTime, int band, int degree, double distanceNm,
                         double courseDeg, double trackDistanceNm,
                         std::optional<double> signalDbfs) {
    if (band < 0 || band >= kQualityBands || degree < 0 || degree >= 360 ||
        !std::isfinite(unixTime)) {
        return;
    }
    const std::int64_t day = FloorDiv(static_cast<std::int64_t>(std::floor(unixTime)), kDaySeconds);
    if (day < currentDay_) {
        ++dropped_;
        return;
    }
    if (day > currentDay_) {
        if (currentHasData_) {
            finished_.push_back(CompactDay(currentDay_, current_));
            current_.Clear();
            currentHasData_ = false;
        }
        currentDay_ = day;
    }
    changed_ = true;
    currentHasData_ = true;
    const int sector = degree / 10;
    const int ring = RingOf(distanceNm);
    if (ring >= 0) {
        std::uint32_t& count = current_.positions[QualityIndex(band, sector, ring)];
        if (count != 0xFFFFFFFFu) ++count;
        if (signalDbfs)
            current_.signal.Add(QualityIndex(band, sector, ring), SignalBin(*signalDbfs));
    }
    double& farthest = current_.farthest[static_cast<std::size_t>(band * kQualitySectors + sector)];
    if (distanceNm > farthest) farthest = distanceNm;

    if (slot < 0 || static_cast<std::size_t>(slot) >= tracks_.size()) return;
    TrackPoint& last = tracks_[static_cast<std::size_t>(slot)];
    const TrackPoint point{trackDistanceNm,
                           courseDeg,
                           unixTime,
                           static_cast<std::int16_t>(QualitySector(courseDeg)),
                           static_cast<std::int16_t>(RingOf(trackDistanceNm)),
                           true};
    if (last.valid) {
        const double seconds = unixTime - last.time;
        if (seconds > 0.0 && seconds <= kQualityGapSeconds) {
            // Most steps stay in one cell: both ends in it, and the straight line between them
            // (the ends less than 10 degrees apart) does not dip inside the ring's inner circle.
            const double half = (point.courseDeg - last.courseDeg) * (kDeg / 2.0);
            if (point.sector >= 0 && point.ring >= 0 && point.sector == last.sector &&
                point.ring == last.ring &&
                std::min(point.distanceNm, last.distanceNm) * (1.0 - half * half / 2.0) >=
                    point.ring * kQualityRingNm) {
                current_.exposure[QualityIndex(band, point.sector, point.ring)] += seconds;
            } else {
                ShareExposure(current_, band, last.distanceNm * std::sin(last.courseDeg * kDeg),
                              last.distanceNm * std::cos(last.courseDeg * kDeg),
                              point.distanceNm * std::sin(point.courseDeg * kDeg),
                              point.distanceNm * std::cos(point.courseDeg * kDeg), seconds);
            }
        }
    }
    last = point;
}

void QualityCells::Forget(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < tracks_.size())
        tracks_[static_cast<std::size_t>(slot)].valid = false;
}

void QualityCells::ForgetAll() {
    for (TrackPoint& t : tracks_) t.valid = false;
}

std::vector<QualityDay> QualityCells::Unsaved() const {
    std::vector<QualityDay> days = finished_;
    if (currentHasData_) days.push_back(CompactDay(currentDay_, current_));
    return days;
}

void QualityCells::MarkSaved() {
    finished_.clear();
    if (currentHasData_) current_.Clear();
    currentHasData_ = false;
    changed_ = false;
}

void QualityCells::AddUnsaved(QualityTable& table, std::int64_t fromDay, std::int64_t toDay) const {
    for (const QualityDay& d : finished_) {
        if (d.day >= fromDay && d.day <= toDay) AddDay(table, d);
    }
    if (currentHasData_ && currentDay_ >= fromDay && currentDay_ <= toDay) {
        for (std::size_t i = 0; i < kQualityBandSectors; ++i)
            table.farthest[i] = std::max(table.farthest[i], current_.farthest[i]);
        for (std::size_t i = 0; i < kQualityCellCount; ++i) {
            table.exposure[i] += current_.exposure[i];
            table.positions[i] += current_.positions[i];
        }
        if (table.keepSignal) table.signal.AddAll(current_.signal);
    }
}

void QualityCells::Clear() {
    ForgetAll();
    if (currentHasData_) current_.Clear();
    currentHasData_ = false;
    currentDay_ = -1;
    finished_.clear();
    changed_ = false;
    dropped_ = 0;
}

std::optional<double> FullRate(const QualityTable& table, int band) {
    std::vector<double> rates;
    for (int sector = 0; sector < kQualitySectors; ++sector) {
        for (int ring = 0; ring < kQualityRings; ++ring) {
            const std::size_t i = QualityIndex(band, sector, ring);
            if (table.exposure[i] >= kFullRateMinExposure)
                rates.push_back(table.positions[i] / table.exposure[i]);
        }
    }
    if (rates.empty()) return std::nullopt;
    const auto at =
        static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(rates.size()))) - 1;
    std::nth_element(rates.begin(), rates.begin() + static_cast<std::ptrdiff_t>(at), rates.end());
    const double rate = rates[at];
    if (!(rate > 0.0)) return std::nullopt;
    return rate;
}

std::optional<double> ReliableRange(const QualityTable& table, int band, int sector,
                                    double fullRate, double* errorNm) {
    if (!(fullRate > 0.0)) return std::nullopt;
    // Neighbouring rings merged outward until they hold kReliableMinExposure; a last bin with
    // half of that still counts.
    struct Bin {
        double exposure = 0.0;
        double positions = 0.0;
        double weightedCentre = 0.0;  // sum of exposure x ring centre
        int first = 0;
        int last = 0;
        double Share(double full) const { return positions / exposure / full; }
        double Centre() const { return weightedCentre / exposure; }
        int Span() const { return last - first + 1; }
    };
    std::array<Bin, kQualityRings> bins;
    std::size_t n = 0;
    Bin open;
    bool started = false;
    for (int ring = 0; ring < kQualityRings; ++ring) {
        const std::size_t i = QualityIndex(band, sector, ring);
        const double e = table.exposure[i];
        if (!started) {
            if (e <= 0.0) continue;
            open = Bin{};
            open.first = ring;
            started = true;
        }
        open.exposure += e;
        open.positions += table.positions[i];
        open.weightedCentre += e * (ring + 0.5) * kQualityRingNm;
        open.last = ring;
        if (open.exposure >= kReliableMinExposure) {
            bins[n++] = open;
            started = false;
        }
    }
    if (started && open.exposure >= kReliableMinExposure / 2.0) bins[n++] = open;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const Bin& in = bins[k];
        const Bin& out = bins[k + 1];
        const double s1 = in.Share(fullRate);
        const double s2 = out.Share(fullRate);
        if (!(s1 >= kReliableShare && s2 < kReliableShare)) continue;
        // A single low bin among high ones is noise: the fall must hold one bin further out.
        if (k + 2 < n && bins[k + 2].Share(fullRate) >= kReliableShare) continue;
        if (in.Span() > kReliableMaxSpanRings || out.Span() > kReliableMaxSpanRings ||
            out.first - in.last > 1) {
            return std::nullopt;
        }
        const double t = (s1 - kReliableShare) / (s1 - s2);
        if (errorNm != nullptr) {
            const double scale = fullRate * fullRate;
            const double variance = in.positions / (in.exposure * in.exposure * scale) +
                                    out.positions / (out.exposure * out.exposure * scale);
            *errorNm = (out.Centre() - in.Centre()) * std::sqrt(variance) / (s1 - s2);
        }
        return in.Centre() + t * (out.Centre() - in.Centre());
    }
    return std::nullopt;
}

std::optional<double> CellSignalQuantile(const QualityTable& table, std::size_t cell, double q) {
    const std::optional<SignalBins> bins = table.signal.Find(cell);
    return bins ? SignalQuantile(*bins, q) : std::nullopt;
}

namespace {

std::uint64_t BinTotal(const SignalBins& bins) {
    std::uint64_t total = 0;
    for (const std::uint32_t c : bins) total += c;
    return total;
}

// The median signal at the edge of a reliable range `reliableNm` (see SectorQuality).
std::optional<double> EdgeSignal(const QualityTable& table, int band, int sector,
                                 double reliableNm) {
    const int last = static_cast<int>(std::floor(reliableNm / kQualityRingNm)) - 1;
    SignalBins sum{};
    std::uint64_t total = 0;
    for (int ring = std::min(last, kQualityRings - 1);
         ring >= 0 && ring > last - kReliableMaxSpanRings && total < kEdgeSignalMinCount; --ring) {
        if (const std::optional<SignalBins> bins =
                table.signal.Find(QualityIndex(band, sector, ring))) {
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] = SaturatedSum(sum[k], (*bins)[k]);
            total += BinTotal(*bins);
        }
    }
    if (total < kEdgeSignalMinCount) return std::nullopt;
    return SignalQuantile(sum, 0.5);
}

}  // namespace

QualityAnalysis AnalyseQuality(const QualityTable& table) {
    QualityAnalysis out;
    // Every level of the period: 64-bit counts, as 400 days of every cell can exceed 32 bits.
    std::array<std::uint64_t, kSignalBins> all{};
    std::uint64_t levels = 0;
    for (std::size_t i = 0; i < table.signal.Count(); ++i) {
        const SignalBins& bins = table.signal.BinsAt(i);
        const std::uint32_t cell = table.signal.CellAt(i);
        for (std::size_t k = 0; k < all.size(); ++k) all[k] += bins[k];
        const std::uint64_t cellLevels = BinTotal(bins);
        out.sectors[cell / kQualityRings].signalPositions += cellLevels;
        levels += cellLevels;
    }
    if (levels >= kWeakestMinCount) out.weakestDbfs = QuantileOfBins(all, kWeakestQuantile);
    for (int band = 0; band < kQualityBands; ++band) {
        out.fullRate[static_cast<std::size_t>(band)] = FullRate(table, band);
        for (int sector = 0; sector < kQualitySectors; ++sector) {
            SectorQuality& s =
                out.sectors[static_cast<std::size_t>(band * kQualitySectors + sector)];
            for (int ring = 0; ring < kQualityRings; ++ring) {
                const std::size_t i = QualityIndex(band, sector, ring);
                s.exposure += table.exposure[i];
                s.positions += table.positions[i];
            }
            const double far =
                table.farthest[static_cast<std::size_t>(band * kQualitySectors + sector)];
            if (far > 0.0) s.farthestNm = far;
            if (out.fullRate[static_cast<std::size_t>(band)])
                s.reliableNm = ReliableRange(table, band, sector,
                                             *out.fullRate[static_cast<std::size_t>(band)],
                                             &s.reliableErrorNm);
            if (s.reliableNm && s.signalPositions > 0)
                s.edgeSignalDbfs = EdgeSignal(table, band, sector, *s.reliableNm);
        }
    }
    return out;
}

std::optional<double> MedianReliableRange(const QualityAnalysis& analysis, int band) {
    std::vector<double> values;
    for (int sector = 0; sector < kQualitySectors; ++sector) {
        const auto& r =
            analysis.sectors[static_cast<std::size_t>(band * kQualitySectors + sector)].reliableNm;
        if (r) values.push_back(*r);
    }
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

SectorTheory TheoreticalPerSector(const std::vector<RangeRing>& rings) {
    SectorTheory out{};
    for (int band = 0; band < kQualityBands; ++band) {
        const RangeRing* chosen = nullptr;
        for (const RangeRing& ring : rings) {
            const int ringBand = std::clamp(ring.altFt / kBandWidthFt, 0, kQualityBands - 1);
            if (ringBand == band && (chosen == nullptr || ring.altFt < chosen->altFt))
                chosen = &ring;
        }
        if (chosen == nullptr) continue;
        for (int sector = 0; sector < kQualitySectors; ++sector) {
            double sum = 0.0;
            int n = 0;
            for (int degree = sector * 10; degree < sector * 10 + 10; ++degree) {
                const double nm = chosen->nm[static_cast<std::size_t>(degree)];
                if (nm > 0.0) {
                    sum += nm;
                    ++n;
                }
            }
            if (n > 0) out[static_cast<std::size_t>(band * kQualitySectors + sector)] = sum / n;
        }
    }
    return out;
}

std::optional<std::string_view> QualityLimit(const SectorQuality& sector,
                                             std::optional<double> theoreticalNm,
                                             std::optional<double> weakestDbfs) {
    if (!theoreticalNm) {
        if (!weakestDbfs || sector.signalPositions == 0) return std::nullopt;
        if (!sector.reliableNm) return "traffic";
        // Positions at the edge without a level (text among a Beast feed's): nothing to say.
        if (!sector.edgeSignalDbfs) return std::nullopt;
        return *sector.edgeSignalDbfs <= *weakestDbfs + kSignalLimitMarginDb ? "signal"
                                                                             : "obstruction";
    }
    if (!sector.reliableNm) return "traffic";
    return *sector.reliableNm >= kHorizonShare * *theoreticalNm ? "horizon" : "short";
}

std::optional<std::int64_t> ParseUtcDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day date{std::chrono::year(parts[0]),
                                           std::chrono::month(static_cast<unsigned>(parts[1])),
                                           std::chrono::day(static_cast<unsigned>(parts[2]))};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string UtcDayText(std::int64_t day) {
    const std::chrono::year_month_day date{
        std::chrono::sys_days(std::chrono::days(static_cast<int>(day)))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::int64_t UtcDayOf(std::int64_t unixSeconds) {
    return FloorDiv(unixSeconds, kDaySeconds);
}

}  // namespace drevanto
