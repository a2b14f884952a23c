// SPDX-License-Identifier: GPL-3.0-or-later
// quality.json: what limits the reception per band and sector over a period of days.
#include <cmath>
#include <string>

#include "DocumentText.h"
#include "RangeDocuments.h"

namespace drevanto {

namespace {

double Rounded(double value, double scale) {
    return std::round(value * scale) / scale;
}

void AppendOptional(std::string& out, const std::optional<double>& value, double scale) {
    if (value) {
        AppendJsonNumber(out, Rounded(*value, scale));
    } else {
        out += "null";
    }
}

}  // namespace

std::string BuildQualityJson(const QualityJsonInput& in) {
    std::string out;
    out.reserve(64 * 1024);
    {
        JsonObjectText doc(out);
        doc.Member("from", UtcDayText(in.fromDay));
        doc.Member("to", UtcDayText(in.toDay));
        doc.Key("full_rate");
        out += '[';
        for (int band = 0; band < kQualityBands; ++band) {
            if (band > 0) out += ',';
            AppendOptional(out, in.analysis.fullRate[static_cast<std::size_t>(band)], 1e4);
        }
        out += ']';
        doc.Key("sectors");
        out += '[';
        for (int band = 0; band < kQualityBands; ++band) {
            for (int sector = 0; sector < kQualitySectors; ++sector) {
                const std::size_t i = static_cast<std::size_t>(band * kQualitySectors + sector);
                const SectorQuality& q = in.analysis.sectors[i];
                if (i > 0) out += ',';
                JsonObjectText row(out);
                row.Member("band", band).Member("sector", sector);
                row.Key("reliable_nm");
                AppendOptional(out, q.reliableNm, 10.0);
                row.Key("farthest_nm");
                AppendOptional(out, q.farthestNm, 10.0);
                row.Member("exposure_s", Rounded(q.exposure, 10.0));
                row.Member("positions", q.positions);
                row.Key("limit");
                const std::optional<std::string_view> limit =
                    QualityLimit(q, in.theory != nullptr ? (*in.theory)[i] : std::nullopt,
                                 in.analysis.weakestDbfs);
                if (limit) {
                    AppendJsonString(out, *limit);
                } else {
                    out += "null";
                }
            }
        }
        out += ']';
        doc.Key("cells");
        out += '[';
        bool first = true;
        for (int band = 0; band < kQualityBands; ++band) {
            for (int sector = 0; sector < kQualitySectors; ++sector) {
                for (int ring = 0; ring < kQualityRings; ++ring) {
                    const std::size_t i = QualityIndex(band, sector, ring);
                    const double exposure = in.table.exposure[i];
                    const std::uint32_t positions = in.table.positions[i];
                    if (exposure <= 0.0 && positions == 0) continue;
                    if (!first) out += ',';
                    first = false;
                    JsonObjectText cell(out);
                    cell.Member("band", band).Member("sector", sector).Member("ring", ring);
                    cell.Member("exposure_s", Rounded(exposure, 10.0));
                    cell.Member("positions", positions);
                    cell.Key("signal_median_dbfs");
                    AppendOptional(out, CellSignalQuantile(in.table, i, 0.5), 10.0);
                    cell.Key("signal_p10_dbfs");
                    AppendOptional(out, CellSignalQuantile(in.table, i, 0.1), 10.0);
                }
            }
        }
        out += ']';
    }
    out += '\n';
    return out;
}

}  // namespace drevanto
