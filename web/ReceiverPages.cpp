// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of a station with several receivers: the list of receivers and the receiver
// choice that every page gets.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "DocumentText.h"
#include "RangeDocuments.h"
#include "StatusPage.h"

namespace drevanto {

std::string BuildReceiversJson(const std::vector<ReceiverSummary>& receivers) {
    nlohmann::json list = nlohmann::json::array();
    for (const ReceiverSummary& r : receivers) {
        list.push_back({{"name", r.name},
                        {"lat", r.homeLatitude},
                        {"lon", r.homeLongitude},
                        {"feed", r.feed},
                        {"linesPerSecond", r.linesPerSecond},
                        {"farthestNm", r.farthestNm}});
    }
    return Dump(nlohmann::json{{"receivers", std::move(list)}});
}

namespace {

// The pages whose links carry the receiver along.
constexpr std::string_view kPagePaths[] = {"/range.svg", "/range", "/map", "/quality", "/compare"};

}  // namespace

std::string WithReceiverChoice(std::string_view page, const std::vector<std::string>& names,
                               std::string_view chosen) {
    std::string choice = "<label>Receiver <select name=\"receiver\">";
    for (const std::string& name : names) {
        choice += "<option";
        if (name == chosen) choice += " selected";
        choice += ">";
        AppendHtmlEscaped(choice, name);
        choice += "</option>";
    }
    choice += "</select></label> ";
    std::string out;
    out.reserve(page.size() + 512);
    std::size_t at = 0;
    while (at < page.size()) {
        const std::size_t form = page.find("<form method=\"get\"", at);
        const std::size_t link = page.find("href=\"/", at);
        const std::size_t next = std::min(form, link);
        if (next == std::string_view::npos) break;
        if (next == form) {
            // The choice goes into each of the page's forms, so that a new choice of band or
            // period stays with the receiver.
            const std::size_t end = page.find('>', form);
            if (end == std::string_view::npos) break;
            out.append(page.substr(at, end + 1 - at));
            out += choice;
            at = end + 1;
            continue;
        }
        // A link to one of the pages keeps the receiver.
        const std::size_t pathStart = link + 6;
        const std::size_t pathEnd = page.find_first_of("?\"", pathStart);
        out.append(page.substr(at, pathStart - at));
        at = pathStart;
        if (pathEnd == std::string_view::npos) continue;
        const std::string_view path = page.substr(pathStart, pathEnd - pathStart);
        bool known = false;
        for (const std::string_view p : kPagePaths) known = known || p == path;
        if (!known) continue;
        out.append(path);
        out += "?receiver=";
        AppendHtmlEscaped(out, chosen);
        if (page[pathEnd] == '?') out += "&amp;";
        at = page[pathEnd] == '?' ? pathEnd + 1 : pathEnd;
    }
    out.append(page.substr(at));
    return out;
}

}  // namespace drevanto
