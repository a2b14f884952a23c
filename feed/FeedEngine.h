// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reception as one plain object: the flight table, the range plot store, the message counters,
// the blacklist text, currentTimeText, the line intake with its suspensions, and the
// four message handlers. The station (and the replay tool, the benchmarks and the fuzzers)
// drive it; it never touches a widget and never lets user-interface events run: a feed line
// is handled to its end, and a window stays alive because its feed comes in bounded chunks with
// the event loop running between them.
//
//   FeedEngine engine(settings, regionalFormat, clock);
//   engine.SetNowUnix(unixSeconds);                   // before each chunk and at each tick
//   engine.Intake().ReceiveChunk(chunk);              // telnet already removed
//   FeedIntake::Suspension s(engine.Intake());        // file operations suspend the intake
//   engine.SetCurrentTimeText("1733950000");          // the tick
//   engine.SetIgnoredLogPath(dataFolder + "kelvadrome1.log");  // START with logging on
//   engine.onMaxDistanceShown = [] { ... };           // the "Max distance" texts changed
// All of it runs on one thread. Other threads read the flight table, the range plot store and
// the windows only while holding the station's lock (Lock(), also Flights().Lock()), which the
// engine owns and holds while it changes any of them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "FeedIntake.h"
#include "FieldReader.h"
#include "FlightTable.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "PlausibilityGate.h"
#include "QualityCells.h"
#include "RangePlot.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
#include "SafeFile.h"
#include "trigo.h"

namespace drevanto {

struct MessageCounters {
    std::int32_t secondMsgCount = 0;
    std::int32_t totalMsgCount = 0;
    std::int32_t ignoredMsgCount = 0;
};

// What the range has taken in: positions entered into the plot (usable, not ignored by
// "Ignore beyond", not rejected), and positions the plausibility gate kept out.
struct RangeCounters {
    std::int64_t positionsEntered = 0;
    std::int64_t rejected = 0;
};

// Which time files a position in the rolling windows: its arrival (SetNowUnix), or the line's
// own time (recordings replayed long after they were made).
enum class WindowTime { Arrival, LineTime };

// What the ignored-positions log writes for a course or distance that cannot be computed.
extern const double kLogNoFigure;

// The time of a line without a readable time of its own: its arrival (live), or the time of the
// previous line that had one (a recording; the arrival time before any line had one).
enum class LineTimeFallback { Arrival, PreviousLine };

// The distance to enter for a position `distanceNm` from home (homeLat, homeLon): the figure
// itself, unless it lies so near the entry's or the record's distance (of another position)
// that one architecture's rounding could decide which is farther (within kTieMarginNm); then
// the portable computation of both positions decides, and the distance is moved (by at most
// kTieMarginNm) to give its answer. Every architecture then keeps the same positions.
inline constexpr double kTieMarginNm = 4e-9;
double SettleDistanceTie(double homeLat, double homeLon, double distanceNm, double lat, double lon,
                         const RangeEntry& entry, const MaxDistanceRecord& record);

// A position read from a feed line, as it goes on to the range.
struct PositionRead {
    std::string_view ident;
    double time = 0.0;  // the line's time
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    LineOrigin origin;  // text, or a Beast message with its source and signal
};

class FeedEngine final : public LineHandlers {
  public:
    FeedEngine(OperatingSettings& settings, const RegionalFormat& format, const Clock& clock,
               FileWriter& writer = DefaultFileWriter());

    // The handlers, called by the intake with one whole line each.
    void HandleMsgLine(std::string_view line) override;
    void HandleAirLine(std::string_view line) override;
    void HandleIdLine(std::string_view line) override;
    void HandleStaLine(std::string_view line) override;
    void HandleDecodedMsgLine(std::string_view line, const SplitFields& fields,
                              double lineTime) override;
    // The home position, for the Beast decoder's single position reports.
    std::optional<ReceiverPosition> Receiver() const override;
    double ArrivalTime() const override { return static_cast<double>(nowUnix_); }

    // Back to the state of a newly made engine whose flight table was marked free (the same
    // settings, format, clock and writer): every slot free and empty, the plot, windows
    // and gate empty, counters at zero, no blacklist, time text or log path, the intake without
    // a carried tail and not suspended. Nothing is allocated again and, after the first reset,
    // only the slots the engine allocated since are visited, so one engine can take many short
    // independent runs cheaply (the fuzz targets do). Other writers of the table change only
    // slots the engine allocated (the tick frees them), so those are all there is to empty.
    void Reset();
    // The slots the engine allocated or wrote since it was made or last reset, each once.
    const std::vector<std::int16_t>& SlotsAllocatedSinceReset() const { return allocated_; }

    FeedIntake& Intake() { return intake_; }
    bool IntakeSuspended() const { return intake_.Suspended(); }

    // The one lock of the table, the plot store, the windows, the heatmap, the owners and the
    // days (see StationLock.h).
    const StationLock& Lock() const { return lock_; }
    FlightTable& Flights() { return flights_; }
    const FlightTable& Flights() const { return flights_; }
    RangePlotStore& Plot() { return plot_; }
    const RangePlotStore& Plot() const { return plot_; }
    MessageCounters& Counters() { return counters_; }
    const MessageCounters& Counters() const { return counters_; }
    const RangeCounters& RangeCounts() const { return rangeCounts_; }
    // Grows whenever an entry of the range plot or the max distance record changes.
    std::uint64_t PlotChangeCount() const { return plotChanges_; }

    RangeWindows& Windows() { return windows_; }
    const RangeWindows& Windows() const { return windows_; }
    // Every position entered, counted per band, degree and 5 NM ring.
    CoverageHeatmap& Heatmap() { return heatmap_; }
    const CoverageHeatmap& Heatmap() const { return heatmap_; }
    // Who set each entry of the plot, and when.
    RecordOwners& Owners() { return owners_; }
    const RecordOwners& Owners() const { return owners_; }
    // Exposure and positions per band, sector and ring, per UTC day.
    QualityCells& Quality() { return quality_; }
    const QualityCells& Quality() const { return quality_; }
    // One record per day for 400 days.
    DailyHistory& Days() { return days_; }
    const DailyHistory& Days() const { return days_; }
    // The time an entry's owner is remembered with: the station's clock (live) or the line's
    // time (a recording: its own, else the previous line's as LineTimeFallback says).
    void SetOwnerTime(WindowTime time) { ownerTime_ = time; }
    // The time the quality cells file a position by: its arrival, or the line's own time (with
    // its fractions; a recording).
    void SetQualityTime(WindowTime time) { qualityTime_ = time; }

    // The station's clock in seconds since 1970: the arrival time of what is processed next.
    void SetNowUnix(std::int64_t unixSeconds) { nowUnix_ = unixSeconds; }
    void SetWindowTime(WindowTime time) { windowTime_ = time; }
    void SetLineTimeFallback(LineTimeFallback fallback) { lineTimeFallback_ = fallback; }
    // The plausibility gate; off, every result is as without it.
    void SetRejectImplausible(bool on) { rejectImplausible_ = on; }
    bool RejectImplausible() const { return rejectImplausible_; }
    OperatingSettings& Settings() { return settings_; }

    const std::string& BlacklistText() const { return blacklistText_; }
    void SetBlacklistText(std::string text) {
        blacklistText_ = std::move(text);
        ++blacklistGeneration_;
    }

    const std::string& CurrentTimeText() const { return currentTimeText_; }
    void SetCurrentTimeText(std::string_view text) { currentTimeText_.assign(text); }

    // The ignored-message log, bound at START when logging is on; empty: not bound.
    void SetIgnoredLogPath(std::string path) { ignoredLogPath_ = std::move(path); }
    const std::string& IgnoredLogPath() const { return ignoredLogPath_; }

    // Called after the "Max distance" texts were set for a new farthest position.
    std::function<void()> onMaxDistanceShown;
    // Called with every readable position of an aircraft not on the blacklist, before the
    // range judges it.
    std::function<void(const PositionRead&)> onPositionRead;

  private:
    // A "MSG" line split into fields, whose aircraft was looked up (`index`, kSlots when not
    // in the table), with its time when the caller knows it already.
    void HandleMsgFields(std::string_view line, const SplitFields& fields, int index,
                         std::optional<double> knownLineTime);
    // FlightTable::FindFlight, noting the slot found (a message with an empty ident writes to
    // the first slot without one) for Reset.
    int FindSlot(std::string_view ident);
    void NoteSlot(int index) {
        if (!listed_[static_cast<std::size_t>(index)]) {
            listed_[static_cast<std::size_t>(index)] = true;
            allocated_.push_back(static_cast<std::int16_t>(index));
        }
    }
    // For an ident that FindFlight did not find: AllocateFlight, else the least recently seen
    // slot; the new slot gets modeS := ident and status "1" and the gate forgets the slot's
    // previous aircraft. Call with the write lock held.
    int AllocateFor(std::string_view ident);
    // What a line about an ident not in the table does.
    enum class UnknownIdent { Ignore, Allocate };
    template <typename Change>
    void ChangeSlotOf(const SplitFields& fields, UnknownIdent unknown, Change change);
    // Whether the aircraft in `slot` (whose modeS is `ident`) is on the blacklist; the answer
    // is kept per slot until the slot or the blacklist text changes.
    bool Blacklisted(int slot, std::string_view ident);
    // What is left to do for a position once the table's lock is released: the log line and
    // the "Max distance" report.
    struct PositionOutcome {
        bool log = false;
        std::optional<DistanceCourse> logged;
        GateVerdict verdict = GateVerdict::Accepted;
        GateDetail gateDetail;
        bool maxShown = false;
    };
    // The range part of a position message whose latitude, longitude and altitude were read.
    // Call with the write lock held.
    void HandlePosition(int slot, std::string_view ident, double lat, double lon, double alt,
                        double lineTime, PositionOutcome& outcome);
    // Settles a position that the distance estimate `estimate` decides on its own (beyond the
    // filter, or changing nothing but the counts); false when the exact routine must decide.
    // Call with the write lock held.
    bool EstimateSettles(const DistanceCourseEstimate& estimate, int slot, double lat, double lon,
                         double alt, GateVerdict verdict, std::int64_t windowUnix,
                         double qualityTime, PositionOutcome& outcome);
    // Enters a position with its exact distance and course into the plot and the windows.
    // Call with the write lock held.
    void EnterPosition(int slot, std::string_view ident, double lat, double lon, double alt,
                       double distanceNm, double course, std::int64_t windowUnix,
                       double qualityTime, PositionOutcome& outcome);
    // The rest of a position's work, without the lock.
    void FinishPosition(const PositionOutcome& outcome, std::string_view line);
    bool LogWanted() const { return settings_.logIgnored && !ignoredLogPath_.empty(); }
    // One line of the ignored-message log; `reason` (may be empty) goes before the message.
    void LogIgnored(const std::optional<DistanceCourse>& dc, std::string_view reason,
                    std::string_view line);
    // The line's time: its generated date and time (fields 7, 8), else its logged ones (9, 10),
    // else the fallback. Remembered for the PreviousLine fallback.
    double LineTime(const SplitFields& fields);
    bool LineTimeWanted() const {
        return rejectImplausible_ || windowTime_ == WindowTime::LineTime ||
               ownerTime_ == WindowTime::LineTime || qualityTime_ == WindowTime::LineTime ||
               static_cast<bool>(onPositionRead);
    }

    OperatingSettings& settings_;
    const RegionalFormat& format_;
    const Clock& clock_;
    FileWriter& writer_;
    StationLock lock_;
    FlightTable flights_{lock_};
    RangePlotStore plot_;
    MessageCounters counters_;
    RangeCounters rangeCounts_;
    std::uint64_t plotChanges_ = 0;
    RangeWindows windows_;
    CoverageHeatmap heatmap_;
    RecordOwners owners_;
    DailyHistory days_;
    QualityCells quality_{FlightTable::kSlots};
    WindowTime ownerTime_ = WindowTime::Arrival;
    WindowTime qualityTime_ = WindowTime::Arrival;
    double currentLineTime_ = 0.0;  // the time of the MSG line being handled
    PlausibilityGate gate_;
    std::int64_t nowUnix_ = 0;
    WindowTime windowTime_ = WindowTime::Arrival;
    LineTimeFallback lineTimeFallback_ = LineTimeFallback::Arrival;
    bool rejectImplausible_ = false;
    std::optional<double> previousLineTime_;
    std::string blacklistText_;
    // Per slot: blacklistGeneration_ * 2 + listed, or 0 when not known yet.
    std::array<std::uint32_t, FlightTable::kSlots> blacklistAnswer_{};
    std::uint32_t blacklistGeneration_ = 1;
    std::string currentTimeText_;
    std::string ignoredLogPath_;
    FeedIntake intake_;
    // The slots allocated or written since the last reset, and whether each slot is listed.
    std::vector<std::int16_t> allocated_;
    std::array<bool, FlightTable::kSlots> listed_{};
    // Whether a reset has visited every slot yet.
    bool everySlotReset_ = false;
    // The home position's trigonometry, rebuilt whenever the settings' home changes.
    GreatCircleFrom fromHome_{0.0, 0.0};
};

}  // namespace drevanto
