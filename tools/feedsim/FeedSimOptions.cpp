// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedSimOptions.h"

#include <cstdint>
#include <utility>

#include "CommandLine.h"

namespace drevanto::feedsim {
namespace {

using Refusal = std::optional<std::string>;  // why an option was refused; nothing when taken

std::string RangeText(double lo, double hi) {
    auto text = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
        return s;
    };
    return text(lo) + " to " + text(hi);
}

// Takes a decimal number within [lo, hi] into `target`, or refuses naming the option.
Refusal TakeDecimal(const char* name, const std::string& text, double lo, double hi,
                    double& target) {
    const std::optional<double> value = DecimalArgument(text, lo, hi);
    if (!value) {
        return std::string(name) + " wants a number from " + RangeText(lo, hi) + ", not '" + text +
               "'";
    }
    target = *value;
    return std::nullopt;
}

// Takes a whole number within [lo, hi] into `target`, or refuses naming the option.
template <typename Whole>
Refusal TakeWhole(const char* name, const std::string& text, std::int64_t lo, std::int64_t hi,
                  Whole& target) {
    const std::optional<std::int64_t> value = WholeNumberArgument(text, lo, hi);
    if (!value) {
        return std::string(name) + " wants a whole number from " + std::to_string(lo) + " to " +
               std::to_string(hi) + ", not '" + text + "'";
    }
    target = static_cast<Whole>(*value);
    return std::nullopt;
}

Refusal TakePort(const std::string& text, Options& o) {
    const std::optional<int> port = PortArgument(text, 0);
    if (!port) return "--port wants a whole number from 0 to 65535, not '" + text + "'";
    o.port = *port;
    return std::nullopt;
}

Refusal TakeHome(const std::string& text, Options& o) {
    const Result<HomeArgument> given = HomeArgumentOf("--home", text);
    if (!given) return given.message;
    SyntheticOptions home;
    home.homeLatitude = given.value->latitude;
    home.homeLongitude = given.value->longitude;
    o.home = home;
    return std::nullopt;
}

Refusal TakeReception(const std::string& text, Options& o) {
    o.reception = ParseReception(text);
    if (!o.reception) {
        return "--reception wants R[,FROM-TO:+D]... (NM, degrees 0 to 360), not '" + text + "'";
    }
    return std::nullopt;
}

// The options of drevanto-feedsim: what the parser takes and what --help prints, in the help's
// order. "--help" and "--version" answer at once and are the parser's own.
const OptionRow<Options> kOptions[] = {
    {"--port", "N", "listen on port N (default 30003; 0 picks a free port)", TakePort},
    {"--bind", "ADDR", "listen on the IPv4 address ADDR (default 127.0.0.1)",
     [](const std::string& v, Options& o) -> Refusal {
         o.bind = v;
         return std::nullopt;
     }},
    {"--loop", nullptr, "start the files over after their last line",
     [](const std::string&, Options& o) -> Refusal {
         o.loop = true;
         return std::nullopt;
     }},
    {"--rate", "LINES_PER_S",
     "send at most this many lines per second (default: recorded\n"
     "lines as fast as the client reads them, synthetic traffic\n"
     "in real time); for a Beast recording, frames per\n"
     "second instead of its counter's pace",
     [](const std::string& v, Options& o) { return TakeDecimal("--rate", v, 0.001, 1e9, o.rate); }},
    {"--telnet", nullptr,
     "open each connection with telnet negotiation (asks for the\n"
     "terminal type and logs the answer)",
     [](const std::string&, Options& o) -> Refusal {
         o.telnet = true;
         return std::nullopt;
     }},
    {"--synthetic", nullptr, "serve synthetic traffic instead of files",
     [](const std::string&, Options& o) -> Refusal {
         o.synthetic = true;
         return std::nullopt;
     }},
    {"--home", "LAT,LON",
     "the receiver position the synthetic traffic flies around\n"
     "(decimal degrees, latitude -90 to 90)",
     TakeHome},
    {"--aircraft", "N", "number of synthetic aircraft, 1 to 5000 (default 300)",
     [](const std::string& v, Options& o) {
         return TakeWhole("--aircraft", v, 1, 5000, o.aircraft);
     }},
    {"--start", "UNIX_TIME",
     "time of the first synthetic line in seconds since 1970\n"
     "(default: now when serving, 0 with --print)",
     [](const std::string& v, Options& o) {
         double start = 0.0;
         Refusal refusal = TakeDecimal("--start", v, 0, 1e11, start);
         if (!refusal) o.start = start;
         return refusal;
     }},
    {"--reception", "R[,FROM-TO:+D]...",
     "a synthetic receiver with known reception: each message\n"
     "arrives with probability 1/(1+exp((d-R)/4)) at d NM, one\n"
     "half at R NM, D NM more (or less) for bearings FROM to TO\n"
     "degrees (e.g. 180,0-90:+30)",
     TakeReception},
    {"--seed", "N",
     "random seed of the synthetic traffic (same random seed,\n"
     "same traffic)",
     [](const std::string& v, Options& o) {
         return TakeWhole("--seed", v, 0, 9007199254740991, o.seed);
     }},
    {"--print", "LINES", "write LINES synthetic lines to standard output and exit",
     [](const std::string& v, Options& o) {
         return TakeWhole("--print", v, 0, 1000000000000, o.print);
     }},
    {"--beast", nullptr,
     "synthetic traffic as a Beast binary stream (port 30005):\n"
     "DF17 identification, position and velocity, DF4, DF5\n"
     "and DF11 messages with a 12 MHz counter and a signal\n"
     "that falls with distance; --print counts messages",
     [](const std::string&, Options& o) -> Refusal {
         o.beast = true;
         return std::nullopt;
     }},
};

// The test and diagnostic options, printed under a heading of their own.
const OptionRow<Options> kDiagnosticOptions[] = {
    {"--drop-every", "SECONDS",
     "close each connection after SECONDS, between two lines\n"
     "(the client must connect again)",
     [](const std::string& v, Options& o) {
         return TakeDecimal("--drop-every", v, 0.01, 1e9, o.dropEvery);
     }},
    {"--count-within", "NM",
     "count the positions sent within NM nautical miles of\n"
     "--home (the great-circle distance the station uses)",
     [](const std::string& v, Options& o) {
         double nm = 0.0;
         Refusal refusal = TakeDecimal("--count-within", v, 0, 1e5, nm);
         if (!refusal) o.countWithinNm = nm;
         return refusal;
     }},
    {"--duration", "SECONDS",
     "after SECONDS close every connection between two lines,\n"
     "report the totals and exit with status 0",
     [](const std::string& v, Options& o) {
         return TakeDecimal("--duration", v, 0.01, 1e9, o.duration);
     }},
};

// The options that only go together.
Refusal CheckCombination(const Options& o) {
    if (o.synthetic) {
        if (!o.home) return "--synthetic needs --home LAT,LON";
        if (!o.files.empty()) return "give either files or --synthetic, not both";
        if (o.loop) return "--loop is for files; synthetic traffic never ends";
        return std::nullopt;
    }
    if (o.beast) return "--beast is for --synthetic";
    if (o.files.empty()) return "no feed: give recorded files or --synthetic --home LAT,LON";
    if (o.print >= 0) return "--print is for --synthetic";
    if (o.countWithinNm) return "--count-within is for --synthetic";
    if (o.reception) return "--reception is for --synthetic";
    return std::nullopt;
}

}  // namespace

const char* const kUsage =
    "usage: drevanto-feedsim [--port N] [--bind ADDR] [--loop] [--rate LINES_PER_S] [--telnet]"
    " FILE...\n"
    "       drevanto-feedsim [--port N] [--bind ADDR] [--rate LINES_PER_S] [--telnet]"
    " --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME] [--reception R[,FROM-TO:+D]...]"
    " [--seed N]\n"
    "       drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]"
    " [--reception R[,FROM-TO:+D]...] [--seed N] --print LINES\n";

// The help text is also the source of the manual page (help2man reads it), so it keeps
// help2man's layout: a "Usage:" paragraph, option lines indented by two blanks with the
// description from column 24, and plain paragraphs after them.
// The parts of the help around the option tables.
const char* const kHelpStart =
    "Usage: drevanto-feedsim [OPTION]... FILE...\n"
    "  or:  drevanto-feedsim [OPTION]... --synthetic --home LAT,LON\n"
    "  or:  drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]"
    " --print LINES\n"
    "Serve a port-30003 feed to every client that connects: recorded files (plain or\n"
    "gzip) line by line, or live synthetic traffic around a home position. A Beast\n"
    "recording (told apart by its first bytes) is served as its Mode S frames, each\n"
    "at its time by the recording's 12 MHz counter.\n"
    "\n"
    "Options:\n";

const char* const kHelpEnd =
    "\n"
    "Every client gets the whole feed from its start, on a thread of its own. Every\n"
    "line goes out ended by CR LF, whatever the file had. After the last line the\n"
    "connection stays open until the client closes it. The port in use is reported on\n"
    "standard error as \"listening on ADDR:PORT\". The same synthetic options always give\n"
    "the same traffic. When a connection ends, a line on standard error tells the lines\n"
    "and positions the client was sent (all of them reached its socket), and the totals\n"
    "over all connections.\n"
    "\n"
    "Exit status: 0 after --help, --version, --print or --duration; 1 when a file\n"
    "cannot be read or the port cannot be opened; 2 for a bad option.\n";

SyntheticOptions SyntheticOf(const Options& options, double startUnixTime) {
    SyntheticOptions synthetic = options.home.value_or(SyntheticOptions{});
    synthetic.aircraft = options.aircraft;
    synthetic.startUnixTime = startUnixTime;
    synthetic.reception = options.reception;
    synthetic.seed = options.seed;
    synthetic.beast = options.beast;
    return synthetic;
}

std::string HelpText() {
    return kHelpStart + OptionsHelp(kOptions) +
           OptionHelp("-h, --help", nullptr, "show this help and exit") +
           OptionHelp("--version", nullptr, "show the version and exit") +
           "\nTest and diagnostic options:\n" + OptionsHelp(kDiagnosticOptions) + kHelpEnd;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Command<Options> result;
    Options& o = result.options;
    CommandLine line(args);
    while (line.Next()) {
        if (!line.IsOption()) {
            o.files.push_back(line.Operand());
            continue;
        }
        const std::string& name = line.Name();
        if (name == "--help" || name == "--version") {
            if (line.HasInlineValue()) return ParsedOptions::Failed(TakesNoValueMessage(name));
            result.action = name == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return ParsedOptions::Ok(std::move(result));
        }
        Refusal refusal = FindOption(kDiagnosticOptions, name) != nullptr
                              ? TakeOption(line, kDiagnosticOptions, o)
                              : TakeOption(line, kOptions, o);
        if (refusal) return ParsedOptions::Failed(std::move(*refusal));
    }
    if (Refusal refusal = CheckCombination(o)) return ParsedOptions::Failed(std::move(*refusal));
    return ParsedOptions::Ok(std::move(result));
}

}  // namespace drevanto::feedsim
