// SPDX-License-Identifier: GPL-3.0-or-later
#include <nlohmann/json.hpp>
#include <utility>

#include "DocumentText.h"
#include "RangeDocuments.h"

namespace drevanto {

using nlohmann::json;

const RangeOwner* OwnerOf(std::span<const RangeOwner> owners, const RangePlot& plot, int band,
                          int degree) {
    if (owners.size() != static_cast<std::size_t>(kBands * kDegrees) || degree < 0 ||
        degree >= kDegrees) {
        return nullptr;
    }
    if (band == kAllBand) band = FarthestOfBands(plot, degree).band;
    if (band < 0 || band >= kBands) return nullptr;
    const RangeOwner& owner = owners[static_cast<std::size_t>(band * kDegrees + degree)];
    return owner.known ? &owner : nullptr;
}

int AutoRangeNm(const RangePlot& plot, int band) {
    const double farthest = BandMaxNm(plot, band >= 0 && band <= kAllBand ? band : kAllBand);
    for (const int nm : kRangeStepsNm) {
        if (farthest <= nm) return nm;
    }
    return kRangeStepsNm.back();
}

std::string BuildReceiverJson(std::string_view version, double siteLatitude, double siteLongitude) {
    json doc = json::object();
    doc["version"] = version;
    doc["refresh"] = 1000;
    doc["lat"] = siteLatitude;
    doc["lon"] = siteLongitude;
    doc["outlineJson"] = true;
    return Dump(doc);
}

std::string BuildOutlineJson(const RangePlot& plot) {
    json points = json::array();
    for (int d = 0; d < kDegrees; ++d) {
        const BandEntry all = FarthestOfBands(plot, d);
        if (all.band < 0) continue;  // no data at this degree
        points.push_back(json::array({Rounded(all.entry.latitude, 4),
                                      Rounded(all.entry.longitude, 4), BandFloorFeet(all.band)}));
    }
    json doc;
    doc["actualRange"]["last24h"]["points"] = std::move(points);
    return Dump(doc);
}

namespace {

// One degree of a band: null, or {"hex", "lat", "lon", "nm", "time"}.
void AppendRangeDegree(std::string& out, const RangeJsonInput& input, int band, int degree) {
    const RangeEntry e = EntryOf(input.plot, band, degree);
    if (!HoldsData(e)) {
        out += "null";
        return;
    }
    const RangeOwner* owner = OwnerOf(input.owners, input.plot, band, degree);
    JsonObjectText entry(out);
    if (owner != nullptr) entry.Member("hex", owner->hex);
    entry.Member("lat", e.latitude).Member("lon", e.longitude).Member("nm", e.distanceNm);
    if (owner != nullptr) entry.Member("time", owner->time);
}

void AppendRangeBands(std::string& out, const RangeJsonInput& input) {
    out += '[';
    for (int b = 0; b < kBandChoices; ++b) {
        if (b > 0) out += ',';
        JsonObjectText band(out);
        band.Member("band", b).Key("degrees");
        out += '[';
        for (int d = 0; d < kDegrees; ++d) {
            if (d > 0) out += ',';
            AppendRangeDegree(out, input, b, d);
        }
        out += ']';
        band.Member("label", BandLabel(b));
    }
    out += ']';
}

}  // namespace

// Written as text, keys in the sorted order a JSON object's dump gives them: the document has
// 1,800 entries and is asked for often, so it is built without a JSON tree.
std::string BuildRangeJson(const RangeJsonInput& input) {
    std::string out;
    out.reserve(160 * 1024);
    {
        JsonObjectText doc(out);
        doc.Key("bands");
        AppendRangeBands(out, input);
        std::string hex = input.maxModeS;
        for (char& c : hex) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        doc.Key("max");
        JsonObjectText(out)
            .Member("alt", input.max.altitude)
            .Member("course", input.max.course)
            .Member("hex", hex)
            .Member("lat", input.max.latitude)
            .Member("lon", input.max.longitude)
            .Member("nm", input.max.distanceNm);
        doc.Member("rejected", input.rejected).Key("site");
        JsonObjectText(out).Member("lat", input.siteLatitude).Member("lon", input.siteLongitude);
        doc.Key("theoretical");
        out += '[';
        for (std::size_t i = 0; i < input.theoretical.size(); ++i) {
            if (i > 0) out += ',';
            const TheoreticalShareRow& row = input.theoretical[i];
            JsonObjectText(out)
                .Member("altFt", row.altFt)
                .Member("band", row.band)
                .Member("share", row.share);
        }
        out += ']';
        doc.Member("updated", input.updatedUnix).Member("window", input.window);
    }
    return out;
}

namespace {

// {"KEY":[{"nm":[...],"positions":N,"start":S},...]}, written as text in the key order a JSON
// tree's dump gives: 168 hours or up to 400 days of five numbers each.
template <typename Period>
std::string PeriodsJson(std::string_view key, std::span<const Period> periods) {
    std::string out;
    out.reserve(16 + periods.size() * 96);
    {
        JsonObjectText doc(out);
        doc.Key(key);
        out += '[';
        bool first = true;
        for (const Period& p : periods) {
            if (!first) out += ',';
            first = false;
            JsonObjectText period(out);
            period.Key("nm");
            out += '[';
            for (std::size_t i = 0; i < p.nm.size(); ++i) {
                if (i > 0) out += ',';
                AppendJsonNumber(out, p.nm[i]);
            }
            out += ']';
            period.Member("positions", p.positions).Member("start", p.startUnix);
        }
        out += ']';
    }
    return out;
}

}  // namespace

std::string BuildHistoryJson(std::span<const HistoryHour> hours) {
    return PeriodsJson("hours", hours);
}

std::string BuildDailyHistoryJson(std::span<const HistoryDay> days) {
    return PeriodsJson("days", days);
}

std::string HeatmapJsonHead(std::string_view window) {
    std::string out = "{\"window\":";
    AppendJsonString(out, window);
    out += ",\"cells\":[";
    return out;
}

void AppendHeatmapJsonCell(std::string& out, const HeatCell& c, bool first) {
    if (!first) out += ',';
    JsonObjectText(out)
        .Member("band", c.band)
        .Member("degree", c.degree)
        .Member("ring", c.ring)
        .Member("count", c.count);
}

std::string_view HeatmapJsonTail() {
    return "]}";
}

std::string BuildHeatmapJson(std::string_view window, std::span<const HeatCell> cells) {
    std::string out = HeatmapJsonHead(window);
    out.reserve(32 + cells.size() * 48);
    bool first = true;
    for (const HeatCell& c : cells) {
        AppendHeatmapJsonCell(out, c, first);
        first = false;
    }
    out += HeatmapJsonTail();
    return out;
}

}  // namespace drevanto
