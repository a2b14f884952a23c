// SPDX-License-Identifier: GPL-3.0-or-later
#include "DailyHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "LittleEndian.h"
#include "RangeWindows.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

constexpr std::string_view kMagic = "DRVDAYS1";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kRecordBytes = 8 + 4 + 5 * 8;
constexpr std::int64_t kDay = 86400;

std::int64_t DayOf(std::int64_t unixSeconds) {
    return unixSeconds / kDay - ((unixSeconds % kDay != 0 && unixSeconds < 0) ? 1 : 0);
}

std::size_t SlotOf(std::int64_t day) {
    return static_cast<std::size_t>(((day % kHistoryDays) + kHistoryDays) % kHistoryDays);
}

}  // namespace

void DailyHistory::Enter(std::int64_t unixSeconds, int band, double distanceNm) {
    if (band < 0 || band >= kBands) return;
    const std::int64_t day = DayOf(unixSeconds);
    if (newestDay_ >= 0 && day <= newestDay_ - kHistoryDays) return;
    Slot& s = slots_[SlotOf(day)];
    if (s.day != day) {
        s = Slot{};
        s.day = day;
        s.data.startUnix = day * kDay;
    }
    newestDay_ = std::max(newestDay_, day);
    auto& nm = s.data.nm;
    if (distanceNm > nm[static_cast<std::size_t>(band)])
        nm[static_cast<std::size_t>(band)] = distanceNm;
    if (distanceNm > nm[kBands]) nm[kBands] = distanceNm;
    if (s.data.positions != 0xFFFFFFFFu) ++s.data.positions;
}

std::vector<HistoryDay> DailyHistory::Days(std::int64_t nowUnix, int days) const {
    days = std::clamp(days, 1, kHistoryDays);
    const std::int64_t today = DayOf(nowUnix);
    std::vector<HistoryDay> out;
    out.reserve(static_cast<std::size_t>(days));
    for (std::int64_t day = today - days + 1; day <= today; ++day) {
        const Slot& s = slots_[SlotOf(day)];
        if (s.day == day) {
            out.push_back(s.data);
        } else {
            HistoryDay empty;
            empty.startUnix = day * kDay;
            out.push_back(empty);
        }
    }
    return out;
}

void DailyHistory::Clear() {
    slots_ = {};
    newestDay_ = -1;
}

std::string DailyHistory::Serialize() const {
    std::vector<const Slot*> used;
    for (const Slot& s : slots_) {
        if (s.day >= 0) used.push_back(&s);
    }
    std::sort(used.begin(), used.end(),
              [](const Slot* a, const Slot* b) { return a->day < b->day; });
    std::string out = RecordFileHeader(kMagic, kVersion);
    for (const Slot* s : used) {
        const std::size_t at = out.size();
        AppendLittleEndian(out, static_cast<std::uint64_t>(s->data.startUnix), 8);
        AppendLittleEndian(out, s->data.positions, 4);
        for (double nm : s->data.nm) AppendLittleEndian(out, std::bit_cast<std::uint64_t>(nm), 8);
        SealRecord(out, at);
    }
    return out;
}

int DailyHistory::Load(std::string_view bytes) {
    Clear();
    const int loaded =
        LoadSoundRecords(bytes, kMagic, kVersion, kRecordBytes, [&](std::string_view r) {
            HistoryDay d;
            d.startUnix = static_cast<std::int64_t>(ReadLittleEndian(r, 0, 8));
            d.positions = static_cast<std::uint32_t>(ReadLittleEndian(r, 8, 4));
            bool sound = d.startUnix % kDay == 0;
            for (std::size_t k = 0; k < d.nm.size(); ++k) {
                d.nm[k] = std::bit_cast<double>(ReadLittleEndian(r, 12 + 8 * k, 8));
                if (!std::isfinite(d.nm[k]) || d.nm[k] < 0.0) sound = false;
            }
            if (!sound) return false;
            const std::int64_t day = DayOf(d.startUnix);
            Slot& s = slots_[SlotOf(day)];
            if (s.day > day) return false;
            s.day = day;
            s.data = d;
            newestDay_ = std::max(newestDay_, day);
            return true;
        });
    for (Slot& s : slots_) {
        if (s.day >= 0 && s.day <= newestDay_ - kHistoryDays) s = Slot{};
    }
    return loaded;
}

}  // namespace drevanto
