// SPDX-License-Identifier: GPL-3.0-or-later
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <utility>
#include <vector>

#include "RangeDocuments.h"

namespace drevanto {

namespace {

std::vector<prometheus::MetricFamily> MetricFamilies(const MetricsInput& input) {
    prometheus::Registry registry;
    const auto counter = [&](const std::string& name, const std::string& help, double value) {
        prometheus::BuildCounter().Name(name).Help(help).Register(registry).Add({}).Increment(
            value);
    };
    const auto gauge = [&](const std::string& name, const std::string& help,
                           const prometheus::Labels& labels, double value) {
        auto& family = prometheus::BuildGauge().Name(name).Help(help).Register(registry);
        family.Add(labels).Set(value);
        return &family;
    };
    const StationStatus::Values& s = input.status;
    counter("drevanto_lines_received_total", "Feed lines received.",
            static_cast<double>(s.linesReceived));
    counter("drevanto_positions_entered_total", "Positions entered into the range plot.",
            static_cast<double>(s.positionsEntered));
    counter("drevanto_positions_ignored_total", "Positions ignored beyond the filter range.",
            static_cast<double>(s.ignoredPositions));
    counter("drevanto_positions_rejected_total",
            "Positions kept out of the range plot as implausible.",
            static_cast<double>(s.rejectedPositions));
    auto& farthest = prometheus::BuildGauge()
                         .Name("drevanto_range_farthest_nm")
                         .Help("Farthest distance in the range plot per altitude band.")
                         .Register(registry);
    for (int b = 0; b < kBandChoices; ++b) {
        farthest.Add({{"band", b == kAllBand ? std::string("all") : std::to_string(b)}})
            .Set(input.farthestNm[static_cast<std::size_t>(b)]);
    }
    gauge("drevanto_flights", "Aircraft listed in aircraft.json.", {}, input.flights);
    gauge("drevanto_feed_connected", "1 while the feed is connected.", {},
          s.feedConnected ? 1.0 : 0.0);
    gauge("drevanto_plausibility_gate", "1 while implausible positions are rejected.", {},
          s.plausibilityGateOn ? 1.0 : 0.0);
    counter("drevanto_save_failures_total", "Writes of the station's files that failed.",
            static_cast<double>(s.saveFailures));
    gauge("drevanto_last_save_ok",
          "0 while the latest write of any of the station's files failed (a full disk, a "
          "folder that cannot be written).",
          {}, s.lastSaveOk ? 1.0 : 0.0);
    gauge("drevanto_info", "The program version.", {{"version", s.version}}, 1.0);
    counter("drevanto_web_requests_total", "Web requests served.",
            static_cast<double>(input.webRequests));
    auto& dropped = prometheus::BuildCounter()
                        .Name("drevanto_feed_lines_dropped_total")
                        .Help("Feed lines dropped by the intake, by reason.")
                        .Register(registry);
    for (const auto& [reason, count] :
         {std::pair{"too_short", s.linesTooShort}, std::pair{"too_long", s.linesTooLong},
          std::pair{"unknown_kind", s.linesUnknownKind}, std::pair{"not_text", s.linesNotText}}) {
        dropped.Add({{"reason", reason}}).Increment(static_cast<double>(count));
    }
    auto& messages = prometheus::BuildCounter()
                         .Name("drevanto_messages_total")
                         .Help("Mode S messages of a Beast feed accepted, by downlink format.")
                         .Register(registry);
    for (std::size_t df = 0; df < s.messagesByFormat.size(); ++df) {
        if (s.messagesByFormat[df] == 0) continue;
        messages.Add({{"df", std::to_string(df)}})
            .Increment(static_cast<double>(s.messagesByFormat[df]));
    }
    counter("drevanto_crc_failures_total",
            "Mode S messages refused: wrong parity, or an address not heard recently.",
            static_cast<double>(s.crcFailures));
    counter("drevanto_messages_corrected_total", "DF17 messages with one bit corrected.",
            static_cast<double>(s.corrected));
    counter("drevanto_mlat_messages_total", "Multilateration results in a Beast feed.",
            static_cast<double>(s.mlatMessages));
    counter("drevanto_tisb_messages_total", "TIS-B messages in a Beast feed.",
            static_cast<double>(s.tisbMessages));
    auto& decoded = prometheus::BuildCounter()
                        .Name("drevanto_positions_decoded_total")
                        .Help("Positions decoded from compact position reports, by method.")
                        .Register(registry);
    decoded.Add({{"method", "global"}}).Increment(static_cast<double>(s.positionsGlobal));
    decoded.Add({{"method", "local"}}).Increment(static_cast<double>(s.positionsLocal));
    counter("drevanto_strong_signals_total",
            "Decoded messages stronger than -3 dBFS, where a receiver overloads.",
            static_cast<double>(s.strongSignals));
    gauge("drevanto_feed_text_ok",
          "0 once received feed data carried no SBS-1 text line for a while (the wrong port).", {},
          s.feedTextOk ? 1.0 : 0.0);
    auto& reliable = prometheus::BuildGauge()
                         .Name("drevanto_reliable_range_nm")
                         .Help(
                             "Median over the sectors of the reliable range per altitude band "
                             "(the last 7 days; bands without one are left out).")
                         .Register(registry);
    for (int b = 0; b < kQualityBands; ++b) {
        if (const auto& nm = input.reliableNm[static_cast<std::size_t>(b)])
            reliable.Add({{"band", std::to_string(b)}}).Set(*nm);
    }
    std::vector<prometheus::MetricFamily> families = registry.Collect();
    // The signal's percentiles, a summary of their own (the counts come from the feed).
    prometheus::MetricFamily signal;
    signal.name = "drevanto_signal_dbfs";
    signal.help = "Signal level of the decoded messages, dBFS.";
    signal.type = prometheus::MetricType::Summary;
    prometheus::ClientMetric level;
    level.summary.sample_count = s.signalCount;
    level.summary.sample_sum = s.signalSum;
    const double shares[3] = {0.1, 0.5, 0.9};
    for (std::size_t q = 0; q < 3; ++q) {
        level.summary.quantile.push_back({shares[q], s.signalQuantiles[q]});
    }
    signal.metric.push_back(std::move(level));
    families.push_back(std::move(signal));
    return families;
}

// Series of the process as a whole, not of one receiver.
bool OfTheProcess(const std::string& family) {
    return family == "drevanto_info" || family == "drevanto_web_requests_total";
}

}  // namespace

std::string BuildMetricsText(const MetricsInput& input) {
    return prometheus::TextSerializer().Serialize(MetricFamilies(input));
}

std::string BuildReceiverMetricsText(const std::vector<ReceiverMetrics>& receivers) {
    std::vector<prometheus::MetricFamily> merged;
    for (const ReceiverMetrics& receiver : receivers) {
        std::vector<prometheus::MetricFamily> families = MetricFamilies(receiver.input);
        for (std::size_t f = 0; f < families.size(); ++f) {
            prometheus::MetricFamily& family = families[f];
            const bool shared = OfTheProcess(family.name);
            if (!shared) {
                for (prometheus::ClientMetric& metric : family.metric) {
                    metric.label.insert(metric.label.begin(), {"receiver", receiver.name});
                }
            }
            if (merged.size() <= f) {
                merged.push_back(std::move(family));
            } else if (!shared) {
                // Every receiver's families come in the same order.
                for (prometheus::ClientMetric& metric : family.metric) {
                    merged[f].metric.push_back(std::move(metric));
                }
            }
        }
    }
    return prometheus::TextSerializer().Serialize(merged);
}

}  // namespace drevanto
