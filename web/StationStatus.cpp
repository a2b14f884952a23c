// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationStatus.h"

#include <utility>

namespace drevanto {

const char* ProgramVersion() {
    return DREVANTO_VERSION;
}

void StationStatus::SetSite(double latitude, double longitude) {
    const std::lock_guard lock(mutex_);
    values_.siteLatitude = latitude;
    values_.siteLongitude = longitude;
}

void StationStatus::SetFeedConnected(bool connected) {
    const std::lock_guard lock(mutex_);
    values_.feedConnected = connected;
}

void StationStatus::SetLinesReceived(std::int64_t lines) {
    const std::lock_guard lock(mutex_);
    values_.linesReceived = lines;
}

void StationStatus::SetPositionsEntered(std::int64_t positions) {
    const std::lock_guard lock(mutex_);
    values_.positionsEntered = positions;
}

void StationStatus::SetIgnoredPositions(std::int64_t positions) {
    const std::lock_guard lock(mutex_);
    values_.ignoredPositions = positions;
}

void StationStatus::SetRejectedPositions(std::int64_t positions) {
    const std::lock_guard lock(mutex_);
    values_.rejectedPositions = positions;
}

void StationStatus::SetPlausibilityGateOn(bool on) {
    const std::lock_guard lock(mutex_);
    values_.plausibilityGateOn = on;
}

void StationStatus::SetLastPlotChangeUnix(std::int64_t unixSeconds) {
    const std::lock_guard lock(mutex_);
    values_.lastPlotChangeUnix = unixSeconds;
}

void StationStatus::SetVersion(std::string version) {
    const std::lock_guard lock(mutex_);
    values_.version = std::move(version);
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
