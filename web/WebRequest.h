// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Request handling of the flight status web service: the request options read from the query
// (WebQuery.h) and the two text answer forms (delimited list and mobile list). Everything here is
// plain logic without a server, so tests, tools and benchmarks can call it directly;
// FlightStatusServer only carries bytes.
//
// Threads: every function may run on any thread at the same time as the UI thread writes the
// flight table. Each listed slot is read as one consistent whole (SlotSnapshot.h);
// nothing here keeps state between calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FlightTable.h"
#include "Number.h"
#include "Platform.h"
#include "Result.h"
#include "WebQuery.h"

namespace drevanto {

// The message of a failed whole-number conversion: "'<text>' is not a valid integer value".
std::string NotAValidIntegerMessage(std::string_view text);

enum class AnswerForm { DelimitedList, MobileList, StatusPage };

// Options of one request, built afresh for each; defaults as below.
struct WebRequestOptions {
    std::string separator = ",";
    std::string noposFlag = "0";
    std::string flagsFlag = "0";
    std::string statsFlag = "0";
    std::int64_t sinceSeconds = 0;
    AnswerForm form = AnswerForm::DelimitedList;
};

// Reads the options in their fixed order ("delim", "nopos", "flags", "stats", "since",
// "mobile-s", then "table" only when "mobile-s" is empty). A non-empty value replaces a
// default. Fails with the conversion message when "since" is not a whole number.
Result<WebRequestOptions> ReadWebRequestOptions(const std::vector<std::string>& params);

// One line per listed slot: modeS, altitude, latitude, longitude, groundSpeed, track, squawk,
// verticalRate, flight, lastSeen joined by the separator, then the four flags when flagsFlag is
// exactly "1", then slot index and status when statsFlag is exactly "1"; each line ends in LF.
// Free slots are never listed; slots without latitude only when noposFlag is not "0"; with a
// non-zero sinceSeconds only slots whose lastSeen is at least that (a lastSeen that is no whole
// number is then left out). Never fails for the table's contents.
Result<std::string> BuildDelimitedList(const FlightTable& table, const WebRequestOptions& options);

// The compact list: one colon-separated line of 13 fields per occupied slot with a latitude.
std::string BuildMobileList(const FlightTable& table);

// The mobile list's three-character level field from the altitude text, and its climb field
// from the vertical rate text.
std::string MobileLevelField(std::string_view altitude);
std::string MobileClimbField(std::string_view verticalRate);

// The answer handed to the HTTP server.
// The rest of a large body after its head (`body`), written piece by piece while it is sent, so
// that the whole text (megabytes for a week's heatmap) is never held at once. Each piece is
// written again on request with the same bytes: the server measures the length first.
class AnswerPieces {
  public:
    virtual ~AnswerPieces() = default;
    virtual std::size_t Count() const = 0;
    // Appends piece `index` (0 to Count() - 1) to `out`.
    virtual void Append(std::size_t index, std::string& out) const = 0;
};

struct WebAnswer {
    int code = 200;
    std::string contentType;
    std::string body;
    bool allowAnyOrigin = false;  // sends "Access-Control-Allow-Origin: *"
    // Not empty: sent as "Content-Disposition: attachment; filename=..." (a download).
    std::string downloadName{};
    // Where set, the body goes on after `body` with these pieces.
    std::shared_ptr<const AnswerPieces> pieces{};
    friend bool operator==(const WebAnswer&, const WebAnswer&) = default;
};

// The whole body: `body` followed by the pieces.
std::string WholeBody(const WebAnswer& answer);
// Its length in bytes.
std::size_t BodyLength(const WebAnswer& answer);

inline constexpr const char* kPlainTextType = "text/plain; charset=ISO-8859-1";
inline constexpr const char* kHtmlType = "text/html";

// Receives the traffic label's new text. Called on the server's worker threads, possibly
// several at once; the window must marshal it to its UI thread and show it as plain text.
using TrafficCallback = std::function<void(const std::string&)>;

// The traffic label: local short date, a blank, local long time, LF, the first parameter as
// decoded (empty when the request has none).
std::string TrafficLabelText(const DateTime& localNow, const RegionalFormat& format,
                             const std::vector<std::string>& params);

// The request handler: reports the traffic label, reads the options and builds the chosen
// form. Path and method play no part. A conversion failure gives code 500 with the message.
WebAnswer IdHTTPServer1CommandGet(const std::vector<std::string>& params, const FlightTable& table,
                                  const Clock& clock, const RegionalFormat& format,
                                  const TrafficCallback& traffic);

// ParseQuery of the raw target, then IdHTTPServer1CommandGet.
WebAnswer HandleRequest(std::string_view rawTarget, const FlightTable& table, const Clock& clock,
                        const RegionalFormat& format, const TrafficCallback& traffic);

}  // namespace drevanto
