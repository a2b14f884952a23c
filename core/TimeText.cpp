// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeText.h"

#include <cmath>

namespace drevanto {
namespace {

constexpr std::int64_t kTicksPerSecond = Clock::kTicksPerSecond;
constexpr std::int64_t kUnixEpochTicks = Clock::kUnixEpochTicks;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kDayCountOfUnixEpoch = 25'569;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + (value / 10) % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::int64_t UnixTimeFromTicks(std::int64_t ticksSince1601) {
    const std::int64_t t = ticksSince1601 - kUnixEpochTicks;
    std::int64_t q = FloorDiv(t, kTicksPerSecond);
    const std::int64_t r = t - q * kTicksPerSecond;  // 0 .. 10^7 - 1
    if (r * 2 > kTicksPerSecond || (r * 2 == kTicksPerSecond && (q % 2 != 0))) ++q;
    return q;
}

std::int64_t Clock::UnixNow() const {
    return UnixTimeFromTicks(UtcTicksSince1601());
}

double Clock::UnixNowWithFraction() const {
    return static_cast<double>(UtcTicksSince1601() - kUnixEpochTicks) /
           static_cast<double>(kTicksPerSecond);
}

DateTime UtcDateTimeFromTicks(std::int64_t ticksSince1601) {
    const std::int64_t t = ticksSince1601 - kUnixEpochTicks;
    const std::int64_t seconds = FloorDiv(t, kTicksPerSecond);
    const std::int64_t ms = (t - seconds * kTicksPerSecond) / 10'000;
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t secOfDay = seconds - days * kSecondsPerDay;
    DateTime dt;
    CivilFromDays(days, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(secOfDay / 3600);
    dt.minute = static_cast<int>(secOfDay / 60 % 60);
    dt.second = static_cast<int>(secOfDay % 60);
    dt.millisecond = static_cast<int>(ms);
    return dt;
}

std::int64_t TicksFromUtcDateTime(const DateTime& utc) {
    const std::int64_t days =
        DaysFromCivil(utc.year, static_cast<unsigned>(utc.month), static_cast<unsigned>(utc.day));
    const std::int64_t seconds =
        days * kSecondsPerDay + utc.hour * 3600 + utc.minute * 60 + utc.second;
    return kUnixEpochTicks + seconds * kTicksPerSecond +
           static_cast<std::int64_t>(utc.millisecond) * 10'000;
}

double ToDayCount(const DateTime& dt) {
    const std::int64_t days =
        DaysFromCivil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day)) +
        kDayCountOfUnixEpoch;
    const double fraction =
        (dt.hour * 3'600'000.0 + dt.minute * 60'000.0 + dt.second * 1000.0 + dt.millisecond) /
        86'400'000.0;
    return static_cast<double>(days) + fraction;
}

DateTime FromDayCount(double dayCount) {
    const auto totalMs = static_cast<std::int64_t>(std::llround(dayCount * 86'400'000.0));
    const std::int64_t days = FloorDiv(totalMs, 86'400'000);
    const std::int64_t msOfDay = totalMs - days * 86'400'000;
    DateTime dt;
    CivilFromDays(days - kDayCountOfUnixEpoch, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(msOfDay / 3'600'000);
    dt.minute = static_cast<int>(msOfDay / 60'000 % 60);
    dt.second = static_cast<int>(msOfDay / 1000 % 60);
    dt.millisecond = static_cast<int>(msOfDay % 1000);
    return dt;
}

std::string FormatDateTime(const std::string& pattern, const DateTime& dt,
                           const RegionalFormat& format) {
    std::string out;
    bool lastWasHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        auto startsWith = [&](const char* token) {
            return pattern.compare(i, std::char_traits<char>::length(token), token) == 0;
        };
        if (startsWith("yyyy")) {
            out += std::to_string(dt.year);
            i += 4;
            lastWasHour = false;
        } else if (startsWith("yy")) {
            AppendTwoDigits(out, dt.year % 100);
            i += 2;
            lastWasHour = false;
        } else if (startsWith("mm")) {
            AppendTwoDigits(out, lastWasHour ? dt.minute : dt.month);
            i += 2;
            lastWasHour = false;
        } else if (startsWith("dd")) {
            AppendTwoDigits(out, dt.day);
            i += 2;
            lastWasHour = false;
        } else if (startsWith("hh")) {
            AppendTwoDigits(out, dt.hour);
            i += 2;
            lastWasHour = true;
        } else if (startsWith("nn")) {
            AppendTwoDigits(out, dt.minute);
            i += 2;
            lastWasHour = false;
        } else if (startsWith("ss")) {
            AppendTwoDigits(out, dt.second);
            i += 2;
            lastWasHour = false;
        } else if (pattern[i] == '/') {
            out += format.dateSeparator;
            ++i;
        } else if (pattern[i] == ':') {
            out += format.timeSeparator;
            ++i;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

std::string FormatDateAndTime(const DateTime& dt, const RegionalFormat& format) {
    std::string out = FormatDateTime(format.shortDatePattern, dt, format);
    if (dt.hour != 0 || dt.minute != 0 || dt.second != 0) {
        out += ' ';
        out += FormatDateTime(format.longTimePattern, dt, format);
    }
    return out;
}

}  // namespace drevanto
