// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordOwners.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "LittleEndian.h"
#include "RangeWindows.h"

namespace drevanto {
namespace {

constexpr char kMagic[8] = {'D', 'R', 'V', 'O', 'W', 'N', 'R', '1'};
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
    std::string out(kMagic, sizeof kMagic);
    AppendLittleEndian(out, kVersion, 4);
    for (int b = 0; b < kBands; ++b) {
        std::string r;
        r.reserve(kRecordBytes + 4);
        r += static_cast<char>(b);
        for (const Slot& s : slots_[static_cast<std::size_t>(b)]) {
            r += static_cast<char>(s.length);
            r.append(s.ident.data(), s.ident.size());
            AppendLittleEndian(r, static_cast<std::uint64_t>(s.unixTime), 8);
            AppendLittleEndian(r, std::bit_cast<std::uint64_t>(s.distanceNm), 8);
        }
        AppendLittleEndian(r, Crc32(r), 4);
        out += r;
    }
    return out;
}

int RecordOwners::Load(std::string_view bytes) {
    Clear();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        ReadLittleEndian(bytes, 8, 4) != kVersion) {
        return 0;
    }
    int loaded = 0;
    for (std::size_t at = 12; at + kRecordBytes + 4 <= bytes.size(); at += kRecordBytes + 4) {
        const std::string_view record = bytes.substr(at, kRecordBytes);
        if (Crc32(record) != ReadLittleEndian(bytes, at + kRecordBytes, 4)) continue;
        const int band = static_cast<unsigned char>(record[0]);
        if (band >= kBands) continue;
        for (int d = 0; d < kDegrees; ++d) {
            const std::size_t e = 1 + static_cast<std::size_t>(d) * kEntryBytes;
            Slot& s = slots_[static_cast<std::size_t>(band)][static_cast<std::size_t>(d)];
            s.length = std::min<std::uint8_t>(static_cast<std::uint8_t>(record[e]), 15);
            std::memcpy(s.ident.data(), record.data() + e + 1, 15);
            s.unixTime = static_cast<std::int64_t>(ReadLittleEndian(record, e + 16, 8));
            s.distanceNm = std::bit_cast<double>(ReadLittleEndian(record, e + 24, 8));
        }
        ++loaded;
    }
    return loaded;
}

}  // namespace drevanto
