// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What START checks and shows without a running station: the one start check (the window,
// drevantod and drevanto-replay all use it), the clean-up question and the statistics line.
// Plain C++, so that the replay links no Qt for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OperatingSettings.h"
#include "Result.h"

namespace drevanto {

// The START inputs as the operator typed them.
struct StartInputs {
    std::string homeLatitudeText;
    std::string homeLongitudeText;
    std::string filterChoiceText;  // a text of kFilterChoiceTexts ("NEVER", "180", ...)
    std::string portText;
};

// The values START runs with.
struct StartValues {
    std::optional<double> homeLatitude;  // nothing for a text that is no number
    std::optional<double> homeLongitude;
    double filterRangeNm = 999.0;
    // The port box as a whole number; it may still be no TCP port (outside 1..65535), which
    // ends START without a message, like any failed connect.
    std::int32_t port = 0;
};

// The one start check: a result holding the values START runs with, or the message to show.
// The home position is checked before the port: `homeAccepted` tells that the home position
// and filter were good even when the port was not, because START prepares the ignored-message
// log between the two checks. `homeParsed` tells that both home texts were checked (one that
// is no number is missing in `homeValues`); START keeps them in the settings even when it
// refuses.
struct StartCheck : Result<StartValues> {
    bool homeParsed = false;
    bool homeAccepted = false;
    StartValues homeValues;  // home position and filter range; port not set
};

// Checks the START inputs with the operator's decimal separator. Messages, in order: "Please
// add a valid SBS Home Position" (either home text empty), "Please check your SBS Home
// Latitude", "Please check your SBS Home Longitude", then the port's "'<text>' is not a valid
// integer value". Usable without a Station (drevanto-replay checks its inputs with it).
StartCheck CheckStartInputs(const StartInputs& inputs, char decimalSeparator);

// The start-up clean-up question: "<count> values exceeding <range %3.0f> NM range. Clean up?".
std::string CleanUpQuestion(int count, double filterRangeNm);

// "Msg rate: ..." short form of a count: below 1000 in decimal, then whole thousands "k",
// millions "M" and thousands of millions "G".
std::string ShortCountText(std::int32_t count);

// The statistics line: "Msg rate: <rate> msgs/sec - Total msgs: <short> - Ignored msgs: <short>".
std::string StatisticsText(std::int64_t rate, std::int32_t total, std::int32_t ignored);

}  // namespace drevanto
