// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineClock.h"

#include "FieldReader.h"
#include "PlausibilityGate.h"

namespace drevanto {
namespace {

// The shortest and longest lines the intake hands over.
constexpr std::size_t kShortestLine = 12;
constexpr std::size_t kLongestLine = 4096;

}  // namespace

std::optional<double> LineClock::Observe(std::string_view line) {
    if (line.size() < kShortestLine || line.size() > kLongestLine) return std::nullopt;
    std::size_t prefix = 0;
    if (line.substr(0, 3) == "MSG" || line.substr(0, 3) == "AIR" || line.substr(0, 3) == "STA") {
        prefix = 4;
    } else if (line.substr(0, 3) == "ID,") {
        prefix = 3;
    } else {
        return std::nullopt;
    }
    // Fields 7 to 10: the generated date and time, then the logged ones.
    FieldText fields = BeginFields(line, prefix);
    SkipFields(fields, 5);
    const std::string_view generatedDate = TakeField(fields);
    const std::string_view generatedTime = TakeField(fields);
    const std::string_view loggedDate = TakeField(fields);
    const std::string_view loggedTime = TakeField(fields);
    std::optional<double> t = LineTimeSeconds(generatedDate, generatedTime);
    if (!t) t = LineTimeSeconds(loggedDate, loggedTime);
    if (t) previous_ = t;
    const double time = previous_.value_or(startTime_);
    if (!latest_ || time > *latest_) latest_ = time;
    return time;
}

void LineCutter::Take(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\r' && text[k] != '\n') continue;
        const std::string_view piece = text.substr(start, k - start);
        if (pending_.empty() && !overlong_) {
            if (piece.size() <= kLongestLine) onLine_(piece);
        } else if (!overlong_ && pending_.size() + piece.size() <= kLongestLine) {
            pending_.append(piece);
            onLine_(pending_);
        }
        pending_.clear();
        overlong_ = false;
        start = k + 1;
    }
    const std::string_view rest = text.substr(start);
    if (overlong_ || pending_.size() + rest.size() > kLongestLine) {
        // Dropped whole, whatever follows until its end.
        pending_.clear();
        overlong_ = !rest.empty() || overlong_;
        return;
    }
    pending_.append(rest);
}

void LineCutter::End() {
    if (!pending_.empty() && !overlong_) onLine_(pending_);
    pending_.clear();
    overlong_ = false;
}

}  // namespace drevanto
