#pragma once
// Everything the main window owns for reception, as one plain object: the flight table, the
// range plot store, the message counters, the blacklist text, currentTimeText, the line
// intake with its intake-suspend flag, and the four message handlers. The window (and the
// replay tool, the benchmarks and the fuzzers) drive it; it never touches a widget.
//
// Contract (used by ui/, app/, tools/, bench/, fuzz/):
//   FeedEngine engine(settings, regionalFormat, clock, eventPump);
//   engine.Intake().IdTelnet1DataAvailable(chunk);   // a received chunk (telnet already removed)
//   engine.IntakeSuspended() = true / false;          // file operations raise and lower it
//   engine.SetCurrentTimeText("1733950000");          // the tick
//   engine.SetIgnoredLogPath(dataFolder + "kelvadrome1.log");  // START with logging on
//   engine.onMaxDistanceShown = [] { ... };           // the "Max distance" texts changed
// All of it runs on the UI thread; web workers only call Flights().CopySlot().

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "FeedIntake.h"
#include "FlightTable.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "RangePlot.h"
#include "SafeFile.h"
#include "trigo.h"

namespace drevanto {

struct MessageCounters {
    std::int32_t secondMsgCount = 0;
    std::int32_t totalMsgCount = 0;
    std::int32_t ignoredMsgCount = 0;
};

class FeedEngine final : public LineHandlers {
  public:
    FeedEngine(OperatingSettings& settings, const RegionalFormat& format, const Clock& clock,
               EventPump& events, FileWriter& writer = DefaultFileWriter());

    // The handlers, called by the intake with one whole line each.
    void HandleMsgLine(std::string_view line) override;
    void HandleAirLine(std::string_view line) override;
    void HandleIdLine(std::string_view line) override;
    void HandleStaLine(std::string_view line) override;

    FeedIntake& Intake() { return intake_; }
    bool& IntakeSuspended() { return intake_.IntakeSuspended(); }

    FlightTable& Flights() { return flights_; }
    const FlightTable& Flights() const { return flights_; }
    RangePlotStore& Plot() { return plot_; }
    const RangePlotStore& Plot() const { return plot_; }
    MessageCounters& Counters() { return counters_; }
    const MessageCounters& Counters() const { return counters_; }
    OperatingSettings& Settings() { return settings_; }

    const std::string& BlacklistText() const { return blacklistText_; }
    void SetBlacklistText(std::string text) { blacklistText_ = std::move(text); }

    const std::string& CurrentTimeText() const { return currentTimeText_; }
    void SetCurrentTimeText(std::string_view text) { currentTimeText_.assign(text); }

    // The ignored-message log, bound at START when logging is on; empty: not bound.
    void SetIgnoredLogPath(std::string path) { ignoredLogPath_ = std::move(path); }
    const std::string& IgnoredLogPath() const { return ignoredLogPath_; }

    // Called after the "Max distance" texts were set for a new farthest position.
    std::function<void()> onMaxDistanceShown;

  private:
    // FindFlight, else AllocateFlight, else the least recently seen slot; a new slot gets
    // modeS := ident and status "1". Call with the write lock held.
    int FindOrAllocate(std::string_view ident);
    void LogIgnored(const DistanceCourse& dc, std::string_view line);

    OperatingSettings& settings_;
    const RegionalFormat& format_;
    const Clock& clock_;
    EventPump& events_;
    FileWriter& writer_;
    FlightTable flights_;
    RangePlotStore plot_;
    MessageCounters counters_;
    std::string blacklistText_;
    std::string currentTimeText_;
    std::string ignoredLogPath_;
    FeedIntake intake_;
    // The home position's trigonometry, rebuilt whenever the settings' home changes.
    GreatCircleFrom fromHome_{0.0, 0.0};
};

}  // namespace drevanto
