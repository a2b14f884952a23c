// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebRoutes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "RangeAnswers.h"
#include "SafeFile.h"
#include "SlotSnapshot.h"
#include "TimeText.h"

namespace drevanto {
namespace {

struct LeafletFile {
    std::string_view name;
    const char* type;
};
constexpr std::array<LeafletFile, 7> kLeafletFiles = {{
    {"leaflet.js", "text/javascript; charset=utf-8"},
    {"leaflet.css", "text/css; charset=utf-8"},
    {"images/layers.png", "image/png"},
    {"images/layers-2x.png", "image/png"},
    {"images/marker-icon.png", "image/png"},
    {"images/marker-icon-2x.png", "image/png"},
    {"images/marker-shadow.png", "image/png"},
}};
constexpr std::string_view kLeafletPrefix = "/leaflet/";

WebAnswer LeafletAnswer(std::string_view rawTarget) {
    const std::string_view path = rawTarget.substr(0, rawTarget.find('?'));
    const std::string_view name = path.substr(kLeafletPrefix.size());
    const auto bytes = ReadFileBytes(std::string(kLeafletFolder) + std::string(name));
    if (!bytes) {
        return WebAnswer{404, "text/plain; charset=utf-8",
                         "The map library is not installed (package libjs-leaflet).\n"};
    }
    return WebAnswer{200, LeafletFileType(name), *bytes};
}

WebAnswer BadRequest(const std::string& message) {
    return WebAnswer{400, "text/plain; charset=utf-8", message + "\n"};
}

// "a, b or c".
std::string ChoiceList(const std::vector<std::string>& choices) {
    std::string out;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
        out += choices[i];
    }
    return out;
}

}  // namespace

WebRoute RouteOf(std::string_view rawTarget) {
    const std::string_view path = rawTarget.substr(0, rawTarget.find('?'));
    for (const RangeRoute& r : RangeRoutes()) {
        if (r.path == path) return r.route;
    }
    if (path.starts_with(kLeafletPrefix) &&
        LeafletFileType(path.substr(kLeafletPrefix.size())) != nullptr) {
        return WebRoute::Leaflet;
    }
    // The documents' folder names only documents: anything else there is no flight list.
    if (path.starts_with("/data/")) return WebRoute::DataNotFound;
    return WebRoute::FlightStatus;
}

const char* LeafletFileType(std::string_view name) {
    for (const LeafletFile& f : kLeafletFiles) {
        if (f.name == name) return f.type;
    }
    return nullptr;
}

RangeQuery ReadRangeQuery(const std::vector<std::string>& params, std::string_view defaultWindow) {
    RangeQuery query;
    query.window = std::string(defaultWindow);
    const auto bad = [&](std::string_view name, const std::string& value, std::string_view want) {
        if (query.error.empty()) {
            query.error = "Bad value \"" + value + "\" for " + std::string(name) + ": " +
                          std::string(want) + ".";
        }
    };
    if (const std::string band = LookupOption(params, "band"); !band.empty()) {
        if (band.size() == 1 && band[0] >= '0' && band[0] <= '3') {
            query.band = band[0] - '0';
        } else if (band == "all") {
            query.band = kAllBand;
        } else {
            bad("band", band, "use 0, 1, 2, 3 or all");
        }
    }
    if (const std::string range = LookupOption(params, "range"); !range.empty()) {
        bool known = range == "auto";
        std::vector<std::string> steps = {"auto"};
        for (const int nm : kRangeStepsNm) {
            steps.push_back(std::to_string(nm));
            if (range == steps.back()) {
                query.rangeNm = nm;
                known = true;
            }
        }
        if (!known) bad("range", range, "use " + ChoiceList(steps));
    }
    if (const std::string window = LookupOption(params, "window"); !window.empty()) {
        std::vector<std::string> names;
        for (const RangeWindowName& w : kRangeWindowNames) names.emplace_back(w.webName);
        if (RangeWindowFromWebName(window)) {
            query.window = window;
        } else {
            bad("window", window, "use " + ChoiceList(names));
        }
    }
    if (const std::string days = LookupOption(params, "days"); !days.empty()) {
        int n = 0;
        bool digits = days.size() <= 3 && days[0] != '0';
        for (char c : days) {
            if (c < '0' || c > '9') digits = false;
            n = n * 10 + (c - '0');
        }
        if (digits && n >= 1 && n <= kHistoryDays) {
            query.days = n;
        } else {
            bad("days", days, "use a whole number from 1 to 400");
        }
    }
    return query;
}

WebAnswer HandleWebRequest(std::string_view rawTarget, const WebSources& sources,
                           const Clock& clock, const RegionalFormat& format,
                           const TrafficCallback& traffic, std::uint64_t requestsServed,
                           BodyForm form) {
    WebRoute route = RouteOf(rawTarget);
    // One receiver's station has no list of receivers.
    if (route == WebRoute::ReceiverList && sources.receivers == nullptr) {
        route = WebRoute::DataNotFound;
    }
    if (route == WebRoute::FlightStatus) {
        return HandleRequest(rawTarget, sources.table, clock, format, traffic);
    }
    const std::vector<std::string> params = ParseQuery(rawTarget);
    if (traffic) traffic(TrafficLabelText(clock.LocalNow(), format, params));
    if (route == WebRoute::Leaflet) return LeafletAnswer(rawTarget);
    if (route == WebRoute::DataNotFound)
        return WebAnswer{404, "text/plain; charset=utf-8", "Not found\n"};
    const RangeRoute& row = *RangeRouteOf(route);
    const RangeQuery query = ReadRangeQuery(params, RangeWindowWebName(row.defaultWindow));
    if (!query.error.empty() && row.readsRangeQuery) return BadRequest(query.error);
    // A station with several receivers answers for the one asked for, else for the first.
    const WebSources* chosen = &sources;
    std::string chosenName;
    if (sources.receivers != nullptr && !sources.receivers->receivers.empty()) {
        chosenName = LookupOption(params, "receiver");
        if (chosenName.empty()) chosenName = sources.receivers->receivers.front().name;
        const WebReceiver* receiver = sources.receivers->Find(chosenName);
        if (receiver == nullptr) {
            return WebAnswer{404, "text/plain; charset=utf-8", "No receiver of that name.\n"};
        }
        chosen = &receiver->sources;
    }
    const RouteRequest request{*chosen, query, params, clock, clock.UnixNow(), requestsServed};
    WebAnswer answer = row.answer(request);
    if (sources.receivers != nullptr && answer.code == 200 && answer.contentType == kHtmlUtf8Type) {
        std::vector<std::string> names;
        for (const WebReceiver& r : sources.receivers->receivers) names.push_back(r.name);
        answer.body = WithReceiverChoice(answer.body, names, chosenName);
    }
    if (form == BodyForm::Whole && answer.pieces) {
        answer.body = WholeBody(answer);
        answer.pieces.reset();
    }
    return answer;
}

}  // namespace drevanto
