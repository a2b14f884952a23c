// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of a station with several receivers: the list of receivers and the receiver
// choice that every page gets.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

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

struct OnlyOne {
    int band;
    int sector;
    const std::string* heardBy;
};

std::vector<OnlyOne> OnlyOneHeard(const QualityComparison& comparison,
                                  const ReceiverComparison& receivers) {
    std::vector<OnlyOne> only;
    for (int band = 0; band < kQualityBands; ++band) {
        for (int sector = 0; sector < kQualitySectors; ++sector) {
            const SectorComparison& c =
                comparison[static_cast<std::size_t>(band) * kQualitySectors +
                           static_cast<std::size_t>(sector)];
            const bool a = c.aFarthestNm.has_value() && *c.aFarthestNm > 0;
            const bool b = c.bFarthestNm.has_value() && *c.bFarthestNm > 0;
            if (a != b) only.push_back({band, sector, a ? &receivers.a : &receivers.b});
        }
    }
    return only;
}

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

std::string WithReceiverComparisonJson(const std::string& document,
                                       const QualityComparison& comparison,
                                       const ReceiverComparison& receivers) {
    nlohmann::json doc = nlohmann::json::parse(document);
    doc["receivers"] = {{"a", receivers.a}, {"b", receivers.b}, {"sameSite", receivers.sameSite}};
    if (receivers.sameSite) {
        nlohmann::json only = nlohmann::json::array();
        for (const OnlyOne& o : OnlyOneHeard(comparison, receivers)) {
            only.push_back({{"band", o.band}, {"sector", o.sector}, {"heardBy", *o.heardBy}});
        }
        doc["onlyOneHeard"] = std::move(only);
    }
    return Dump(doc);
}

std::string WithReceiverComparison(const std::string& page, const QualityComparison& comparison,
                                   const ReceiverComparison& receivers) {
    std::string section = "<h2>Receivers</h2><p>a: ";
    AppendHtmlEscaped(section, receivers.a);
    section += ", b: ";
    AppendHtmlEscaped(section, receivers.b);
    section += receivers.sameSite ? " (one site)</p>" : " (two sites)</p>";
    if (receivers.sameSite) {
        const std::vector<OnlyOne> only = OnlyOneHeard(comparison, receivers);
        if (only.empty()) {
            section += "<p>No sector where only one of them heard aircraft.</p>";
        } else {
            section += "<table><tr><th>Band</th><th>Sector</th><th>Heard only by</th></tr>";
            for (const OnlyOne& o : only) {
                section += "<tr><td>" + std::to_string(o.band) + "</td><td>" +
                           std::to_string(o.sector * 10) + "-" +
                           std::to_string(o.sector * 10 + 10) + "&deg;</td><td>";
                AppendHtmlEscaped(section, *o.heardBy);
                section += "</td></tr>";
            }
            section += "</table>";
        }
    }
    std::string out = page;
    // The form's periods carry their receivers, so that a new choice of days still compares
    // the two receivers.
    for (const auto& [input, name] :
         {std::pair{std::string_view("<input name=\"a\" size=\"22\" value=\""), &receivers.a},
          std::pair{std::string_view("<input name=\"b\" size=\"22\" value=\""), &receivers.b}}) {
        const std::size_t at = out.find(input);
        if (at == std::string::npos) continue;
        std::string prefix;
        AppendHtmlEscaped(prefix, *name);
        prefix += ':';
        out.insert(at + input.size(), prefix);
    }
    const std::size_t end = out.rfind("</body>");
    out.insert(end == std::string::npos ? out.size() : end, section);
    return out;
}

}  // namespace drevanto
