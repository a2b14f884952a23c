// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of drevantod, drevanto-replay and drevanto-feedsim from arbitrary bytes.
//
// Input layout: the arguments, separated by NUL bytes (at most 64 of them); the same arguments
// go to all three parsers, and to drevantod's once more with $STATE_DIRECTORY set.
//
// Checked, for drevantod: a run has a data folder and an outlines folder ending with '/', a
// web port 0..65535, a feed port 1..65535 and a home position within -90..90 and -180..180
// whenever they were given; a refusal has a message. For the replay: a run has at least one
// feed file, a data folder and a chunk size of at least one byte; a refusal has a message. For
// the simulator: a run has a port 0..65535, 1..5000 aircraft, a home position for synthetic
// traffic and files otherwise; a refusal has a message. None of the parsers exits or throws.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FeedSimOptions.h"
#include "FuzzSupport.h"
#include "Number.h"
#include "ReplayOptions.h"
#include "ServiceOptions.h"

using namespace drevanto;

namespace {

bool Coordinate(const std::optional<std::string>& text, double limit) {
    if (!text) return false;
    const std::optional<double> value = ScanDecimal(*text, '.');
    return value && std::isfinite(*value) && std::fabs(*value) <= limit;
}

void CheckService(const OptionsResult& result, bool stateDirectory) {
    if (!result) {
        FUZZ_CHECK(!result.message.empty());
        return;
    }
    if (result.value->action != CommandAction::Run) return;
    const ServiceOptions& o = result.value->options;
    FUZZ_CHECK(!o.dataFolder.empty() && o.dataFolder.back() == '/');
    FUZZ_CHECK(!o.outlinesFolder.empty() && o.outlinesFolder.back() == '/');
    FUZZ_CHECK(o.httpPort >= 0 && o.httpPort <= 65535);
    FUZZ_CHECK(o.feedHost.has_value() == o.feedPort.has_value());
    if (o.feedPort) {
        const std::optional<std::int64_t> port = ParseWholeNumber64(*o.feedPort);
        FUZZ_CHECK(port && *port >= 1 && *port <= 65535);
    }
    FUZZ_CHECK(o.homeLatitudeText.has_value() == o.homeLongitudeText.has_value());
    if (o.homeLatitudeText) {
        FUZZ_CHECK(Coordinate(o.homeLatitudeText, 90.0));
        FUZZ_CHECK(Coordinate(o.homeLongitudeText, 180.0));
    }
    (void)stateDirectory;
}

void CheckReplay(const ReplayArguments& result) {
    if (!result) {
        FUZZ_CHECK(!result.message.empty());
        return;
    }
    if (result.value->action != CommandAction::Run) return;
    const ReplayOptions& o = result.value->options;
    FUZZ_CHECK(!o.inputs.empty());
    FUZZ_CHECK(!o.dataDir.empty());
    FUZZ_CHECK(o.chunk >= 1);
    if (o.windowHours) FUZZ_CHECK(*o.windowHours >= 1);
}

void CheckFeedSim(const feedsim::ParsedOptions& result) {
    if (!result) {
        FUZZ_CHECK(!result.message.empty());
        return;
    }
    if (result.value->action != CommandAction::Run) return;
    const feedsim::Options& o = result.value->options;
    FUZZ_CHECK(o.port >= 0 && o.port <= 65535);
    FUZZ_CHECK(o.aircraft >= 1 && o.aircraft <= 5000);
    FUZZ_CHECK(o.rate == 0.0 || (o.rate >= 0.001 && o.rate <= 1e9));
    if (o.synthetic) {
        FUZZ_CHECK(o.home.has_value() && o.files.empty() && !o.loop);
        FUZZ_CHECK(std::fabs(o.home->homeLatitude) <= 89.0);
        FUZZ_CHECK(std::fabs(o.home->homeLongitude) <= 180.0);
    } else {
        FUZZ_CHECK(!o.files.empty() && o.print < 0 && !o.countWithinNm);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 64) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    CheckService(ParseServiceOptions(args, nullptr), false);
    CheckService(ParseServiceOptions(args, "/var/lib/drevanto:/var/lib/other"), true);
    CheckReplay(ParseReplayArguments(args));
    CheckFeedSim(feedsim::ParseOptions(args));
    return 0;
}
