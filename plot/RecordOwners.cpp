// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordOwners.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "LittleEndian.h"
#include "RangeWindows.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

constexpr std::string_view kMagic = "DRVOWNR1";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kEntryBytes = 1 + 15 + 8 + 8;
constexpr std::size_t kRecordBytes = 1 + kDegrees * kEntryBytes;

}  // namespace

void RecordOwners::Set(int band, int degree, std::string_view ident, std::int64_t unixTime,
                       double distanceNm) {
    if (band < 0 || band >= kBands || degree < 0 || degree >= kDegrees) return;
    Slot& s = slots_[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
    s.length = static_cast<std::uint8_t>(std::min(ident.size(), s.ident.size()));
    s.ident = {};
    std::memcpy(s.ident.data(), ident.data(), s.length);
    s.unixTime = unixTime;
    s.distanceNm = distanceNm;
}

std::optional<RecordOwner> RecordOwners::Of(const RangePlot& plot, int band, int degree) const {
    if (band < 0 || band >= kBands || degree < 0 || degree >= kDegrees) return std::nullopt;
    const Slot& s = slots_[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
    const double entry =
        plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)].distanceNm;
    if (!(s.distanceNm > 0.0) ||
        std::bit_cast<std::uint64_t>(s.distanceNm) != std::bit_cast<std::uint64_t>(entry)) {
        return std::nullopt;
    }
    return RecordOwner{std::string(s.ident.data(), s.length), s.unixTime};
}

void RecordOwners::Clear() {
    slots_ = {};
}

std::string RecordOwners::Serialize() const {
    std::string out = RecordFileHeader(kMagic, kVersion);
    out.reserve(out.size() + kBands * (kRecordBytes + kRecordCheckBytes));
    for (int b = 0; b < kBands; ++b) {
        const std::size_t at = out.size();
        out += static_cast<char>(b);
        for (const Slot& s : slots_[static_cast<std::size_t>(b)]) {
            out += static_cast<char>(s.length);
            out.append(s.ident.data(), s.ident.size());
            AppendLittleEndian(out, static_cast<std::uint64_t>(s.unixTime), 8);
            AppendLittleEndian(out, std::bit_cast<std::uint64_t>(s.distanceNm), 8);
        }
        SealRecord(out, at);
    }
    return out;
}

int RecordOwners::Load(std::string_view bytes) {
    Clear();
    return LoadSoundRecords(bytes, kMagic, kVersion, kRecordBytes, [&](std::string_view record) {
        const int band = static_cast<unsigned char>(record[0]);
        if (band >= kBands) return false;
        for (int d = 0; d < kDegrees; ++d) {
            const std::size_t e = 1 + static_cast<std::size_t>(d) * kEntryBytes;
            Slot& s = slots_[static_cast<std::size_t>(band)][static_cast<std::size_t>(d)];
            s.length = std::min<std::uint8_t>(static_cast<std::uint8_t>(record[e]), 15);
            std::memcpy(s.ident.data(), record.data() + e + 1, 15);
            s.unixTime = static_cast<std::int64_t>(ReadLittleEndian(record, e + 16, 8));
            s.distanceNm = std::bit_cast<double>(ReadLittleEndian(record, e + 24, 8));
        }
        return true;
    });
}

}  // namespace drevanto
