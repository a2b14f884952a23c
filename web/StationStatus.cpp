// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationStatus.h"

#include <utility>

#include "Version.h"

namespace drevanto {

const char* ProgramVersion() {
    return kProgramVersion;
}

void StationStatus::SetSite(double latitude, double longitude) {
    const std::lock_guard lock(mutex_);
    values_.siteLatitude = latitude;
    values_.siteLongitude = longitude;
}

void StationStatus::SetFeedConnected(bool connected) {
    Store(&Values::feedConnected, connected);
}

void StationStatus::SetLinesReceived(std::int64_t lines) {
    Store(&Values::linesReceived, lines);
}

void StationStatus::SetPositionsEntered(std::int64_t positions) {
    Store(&Values::positionsEntered, positions);
}

void StationStatus::SetIgnoredPositions(std::int64_t positions) {
    Store(&Values::ignoredPositions, positions);
}

void StationStatus::SetRejectedPositions(std::int64_t positions) {
    Store(&Values::rejectedPositions, positions);
}

void StationStatus::SetPlausibilityGateOn(bool on) {
    Store(&Values::plausibilityGateOn, on);
}

void StationStatus::SetLastPlotChangeUnix(std::int64_t unixSeconds) {
    Store(&Values::lastPlotChangeUnix, unixSeconds);
}

void StationStatus::SetVersion(std::string version) {
    Store(&Values::version, std::move(version));
}

void StationStatus::Set(Values values) {
    const std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

StationStatus::Values StationStatus::Get() const {
    const std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace drevanto
