// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web service shows about the running station beside the flight table and the range
// plot: the site, the feed, the counters and the program version.
//
// Threads: the station sets the values on its own thread; web workers read them from theirs.
// Every read returns one consistent copy of all values.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace drevanto {

// The version the program reports (receiver.json, /metrics), taken from the build.
const char* ProgramVersion();

class StationStatus {
  public:
    struct Values {
        double siteLatitude = 0.0;
        double siteLongitude = 0.0;
        bool feedConnected = false;
        std::int64_t linesReceived = 0;      // every feed line taken in, total
        std::int64_t positionsEntered = 0;   // positions that reached the range plot
        std::int64_t ignoredPositions = 0;   // positions ignored by the "Ignore beyond" range
        std::int64_t rejectedPositions = 0;  // positions the plausibility gate kept out
        bool plausibilityGateOn = false;
        std::int64_t lastPlotChangeUnix = 0;  // seconds since 1970 of the range plot's last change
        // False once received feed data has carried no usable line for a while (a port that
        // sends something else than SBS-1 text); `feedWarning` then says so.
        bool feedTextOk = true;
        std::string feedWarning;
        // Feed lines the intake dropped, by reason.
        std::uint64_t linesTooShort = 0;
        std::uint64_t linesTooLong = 0;
        std::uint64_t linesUnknownKind = 0;
        std::uint64_t linesNotText = 0;
        // Files the station could not write, counted per failed write since the start; false
        // while the latest write of any of its files failed, and then what failed and why
        // ("plot file not written: PATH: REASON", several joined by "; ").
        std::uint64_t saveFailures = 0;
        bool lastSaveOk = true;
        std::string saveFailure;
        // The Beast stream's decoding: messages by downlink format (24: 24 and above), parity
        // failures, corrected messages, multilateration and TIS-B messages, positions decoded
        // globally and locally, the signal's 10th, 50th and 90th percentiles (dBFS, NaN
        // before any signal) and the messages stronger than -3 dBFS.
        std::array<std::uint64_t, 25> messagesByFormat{};
        std::uint64_t crcFailures = 0;
        std::uint64_t corrected = 0;
        std::uint64_t mlatMessages = 0;
        std::uint64_t tisbMessages = 0;
        std::uint64_t positionsGlobal = 0;
        std::uint64_t positionsLocal = 0;
        std::array<double, 3> signalQuantiles{};
        std::uint64_t signalCount = 0;
        double signalSum = 0.0;
        std::uint64_t strongSignals = 0;
        std::string version = ProgramVersion();
        // Feed lines per second over the last ten seconds (of the station's ticks).
        double linesPerSecond = 0.0;
    };

    void SetSite(double latitude, double longitude);
    void SetFeedConnected(bool connected);
    void SetLinesReceived(std::int64_t lines);
    void SetPositionsEntered(std::int64_t positions);
    void SetIgnoredPositions(std::int64_t positions);
    void SetRejectedPositions(std::int64_t positions);
    void SetPlausibilityGateOn(bool on);
    void SetLastPlotChangeUnix(std::int64_t unixSeconds);
    void SetVersion(std::string version);
    // All values at once.
    void Set(Values values);

    Values Get() const;

  private:
    template <typename Field, typename Value>
    void Store(Field Values::*field, Value&& value) {
        const std::lock_guard lock(mutex_);
        values_.*field = std::forward<Value>(value);
    }

    mutable std::mutex mutex_;
    Values values_;
};

}  // namespace drevanto
