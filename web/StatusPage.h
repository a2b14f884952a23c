// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTML flight status page: heading, UTC time line and one coloured table row per occupied
// slot. The page is one text without line breaks, built whole in memory.
//
// Every value taken from the feed is HTML-escaped before it goes into the page, so feed text
// can never inject markup. A row is red for an emergency flag of "1" or "-1" (feeds write -1
// for true).

#include <cstdint>
#include <string>
#include <string_view>

#include "FlightTable.h"
#include "Platform.h"
#include "WebRequest.h"

namespace drevanto {

// The colours of the cells being written; belongs to one page build.
struct CellColourState {
    std::string cellBackground;
    std::string cellFontColour;
};

// "d/m/yyyy hh:nn:ss": day and month without leading zeros, time parts with two digits.
std::string FormatPageTimeStamp(const DateTime& utc);

// Appends `value` with &, <, >, and " replaced by their character references.
void AppendHtmlEscaped(std::string& out, std::string_view value);

// One table cell; a value that is empty once blanks and control characters are trimmed is shown
// as "&nbsp", any other value escaped but otherwise unchanged.
void AppendCell(std::string& out, std::string_view value, const CellColourState& colours);
std::string FormatCell(std::string_view value, const CellColourState& colours);

// The font colour of a data row: red for emergency "1"/"-1", else grey for status "1", "3",
// "4", else blue without latitude, else none.
std::string_view RowFontColour(const TFlight& slot);

// The whole page. `nowUnix` is the current Unix time for the "Last seen" column, `utcNow` the
// time line's date and time. A slot whose lastSeen is no whole number shows "?" as its "Last
// seen"; the page never fails.
Result<std::string> BuildStatusPage(const FlightTable& table, std::int64_t nowUnix,
                                    const DateTime& utcNow);

}  // namespace drevanto
