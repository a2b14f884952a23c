// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>

#include "DocumentText.h"
#include "MapExport.h"
#include "StatusPage.h"

namespace drevanto {

using nlohmann::json;

namespace {

// One band's outline: its ring in longitude/latitude and its points with their owners.
json MapBand(const MapPageInput& input, int b) {
    json points = json::array();
    for (int d = 0; d < kDegrees; ++d) {
        const RangeEntry e = EntryOf(input.plot, b, d);
        if (!HoldsData(e) || !std::isfinite(e.distanceNm)) continue;
        json p = {{"d", d}, {"nm", e.distanceNm}, {"lat", e.latitude}, {"lon", e.longitude}};
        if (const RangeOwner* owner = OwnerOf(input.owners, input.plot, b, d)) {
            p["hex"] = owner->hex;
            p["time"] = FormatUnixTime(owner->time);
        }
        points.push_back(std::move(p));
    }
    json ring = json::array();
    for (const auto& [lat, lon] :
         BandRing(input.plot, b, input.siteLatitude, input.siteLongitude)) {
        ring.push_back(json::array({lat, lon}));
    }
    return {{"band", b},
            {"label", BandLabel(b)},
            {"colour", Colour(b)},
            {"ring", std::move(ring)},
            {"points", std::move(points)}};
}

// The page's data apart from the heatmap cells, as a script's JSON. The bands are written one
// at a time (a tree of all five takes megabytes); the text is the dump of the whole tree.
std::string MapDataText(const MapPageInput& input) {
    json rings = json::array();
    for (const RangeRing& r : input.rings) {
        json nm = json::array();
        for (double v : r.nm) nm.push_back(v);
        rings.push_back({{"altFt", r.altFt}, {"nm", std::move(nm)}});
    }
    const bool defaultTiles = input.tilesUrl.empty();
    const json data = {
        {"site", {input.siteLatitude, input.siteLongitude}},
        {"tiles", defaultTiles ? std::string(kDefaultTilesUrl) : input.tilesUrl},
        {"attribution", defaultTiles ? "&copy; <a href=\"https://www.openstreetmap.org/copyright\">"
                                       "OpenStreetMap</a> contributors"
                                     : ""},
        {"ringNm", kHeatRingNm},
        {"theoretical", std::move(rings)}};
    const std::string rest = ScriptJson(data);
    // A dump sorts the keys: "bands" goes between "attribution" and "ringNm". Quotes inside a
    // string are escaped, so the first ,"ringNm": is the key.
    const std::size_t at = rest.find(",\"ringNm\":");
    std::string out(rest, 0, at);
    out += ",\"bands\":[";
    for (int b = 0; b < kBandChoices; ++b) {
        if (b > 0) out += ',';
        out += ScriptJson(MapBand(input, b));
    }
    out += ']';
    out.append(rest, at);
    return out;
}

// The end of the cells and of the page's data, and the script that draws the map.
constexpr std::string_view kMapPageTail = R"JS(]};
(function () {
  const notice = document.getElementById('notice');
  function say(text) { notice.textContent = text; notice.style.display = 'block'; }
  // Leaflet shows tooltips and layer names as HTML: feed texts are escaped.
  function esc(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  if (typeof L === 'undefined') { say('The map library could not be loaded.'); return; }
  const site = DATA.site;
  const map = L.map('map', {preferCanvas: true, zoomSnap: 0.25}).setView(site, 7);
  // A narrow screen (a phone) gets the layer list folded into its button, so that it does not
  // cover the outline.
  const narrow = map.getSize().x < 600;
  const tiles = L.tileLayer(DATA.tiles, {maxZoom: 18, attribution: DATA.attribution});
  let tileErrors = 0, tileLoads = 0;
  tiles.on('tileerror', function () {
    tileErrors++;
    if (tileLoads === 0) say('The map tiles could not be loaded; the layers are drawn on a plain background.');
  });
  tiles.on('tileload', function () { tileLoads++; });
  tiles.addTo(map);
  const R = 3440.065;
  function dest(bearing, nm) {
    const p1 = site[0] * Math.PI / 180, l1 = site[1] * Math.PI / 180;
    const b = bearing * Math.PI / 180, d = nm / R;
    const p2 = Math.asin(Math.sin(p1) * Math.cos(d) + Math.cos(p1) * Math.sin(d) * Math.cos(b));
    const l2 = l1 + Math.atan2(Math.sin(b) * Math.sin(d) * Math.cos(p1),
                               Math.cos(d) - Math.sin(p1) * Math.sin(p2));
    return [p2 * 180 / Math.PI, l2 * 180 / Math.PI];
  }
  // The heatmap: every band's counts summed per degree and ring, coloured on a log scale.
  const sums = new Map();
  for (const c of DATA.cells) {
    const key = c[1] * 100000 + c[2];
    sums.set(key, (sums.get(key) || 0) + c[3]);
  }
  let top = 1;
  for (const v of sums.values()) top = Math.max(top, v);
  function heatColour(count) {
    const t = top > 1 ? Math.log(count) / Math.log(top) : 1;
    const stops = [[0, [49, 54, 149]], [0.35, [69, 160, 200]], [0.6, [255, 230, 80]],
                   [0.8, [250, 130, 40]], [1, [200, 20, 30]]];
    for (let i = 1; i < stops.length; i++) {
      if (t <= stops[i][0]) {
        const a = stops[i - 1], b = stops[i], f = (t - a[0]) / (b[0] - a[0]);
        const rgb = a[1].map(function (v, k) { return Math.round(v + (b[1][k] - v) * f); });
        return 'rgb(' + rgb.join(',') + ')';
      }
    }
    return 'rgb(200,20,30)';
  }
  const heat = L.layerGroup();
  const overlays = {};
  for (const [key, count] of sums) {
    const degree = Math.floor(key / 100000), ring = key % 100000;
    const inner = ring * DATA.ringNm, outer = inner + DATA.ringNm;
    const corners = [dest(degree - 0.5, inner), dest(degree - 0.5, outer),
                     dest(degree + 0.5, outer), dest(degree + 0.5, inner)];
    L.polygon(corners, {stroke: false, fillColor: heatColour(count), fillOpacity: 0.6})
        .bindTooltip(degree + '\u00b0, ' + inner + '-' + outer + ' NM: ' + count + ' positions')
        .addTo(heat);
  }
  // Layers are offered only when they have something to draw.
  if (sums.size > 0) {
    heat.addTo(map);
    overlays['Heatmap'] = heat;
    // The legend: the positions per cell that each colour stands for.
    const legend = L.control({position: 'topleft'});
    legend.onAdd = function () {
      const div = L.DomUtil.create('div', 'legend');
      let html = '<b>Positions per cell</b>';
      const shown = new Set();
      for (const t of [1, 0.8, 0.6, 0.35, 0]) {
        const count = top > 1 ? Math.round(Math.exp(t * Math.log(top))) : 1;
        if (shown.has(count)) continue;
        shown.add(count);
        html += '<br><i style="background:' + heatColour(count) + '"></i>' + count;
      }
      div.innerHTML = html;
      return div;
    };
    map.on('overlayadd', function (e) { if (e.layer === heat) legend.addTo(map); });
    map.on('overlayremove', function (e) { if (e.layer === heat) legend.remove(); });
    legend.addTo(map);
  }
  const theoretical = L.layerGroup();
  for (const r of DATA.theoretical) {
    const pts = [];
    r.nm.forEach(function (nm, d) { if (nm > 0) pts.push(dest(d, nm)); });
    if (pts.length > 1) {
      L.polygon(pts, {color: '#ffffff', weight: 1.5, dashArray: '8 6', fill: false})
          .bindTooltip('theoretical ' + r.altFt + ' ft').addTo(theoretical);
    }
  }
  if (theoretical.getLayers().length > 0) {
    overlays['Theoretical rings'] = theoretical;
    theoretical.addTo(map);
  }
  let bounds = L.latLngBounds([site, site]);
  for (const b of DATA.bands) {
    if (b.points.length === 0) continue;
    const group = L.layerGroup();
    if (b.ring.length > 0) {
      L.polygon(b.ring, {color: b.colour, weight: 2, fillOpacity: 0.08}).addTo(group);
      bounds.extend(L.latLngBounds(b.ring));
    }
    for (const p of b.points) {
      let tip = b.label + ', ' + p.d + '\u00b0: ' + p.nm.toFixed(1) + ' NM';
      if (p.hex !== undefined) tip += ', ' + (p.hex === '' ? 'no ident' : p.hex) + ', ' + p.time;
      tip = esc(tip);
      L.circleMarker([p.lat, p.lon], {radius: 3, color: b.colour, weight: 1, fillOpacity: 0.9})
          .bindTooltip(tip).addTo(group);
    }
    overlays['<i style="background:' + b.colour + '"></i>' + esc(b.label)] = group;
    if (b.band === 4) group.addTo(map);
  }
  L.circleMarker(site, {radius: 6, color: '#000', fillColor: '#fff', fillOpacity: 1})
      .bindTooltip('Site').addTo(map);
  L.control.layers(null, overlays, {collapsed: narrow}).addTo(map);
  // The outline fills the screen with a margin; when the window's size changes (a phone
  // turned, a browser that lays the page out before its final size) it is fitted again, unless
  // the operator has moved or zoomed the map meanwhile.
  const mapDiv = document.getElementById('map');
  let fittedZoom = null, dragged = false;
  function fitOutline() {
    if (!bounds.isValid() || bounds.getNorthEast().equals(bounds.getSouthWest())) return;
    map.fitBounds(bounds, {padding: narrow ? [12, 12] : [30, 30], animate: false});
    fittedZoom = map.getZoom();
    // Whether the whole outline is on screen, for a look at the page and its tests.
    mapDiv.dataset.outline = map.getBounds().contains(bounds) ? 'whole' : 'cut';
  }
  map.on('dragstart', function () { dragged = true; });
  map.on('resize', function () { if (!dragged && map.getZoom() === fittedZoom) fitOutline(); });
  fitOutline();
  window.drevantoMapReady = true;
})();
</script></body></html>
)JS";

}  // namespace

std::string MapPageHead(const MapPageInput& input) {
    std::string out;
    out.reserve(64 * 1024);
    out +=
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Drevanto coverage map</title>"
        "<link rel=\"stylesheet\" href=\"/leaflet/leaflet.css\">"
        "<style>html,body{height:100%;margin:0;font-family:sans-serif;background:#1c1c1c;"
        "color:#e0e0e0}#bar{padding:6px 10px}#bar a{color:#9fd0ff}"
        "#bar label,#bar select{margin-right:10px}"
        "#map{position:absolute;top:40px;bottom:0;left:0;right:0;background:#d8d8d8}"
        "#notice{display:none;position:absolute;z-index:1000;left:10px;bottom:24px;right:10px;"
        "padding:6px 10px;background:#fff3c0;color:#000;border:1px solid #b09000}"
        ".legend{background:rgba(255,255,255,.85);color:#000;padding:4px 8px;font-size:12px}"
        ".legend i{display:inline-block;width:12px;height:12px;margin-right:4px}"
        "</style></head><body><div id=\"bar\"><form method=\"get\" action=\"/map\">"
        "<label>Window <select name=\"window\" onchange=\"this.form.submit()\">";
    AppendWindowOptions(out, input.window, input.windowsAvailable);
    out +=
        "</select></label><noscript><button type=\"submit\">Show</button></noscript>"
        "<a href=\"/range?window=";
    AppendHtmlEscaped(out, input.window);
    out +=
        "\">Range plot</a></form></div><div id=\"map\"></div>"
        "<div id=\"notice\" role=\"status\"></div>"
        "<script src=\"/leaflet/leaflet.js\"></script><script>\nconst DATA = ";
    std::string dataText = MapDataText(input);
    dataText.pop_back();  // the closing brace: the cells follow
    out += dataText;
    out += ",\"cells\":[";
    return out;
}

// The cells go straight into the page as [band, degree, ring, count]: a week of busy traffic
// holds some 100,000.
void AppendMapCell(std::string& out, const HeatCell& c, bool first) {
    if (!first) out += ',';
    out += '[';
    AppendJsonIntegers(out, c.band, c.degree, c.ring, c.count);
    out += ']';
}

std::string_view MapPageTail() {
    return kMapPageTail;
}

// Every other receiver's outline, one line style each in the bands' colours, and the union of
// the receivers at one site, from RECEIVERS (a script of the page's head).
constexpr std::string_view kReceiverOutlinesScript = R"JS(  for (const r of RECEIVERS.outlines) {
    for (const b of r.bands) {
      if (b.ring.length === 0) continue;
      const group = L.layerGroup();
      L.polygon(b.ring, {color: b.colour, weight: r.union ? 3 : 2, dashArray: r.dash, fill: false})
          .bindTooltip(esc(r.name + ', ' + b.label)).addTo(group);
      bounds.extend(L.latLngBounds(b.ring));
      overlays['<i style="background:' + b.colour + '"></i>' + esc(r.name + ': ' + b.label)] = group;
      if (b.band === 4) group.addTo(map);
    }
  }
)JS";

std::string_view MapPageTailWithReceivers() {
    static const std::string tail = [] {
        std::string text(kMapPageTail);
        const std::size_t at = text.find("  L.control.layers(null, overlays");
        text.insert(at, kReceiverOutlinesScript);
        return text;
    }();
    return tail;
}

std::string ReceiverOutlinesHead(const std::vector<ReceiverOutline>& receivers,
                                 std::string_view chosen) {
    static constexpr const char* kDashes[] = {"10 6", "4 4", "14 4 2 4", "2 6", "20 8"};
    json outlines = json::array();
    const auto bands = [](const RangePlot& plot, double lat, double lon) {
        json list = json::array();
        for (int b = 0; b < kBandChoices; ++b) {
            json ring = json::array();
            for (const auto& [la, lo] : BandRing(plot, b, lat, lon)) {
                ring.push_back(json::array({la, lo}));
            }
            list.push_back({{"band", b},
                            {"label", BandLabel(b)},
                            {"colour", Colour(b)},
                            {"ring", std::move(ring)}});
        }
        return list;
    };
    std::size_t style = 0;
    for (const ReceiverOutline& r : receivers) {
        if (r.name == chosen) continue;
        outlines.push_back({{"name", r.name},
                            {"dash", kDashes[style++ % std::size(kDashes)]},
                            {"union", false},
                            {"bands", bands(r.plot, r.siteLatitude, r.siteLongitude)}});
    }
    // Receivers at one site (homes within a hundredth of a degree): the farthest of them per
    // band and degree.
    std::vector<bool> grouped(receivers.size(), false);
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        if (grouped[i]) continue;
        RangePlot joined = receivers[i].plot;
        std::string names = receivers[i].name;
        int members = 1;
        for (std::size_t j = i + 1; j < receivers.size(); ++j) {
            if (std::fabs(receivers[j].siteLatitude - receivers[i].siteLatitude) >= 0.01 ||
                std::fabs(receivers[j].siteLongitude - receivers[i].siteLongitude) >= 0.01) {
                continue;
            }
            grouped[j] = true;
            ++members;
            names += " + " + receivers[j].name;
            for (int b = 0; b < kBands; ++b) {
                for (int d = 0; d < kDegrees; ++d) {
                    RangeEntry& e =
                        joined[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)];
                    const RangeEntry& o =
                        receivers[j].plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)];
                    if (o.distanceNm > e.distanceNm) e = o;
                }
            }
        }
        if (members < 2) continue;
        outlines.push_back(
            {{"name", "union of " + names},
             {"dash", ""},
             {"union", true},
             {"bands", bands(joined, receivers[i].siteLatitude, receivers[i].siteLongitude)}});
    }
    return "<script>\nconst RECEIVERS = " + ScriptJson(json{{"outlines", std::move(outlines)}}) +
           ";\n</script>";
}

std::string BuildMapPage(const MapPageInput& input) {
    std::string out = MapPageHead(input);
    out.reserve(out.size() + input.cells.size() * 24 + kMapPageTail.size());
    bool first = true;
    for (const HeatCell& c : input.cells) {
        AppendMapCell(out, c, first);
        first = false;
    }
    out += kMapPageTail;
    return out;
}

}  // namespace drevanto
