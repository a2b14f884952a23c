// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedSimOptions.h"

#include <cstdint>
#include <utility>

#include "CommandLine.h"

namespace drevanto::feedsim {
namespace {

// A refusal, carried out of the parser as an exception so that each check stays one line.
struct Refusal {
    std::string message;
};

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

// A decimal number within [lo, hi], or the refusal naming the option.
double DecimalArg(const std::string& name, const std::string& text, double lo, double hi) {
    const std::optional<double> value = DecimalArgument(text, lo, hi);
    if (!value) {
        throw Refusal{name + " wants a number from " + RangeText(lo, hi) + ", not '" + text + "'"};
    }
    return *value;
}

// A whole number within [lo, hi], or the refusal naming the option.
std::int64_t WholeArg(const std::string& name, const std::string& text, std::int64_t lo,
                      std::int64_t hi) {
    const std::optional<std::int64_t> value = WholeNumberArgument(text, lo, hi);
    if (!value) {
        throw Refusal{name + " wants a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", not '" + text + "'"};
    }
    return *value;
}

// Takes the option `arg` that asks for no answer of its own (not --help or --version), its
// value through `value`; false for an unknown option.
template <typename Value>
bool TakeOption(const std::string& arg, Value&& value, Options& o) {
    if (arg == "--port") {
        const std::string text = value();
        const std::optional<int> port = PortArgument(text, 0);
        if (!port) {
            throw Refusal{arg + " wants a whole number from 0 to 65535, not '" + text + "'"};
        }
        o.port = *port;
    } else if (arg == "--bind") {
        o.bind = value();
    } else if (arg == "--loop") {
        o.loop = true;
    } else if (arg == "--rate") {
        o.rate = DecimalArg(arg, value(), 0.001, 1e9);
    } else if (arg == "--telnet") {
        o.telnet = true;
    } else if (arg == "--synthetic") {
        o.synthetic = true;
    } else if (arg == "--beast") {
        o.beast = true;
    } else if (arg == "--home") {
        const Result<HomeArgument> given = HomeArgumentOf("--home", value());
        if (!given) throw Refusal{given.message};
        SyntheticOptions home;
        home.homeLatitude = given.value->latitude;
        home.homeLongitude = given.value->longitude;
        o.home = home;
    } else if (arg == "--aircraft") {
        o.aircraft = static_cast<int>(WholeArg(arg, value(), 1, 5000));
    } else if (arg == "--start") {
        o.start = DecimalArg(arg, value(), 0, 1e11);
    } else if (arg == "--reception") {
        const std::string text = value();
        o.reception = ParseReception(text);
        if (!o.reception) {
            throw Refusal{"--reception wants R[,FROM-TO:+D]... (NM, degrees 0 to 360), not '" +
                          text + "'"};
        }
    } else if (arg == "--seed") {
        o.seed = static_cast<std::uint64_t>(WholeArg(arg, value(), 0, 9007199254740991));
    } else if (arg == "--print") {
        o.print = WholeArg(arg, value(), 0, 1000000000000);
    } else if (arg == "--drop-every") {
        o.dropEvery = DecimalArg(arg, value(), 0.01, 1e9);
    } else if (arg == "--count-within") {
        o.countWithinNm = DecimalArg(arg, value(), 0, 1e5);
    } else if (arg == "--duration") {
        o.duration = DecimalArg(arg, value(), 0.01, 1e9);
    } else {
        return false;
    }
    return true;
}

// The options that only go together.
void CheckCombination(const Options& o) {
    if (o.synthetic) {
        if (!o.home) {
            throw Refusal{"--synthetic needs --home LAT,LON"};
        }
        if (!o.files.empty()) {
            throw Refusal{"give either files or --synthetic, not both"};
        }
        if (o.loop) {
            throw Refusal{"--loop is for files; synthetic traffic never ends"};
        }
    } else {
        if (o.beast) {
            throw Refusal{"--beast is for --synthetic"};
        }
        if (o.files.empty()) {
            throw Refusal{"no feed: give recorded files or --synthetic --home LAT,LON"};
        }
        if (o.print >= 0) {
            throw Refusal{"--print is for --synthetic"};
        }
        if (o.countWithinNm) {
            throw Refusal{"--count-within is for --synthetic"};
        }
        if (o.reception) {
            throw Refusal{"--reception is for --synthetic"};
        }
    }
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
const char* const kHelp =
    "Usage: drevanto-feedsim [OPTION]... FILE...\n"
    "  or:  drevanto-feedsim [OPTION]... --synthetic --home LAT,LON\n"
    "  or:  drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]"
    " --print LINES\n"
    "Serve a port-30003 feed to every client that connects: recorded files (plain or\n"
    "gzip) line by line, or live synthetic traffic around a home position. A Beast\n"
    "recording (told apart by its first bytes) is served as its Mode S frames, each\n"
    "at its time by the recording's 12 MHz counter.\n"
    "\n"
    "Options:\n"
    "  --port N              listen on port N (default 30003; 0 picks a free port)\n"
    "  --bind ADDR           listen on the IPv4 address ADDR (default 127.0.0.1)\n"
    "  --loop                start the files over after their last line\n"
    "  --rate LINES_PER_S    send at most this many lines per second (default: recorded\n"
    "                        lines as fast as the client reads them, synthetic traffic\n"
    "                        in real time); for a Beast recording, frames per\n"
    "                        second instead of its counter's pace\n"
    "  --telnet              open each connection with telnet negotiation (asks for the\n"
    "                        terminal type and logs the answer)\n"
    "  --synthetic           serve synthetic traffic instead of files\n"
    "  --home LAT,LON        the receiver position the synthetic traffic flies around\n"
    "                        (decimal degrees, latitude -90 to 90)\n"
    "  --aircraft N          number of synthetic aircraft, 1 to 5000 (default 300)\n"
    "  --start UNIX_TIME     time of the first synthetic line in seconds since 1970\n"
    "                        (default: now when serving, 0 with --print)\n"
    "  --reception R[,FROM-TO:+D]...\n"
    "                        a synthetic receiver with known reception: each message\n"
    "                        arrives with probability 1/(1+exp((d-R)/4)) at d NM, one\n"
    "                        half at R NM, D NM more (or less) for bearings FROM to TO\n"
    "                        degrees (e.g. 180,0-90:+30)\n"
    "  --seed N              random seed of the synthetic traffic (same random seed,\n"
    "                        same traffic)\n"
    "  --print LINES         write LINES synthetic lines to standard output and exit\n"
    "  --beast               synthetic traffic as a Beast binary stream (port 30005):\n"
    "                        DF17 identification, position and velocity, DF4, DF5\n"
    "                        and DF11 messages with a 12 MHz counter and a signal\n"
    "                        that falls with distance; --print counts messages\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Test and diagnostic options:\n"
    "  --drop-every SECONDS  close each connection after SECONDS, between two lines\n"
    "                        (the client must connect again)\n"
    "  --count-within NM     count the positions sent within NM nautical miles of\n"
    "                        --home (the great-circle distance the station uses)\n"
    "  --duration SECONDS    after SECONDS close every connection between two lines,\n"
    "                        report the totals and exit with status 0\n"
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

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Command<Options> result;
    Options& o = result.options;
    try {
        CommandLine line(args);
        while (line.Next()) {
            if (!line.IsOption()) {
                o.files.push_back(line.Operand());
                continue;
            }
            const std::string& arg = line.Name();
            auto value = [&]() -> std::string {
                std::optional<std::string> text = line.Value();
                if (!text) throw Refusal{NeedsValueMessage(arg, "a value")};
                return std::move(*text);
            };
            const bool flag = arg == "--loop" || arg == "--telnet" || arg == "--synthetic" ||
                              arg == "--help" || arg == "--version";
            if (flag && line.HasInlineValue()) throw Refusal{TakesNoValueMessage(arg)};
            if (arg == "--help" || arg == "--version") {
                result.action =
                    arg == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
                return ParsedOptions::Ok(std::move(result));
            }
            if (!TakeOption(arg, value, o)) throw Refusal{UnknownOptionMessage(arg)};
        }
        CheckCombination(o);
    } catch (const Refusal& refusal) {
        return ParsedOptions::Failed(refusal.message);
    }
    return ParsedOptions::Ok(std::move(result));
}

}  // namespace drevanto::feedsim
