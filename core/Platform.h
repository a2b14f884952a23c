// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the logic needs from the outside world, passed in so that tests can replace it:
// the clock, the regional formats, the question and message boxes, the open-file dialog and
// "let pending events run". Nothing in the logic reads a global clock or locale directly.

#include <cstdint>
#include <optional>
#include <string>

namespace drevanto {

// A calendar date and time of day, without time zone (local or UTC as the caller says).
struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Clock {
  public:
    // The scale of UtcTicksSince1601: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // The Unix epoch, 1970-01-01 00:00:00 UTC, on that scale.
    static constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
    // The ticks of a Unix time in whole seconds.
    static constexpr std::int64_t TicksOfUnixTime(std::int64_t unixSeconds) {
        return kUnixEpochTicks + unixSeconds * kTicksPerSecond;
    }

    virtual ~Clock() = default;
    // The system clock's UTC time in 100-nanosecond units since 1601-01-01 00:00:00.
    virtual std::int64_t UtcTicksSince1601() const = 0;
    // The local date and time.
    virtual DateTime LocalNow() const = 0;
    // The current Unix time to the nearest whole second (an exact half to the even number).
    std::int64_t UnixNow() const;
    // The current Unix time with its fraction of a second.
    double UnixNowWithFraction() const;
};

// The operator's regional number, date and time formats. Patterns use the tokens yyyy, yy,
// mm (month; minutes when it follows hh), dd, hh, nn (minutes), ss; "/" and ":" stand for
// dateSeparator and timeSeparator; any other character is copied.
struct RegionalFormat {
    char decimalSeparator = '.';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDatePattern = "dd/mm/yyyy";
    std::string longTimePattern = "hh:nn:ss";
};

enum class MessageIcon { Error, Question, Exclamation, Information };

// Message boxes. In the program these are real dialogs; tests script the answers.
class Prompter {
  public:
    virtual ~Prompter() = default;
    // A box with one OK button.
    virtual void ShowMessage(const std::string& caption, const std::string& text,
                             MessageIcon icon) = 0;
    // A box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text,
                          MessageIcon icon) = 0;
};

struct OpenFileRequest {
    std::string initialFolder;
    std::string filter;  // "Description|*.ext"
    std::string defaultExtension;
    bool hideReadOnly = true;
    bool mustExist = true;
};

struct SaveFileRequest {
    std::string caption;
    std::string initialFolder;
    std::string suggestedName;
    std::string filter;  // "Description|*.ext"
    std::string defaultExtension;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // The full path of the picked file, or nothing when the operator cancelled.
    virtual std::optional<std::string> PickFileToOpen(const OpenFileRequest& request) = 0;
    // The full path to save to, or nothing when the operator cancelled (or where no dialog
    // can be shown).
    virtual std::optional<std::string> PickFileToSave(const SaveFileRequest&) {
        return std::nullopt;
    }
};

// "Let pending user-interface events run, once."
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void ProcessPendingEvents() = 0;
};

// Does nothing; for tools and tests without an event loop.
class NoEventPump final : public EventPump {
  public:
    void ProcessPendingEvents() override {}
};

}  // namespace drevanto
