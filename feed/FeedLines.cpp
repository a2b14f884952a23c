// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedLines.h"

#include "FieldReader.h"
#include "PlausibilityGate.h"

namespace drevanto {

std::optional<double> OwnLineTime(std::string_view generatedDate, std::string_view generatedTime,
                                  std::string_view loggedDate, std::string_view loggedTime) {
    const std::optional<double> generated = LineTimeSeconds(generatedDate, generatedTime);
    // The logged date and time are read only when the generated pair gives no time, for example
    // when both generated fields are empty.
    return generated ? generated : LineTimeSeconds(loggedDate, loggedTime);
}

std::optional<double> LineClock::Observe(std::string_view line) {
    // A line outside 12 to 4096 characters, or of no known kind, is dropped: it gets no time and
    // leaves the previous and latest times as they were.
    if (line.size() < kShortestFeedLine || line.size() > kLongestFeedLine) return std::nullopt;
    const LineKind kind = KindOf(line);
    if (kind == LineKind::Other) return std::nullopt;
    // Fields 7 to 10: the generated date and time, then the logged ones.
    FieldText fields = BeginFields(line, FieldsStart(kind));
    SkipFields(fields, 5);
    const std::string_view generatedDate = TakeField(fields);
    const std::string_view generatedTime = TakeField(fields);
    const std::string_view loggedDate = TakeField(fields);
    const std::string_view loggedTime = TakeField(fields);
    const std::optional<double> t =
        OwnLineTime(generatedDate, generatedTime, loggedDate, loggedTime);
    // A line without its own time takes the last time seen; until some line has carried a time,
    // that is the start time.
    if (t) previous_ = t;
    const double time = previous_.value_or(startTime_);
    // The latest time only grows: a line timed earlier than one before it does not lower it.
    if (!latest_ || time > *latest_) latest_ = time;
    return time;
}

}  // namespace drevanto
