// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlausibilityGate.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Number.h"
#include "NumberFormat.h"
#include "trigo.h"

namespace drevanto {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A field of exactly `width` (at most 4) decimal digits.
std::optional<int> Digits(std::string_view text, std::size_t width) {
    if (text.size() != width) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The fraction of a second after "hh:mm:ss" (".ddd"), correctly rounded as ScanDecimal reads
// "0.ddd": up to 15 digits the integer of the digits and the power of ten are both exact
// doubles, so their quotient is the correctly rounded value. Longer fractions go through
// ScanDecimal.
std::optional<double> SecondFraction(std::string_view dotDigits) {
    const std::string_view digits = dotDigits.substr(1);
    if (!AllDigits(digits)) return std::nullopt;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (digits.size() <= 15) {
        std::int64_t value = 0;
        for (const char c : digits) value = value * 10 + (c - '0');
        return static_cast<double>(value) / kPowersOfTen[digits.size()];
    }
    const std::string text = "0" + std::string(dotDigits);
    return ScanDecimal(text, '.');
}

}  // namespace

namespace {

// Days since 1970 of a "yyyy/mm/dd" date; nothing for one that is no date or before 1970.
std::optional<std::int64_t> DaysOfDate(std::string_view date) {
    if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
    const auto y = Digits(date.substr(0, 4), 4);
    const auto mo = Digits(date.substr(5, 2), 2);
    const auto d = Digits(date.substr(8, 2), 2);
    // Before 1970 is no time a receiver reports; a clock never set says 1970/01/01.
    if (!y || !mo || !d || *y < 1970) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                          std::chrono::month{static_cast<unsigned>(*mo)},
                                          std::chrono::day{static_cast<unsigned>(*d)}};
    if (!ymd.ok()) return std::nullopt;  // 2026/02/30, month 13, day 0
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

}  // namespace

std::optional<double> LineTimeSeconds(std::string_view date, std::string_view time) {
    // A feed's lines carry the same date for a day and the same second for many lines: the
    // last date and second read are kept per thread. A line of that date and second with three
    // decimals ("hh:mm:ss.ddd", as receiver programs write) needs only its decimals read; the
    // figure is the one the full reading below gives.
    thread_local std::array<char, 10> lastDate{};
    thread_local std::int64_t lastDays = -1;
    thread_local std::array<char, 10> secondDate{};
    thread_local std::array<char, 8> lastSecond{};
    thread_local std::int64_t lastWhole = -1;
    if (lastWhole >= 0 && date.size() == secondDate.size() && time.size() == 12 && time[8] == '.' &&
        std::memcmp(date.data(), secondDate.data(), secondDate.size()) == 0 &&
        std::memcmp(time.data(), lastSecond.data(), lastSecond.size()) == 0) {
        const unsigned d1 = static_cast<unsigned>(time[9] - '0');
        const unsigned d2 = static_cast<unsigned>(time[10] - '0');
        const unsigned d3 = static_cast<unsigned>(time[11] - '0');
        if (d1 <= 9 && d2 <= 9 && d3 <= 9) {
            return static_cast<double>(lastWhole) +
                   static_cast<double>(d1 * 100 + d2 * 10 + d3) / 1e3;
        }
    }
    date = TrimBlanks(date);
    time = TrimBlanks(time);
    std::int64_t days = 0;
    if (lastDays >= 0 && date.size() == lastDate.size() &&
        std::memcmp(date.data(), lastDate.data(), lastDate.size()) == 0) {
        days = lastDays;
    } else {
        const std::optional<std::int64_t> read = DaysOfDate(date);
        if (!read) return std::nullopt;
        days = *read;
        std::memcpy(lastDate.data(), date.data(), lastDate.size());
        lastDays = days;
    }

    // "hh:mm:ss" with an optional fraction of a second
    if (time.size() < 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
    const auto h = Digits(time.substr(0, 2), 2);
    const auto mi = Digits(time.substr(3, 2), 2);
    const auto s = Digits(time.substr(6, 2), 2);
    if (!h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    double fraction = 0.0;
    if (time.size() > 8) {
        if (time[8] != '.') return std::nullopt;
        const auto value = SecondFraction(time.substr(8));
        if (!value) return std::nullopt;
        fraction = *value;
    }

    const auto whole = days * 86400 + *h * 3600 + *mi * 60 + *s;
    std::memcpy(secondDate.data(), date.data(), secondDate.size());
    std::memcpy(lastSecond.data(), time.data(), lastSecond.size());
    lastWhole = whole;
    return static_cast<double>(whole) + fraction;
}

namespace {

// Whether the aircraft could have flown from `from` to (latitude, longitude) by time t; fills
// `numbers`. False when `from` is over 120 s away (or a time is not a number).
bool WithinReach(double fromT, double fromLat, double fromLon, double t, double latitude,
                 double longitude, GateDetail& numbers) {
    const double gap = t - fromT;
    numbers.secondsSincePrevious = gap;
    // A previous position later than this one (lines out of order) counts the same way as an
    // earlier one: the aircraft was at both places within |gap|.
    if (!(std::fabs(gap) <= kGateMaxGapSeconds)) return false;
    numbers.limitNm = kGateSlackNm + kGateMaxSpeedKnots * std::fabs(gap) / 3600.0;
    const std::optional<DistanceCourse> dc =
        DistanceAndCourse(fromLat, fromLon, latitude, longitude);
    // A distance that cannot be computed is no evidence of a plausible track.
    if (!dc) return false;
    numbers.distanceNm = dc->distanceNm;
    return numbers.distanceNm >= 0.0 && numbers.distanceNm <= numbers.limitNm;
}

}  // namespace

GateVerdict PlausibilityGate::Judge(int slot, double t, double latitude, double longitude,
                                    GateDetail* detail) {
    GateDetail numbers;
    GateVerdict verdict = GateVerdict::NoRecentReference;
    if (slot < 0 || slot >= FlightTable::kSlots) {
        if (detail != nullptr) *detail = numbers;
        return verdict;
    }
    Reference& ref = references_[static_cast<std::size_t>(slot)];
    const Fix now{t, latitude, longitude, true};
    if (ref.previous.set) {
        const Fix& p = ref.previous;
        const bool near =
            WithinReach(p.t, p.latitude, p.longitude, t, latitude, longitude, numbers);
        if (!near) {
            if (std::fabs(numbers.secondsSincePrevious) <= kGateMaxGapSeconds)
                verdict = GateVerdict::TooFar;
        } else {
            verdict = GateVerdict::Accepted;
            const Fix& a = ref.accepted;
            GateDetail anchor;
            if (ref.previousTooFar && a.set && std::fabs(t - a.t) <= kGateMaxGapSeconds &&
                !WithinReach(a.t, a.latitude, a.longitude, t, latitude, longitude, anchor)) {
                verdict = GateVerdict::TooFar;
                numbers = anchor;
                numbers.againstLastAccepted = true;
            }
        }
    }
    ref.previous = now;
    ref.previousTooFar = verdict == GateVerdict::TooFar;
    if (verdict == GateVerdict::Accepted) ref.accepted = now;
    if (verdict == GateVerdict::NoRecentReference) {
        numbers.distanceNm = 0.0;
        numbers.limitNm = 0.0;
    }
    if (detail != nullptr) *detail = numbers;
    return verdict;
}

void PlausibilityGate::Forget(int slot) {
    if (slot >= 0 && slot < FlightTable::kSlots) references_[static_cast<std::size_t>(slot)] = {};
}

void PlausibilityGate::Clear() {
    references_.fill({});
}

std::string GateReasonText(GateVerdict verdict, const GateDetail& detail) {
    switch (verdict) {
        case GateVerdict::Accepted:
            break;
        case GateVerdict::NoRecentReference:
            return "implausible: no position of this aircraft within 120 s";
        case GateVerdict::TooFar:
            return "implausible: " + FormatFixed(detail.distanceNm, 0, 1) +
                   (detail.againstLastAccepted ? " NM from the last accepted position "
                                               : " NM from the previous position ") +
                   FormatFixed(std::fabs(detail.secondsSincePrevious), 0, 1) + " s away (at most " +
                   FormatFixed(detail.limitNm, 0, 1) + " NM)";
    }
    return {};
}

}  // namespace drevanto
