// drevanto-replay: runs recorded port-30003 feeds through the same intake, handlers and range
// plot as the live program, then saves the plot file (and optionally the outline file and the
// flight list). For operators who recorded their feed with `nc host 30003 > file`.
//
// Exit codes: 0 done; 1 an input could not be read (then nothing is written) or a result could
// not be written; 2 bad arguments.

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BlacklistFile.h"
#include "FeedEngine.h"
#include "FieldReader.h"
#include "NumberFormat.h"
#include "OperatingSettings.h"
#include "OutlineExport.h"
#include "Platform.h"
#include "PlotFile.h"
#include "SafeFile.h"
#include "SystemClock.h"
#include "TimeText.h"
#include "WebRequest.h"

namespace drevanto {
namespace {

constexpr std::int64_t kTicksAt1970 = 116444736000000000;
constexpr long long kProgressThreshold = 4ll * 1024 * 1024;

// A clock fixed at one instant; local time from the machine's time zone.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(std::int64_t unixTime) : unixTime_(unixTime) {}
    std::int64_t UtcTicksSince1601() const override { return kTicksAt1970 + unixTime_ * 10000000; }
    DateTime LocalNow() const override {
        const std::time_t t = static_cast<std::time_t>(unixTime_);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    }

  private:
    std::int64_t unixTime_;
};

// The tool runs without an operator: questions are answered Yes, messages go to stderr.
class ConsolePrompter final : public Prompter {
  public:
    void ShowMessage(const std::string& caption, const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return true; }
};

class NoFileDialog final : public FileDialog {
  public:
    std::optional<std::string> PickFileToOpen(const OpenFileRequest&) override {
        return std::nullopt;
    }
};

struct Options {
    std::string home;
    bool homeGiven = false;
    std::string dataDir;
    std::string outlinesDir;
    std::string filter = "NEVER";
    bool log = false;
    bool load = false;
    std::size_t chunk = 4096;
    std::optional<std::int64_t> now;
    std::string flightsFile;
    std::vector<std::string> inputs;
};

const char* kUsage =
    "usage: drevanto-replay --home LAT,LON --data-dir DIR [--outlines-dir DIR]\n"
    "                       [--filter NEVER|180|...|450] [--log] [--load] [--chunk BYTES]\n"
    "                       [--now UNIXTIME] [--flights FILE] FEEDFILE...\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "drevanto-replay: %s\n%s", message.c_str(), kUsage);
    return 2;
}

std::optional<long long> WholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Folders are kept with a trailing separator, as the program's own folders are.
std::string AsFolder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Reads a plain or gzip-compressed file in pieces of `chunk` bytes.
class FeedReader {
  public:
    explicit FeedReader(const std::string& path) : file_(gzopen(path.c_str(), "rb")) {}
    ~FeedReader() {
        if (file_ != nullptr) gzclose(file_);
    }
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    // Bytes read into `buffer`; 0 at the end; -1 on a read or decompression error.
    long Read(std::vector<char>& buffer) {
        std::size_t filled = 0;
        // gzread may return less than asked before the end; fill the piece so that every
        // chunk but the last has the requested size.
        while (filled < buffer.size()) {
            const int n = gzread(file_, buffer.data() + filled,
                                 static_cast<unsigned>(buffer.size() - filled));
            if (n < 0) return -1;
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled == 0) {
            // At the end: a truncated compressed stream leaves Z_BUF_ERROR behind.
            int errnum = Z_OK;
            gzerror(file_, &errnum);
            if (errnum != Z_OK) return -1;
        }
        return static_cast<long>(filled);
    }
    // What went wrong, in zlib's words (or the system's for a failed read).
    std::string ErrorText() const {
        int errnum = Z_OK;
        const char* text = gzerror(file_, &errnum);
        if (errnum == Z_ERRNO) return std::strerror(errno);
        if (errnum == Z_BUF_ERROR) return "the compressed data end too early";
        if (errnum == Z_DATA_ERROR) return "damaged compressed data";
        return text != nullptr && *text != '\0' ? text : "read error";
    }

  private:
    gzFile file_;
};

// Reads every input once to the end, so that an unreadable or damaged file is found before
// anything is written.
bool CheckReadable(const std::string& path, std::string& error, long long& bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "it is a folder, not a file";
        return false;
    }
    errno = 0;
    FeedReader reader(path);
    if (!reader.IsOpen()) {
        error = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    std::vector<char> buffer(1u << 20);
    bytes = 0;
    for (;;) {
        const long n = reader.Read(buffer);
        if (n < 0) {
            error = reader.ErrorText();
            return false;
        }
        if (n == 0) return true;
        bytes += n;
    }
}

int Run(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--home") {
            if (!value(opt.home)) return UsageError("--home needs LAT,LON");
            opt.homeGiven = true;
        } else if (arg == "--data-dir") {
            if (!value(opt.dataDir)) return UsageError("--data-dir needs a folder");
        } else if (arg == "--outlines-dir") {
            if (!value(opt.outlinesDir)) return UsageError("--outlines-dir needs a folder");
        } else if (arg == "--filter") {
            if (!value(opt.filter)) return UsageError("--filter needs a choice");
        } else if (arg == "--log") {
            opt.log = true;
        } else if (arg == "--load") {
            opt.load = true;
        } else if (arg == "--chunk") {
            if (!value(v)) return UsageError("--chunk needs a byte count");
            const auto n = WholeNumber(v);
            if (!n || *n < 1 || *n > (64ll << 20)) {
                return UsageError("--chunk must be a whole number from 1 to 67108864");
            }
            opt.chunk = static_cast<std::size_t>(*n);
        } else if (arg == "--now") {
            if (!value(v)) return UsageError("--now needs a Unix time");
            const auto n = WholeNumber(v);
            if (!n || *n < 0 || *n > 253402300799ll) {
                return UsageError("--now must be a Unix time in whole seconds");
            }
            opt.now = *n;
        } else if (arg == "--flights") {
            if (!value(opt.flightsFile)) return UsageError("--flights needs a file");
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return UsageError("unknown option " + arg);
        } else {
            opt.inputs.push_back(arg);
        }
    }
    if (opt.dataDir.empty()) return UsageError("--data-dir is required");
    if (opt.inputs.empty()) return UsageError("no feed file given");

    OperatingSettings settings;
    settings.dataFolder = AsFolder(opt.dataDir);
    settings.outlinesFolder = AsFolder(opt.outlinesDir);
    settings.logIgnored = opt.log;

    // The home position as the window's START reads it, with the window's messages.
    const auto comma = opt.home.find(',');
    settings.homeLatitudeText = opt.home.substr(0, comma);
    settings.homeLongitudeText = comma == std::string::npos ? "" : opt.home.substr(comma + 1);
    const RegionalFormat regional;  // point as decimal separator
    if (!opt.homeGiven || settings.homeLatitudeText.empty() || settings.homeLongitudeText.empty()) {
        std::fprintf(stderr, "Please add a valid SBS Home Position\n");
        return 2;
    }
    settings.homeLatitude = ParseNumber(settings.homeLatitudeText, regional.decimalSeparator);
    settings.homeLongitude = ParseNumber(settings.homeLongitudeText, regional.decimalSeparator);
    if (settings.homeLatitude == -999.0) {
        std::fprintf(stderr, "Please check your SBS Home Latitude\n");
        return 2;
    }
    if (settings.homeLongitude == -999.0) {
        std::fprintf(stderr, "Please check your SBS Home Longitude\n");
        return 2;
    }
    int choice = -1;
    for (std::size_t k = 0; k < kFilterChoiceTexts.size(); ++k) {
        if (kFilterChoiceTexts[k] == opt.filter) choice = static_cast<int>(k);
    }
    if (choice < 0) return UsageError("--filter must be NEVER or 180, 190, ... 450");
    settings.filterChoice = choice;
    settings.filterRangeNm = FilterRangeFromChoice(opt.filter, regional.decimalSeparator);

    // Uncompressed sizes, for the progress lines.
    std::vector<long long> sizes;
    for (const auto& input : opt.inputs) {
        std::string error;
        long long bytes = 0;
        if (!CheckReadable(input, error, bytes)) {
            std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                         error.c_str());
            return 1;
        }
        sizes.push_back(bytes);
    }

    SystemClock systemClock;
    const std::int64_t nowUnix = opt.now ? *opt.now : CurrentUnixTime(systemClock);
    FixedClock fixedClock(nowUnix);
    const Clock& clock = opt.now ? static_cast<const Clock&>(fixedClock) : systemClock;
    NoEventPump events;
    FileWriter& writer = DefaultFileWriter();
    FeedEngine engine(settings, regional, clock, events, writer);
    // As at the program's start: every flight slot free before the feed delivers anything.
    engine.Flights().MarkAllFree();
    engine.SetCurrentTimeText(std::to_string(nowUnix));

    std::error_code ec;
    std::filesystem::create_directories(settings.dataFolder, ec);
    if (FileExists(settings.dataFolder + kBlacklistFileName)) {
        std::string blacklist;
        if (LoadBlacklist(settings.dataFolder, blacklist)) {
            engine.SetBlacklistText(std::move(blacklist));
        }
    }
    ConsolePrompter prompter;
    NoFileDialog dialog;
    if (opt.load) {
        LoadPlotFile(PlotLoadMode::Default, engine.Plot(), settings.dataFolder, prompter, dialog);
    }
    if (opt.log) {
        const std::string logPath = settings.dataFolder + "kelvadrome1.log";
        if (!FileExists(logPath)) (void)writer.AppendToFile(logPath, "");
        engine.SetIgnoredLogPath(logPath);
    }

    std::vector<char> buffer(opt.chunk);
    for (std::size_t k = 0; k < opt.inputs.size(); ++k) {
        const std::string& input = opt.inputs[k];
        FeedReader reader(input);
        // Big inputs report every tenth of their text on stderr.
        const long long size = sizes[k];
        const bool progress = size > kProgressThreshold;
        long long done = 0;
        long long nextPercent = 10;
        for (;;) {
            const long n = reader.Read(buffer);
            if (n < 0) {
                // Checked readable above; a failure now means the file changed meanwhile.
                std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                             reader.ErrorText().c_str());
                return 1;
            }
            if (n == 0) break;
            engine.Intake().IdTelnet1DataAvailable(
                std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            done += n;
            const long long percent = progress ? done * 100 / size : 0;
            if (percent >= nextPercent && percent < 100) {
                std::fprintf(stderr, "drevanto-replay: %s: %lld%%\n", input.c_str(), percent);
                nextPercent = percent / 10 * 10 + 10;
            }
        }
        if (progress) std::fprintf(stderr, "drevanto-replay: %s: 100%%\n", input.c_str());
        // A closed connection ends its last line.
        engine.Intake().EndOfInput();
    }

    bool ok = SavePlotFile(PlotNaming::Default, engine.Plot(), settings.dataFolder, clock, writer);
    if (!ok) std::fprintf(stderr, "drevanto-replay: could not write the plot file\n");
    if (!opt.outlinesDir.empty()) {
        std::filesystem::create_directories(settings.outlinesFolder, ec);
        bool suspended = false;
        const OutlineExportContext context{engine.Plot().rangePlot,
                                           settings.homeLatitude,
                                           settings.homeLongitude,
                                           settings.outlinesFolder,
                                           clock,
                                           regional,
                                           prompter,
                                           writer,
                                           suspended,
                                           {}};
        if (!Saveoutfile1Click(OutlineCaller::Plain, context)) {
            std::fprintf(stderr, "drevanto-replay: could not write the outline file\n");
            ok = false;
        }
    }
    if (!opt.flightsFile.empty()) {
        WebRequestOptions listOptions;
        listOptions.noposFlag = "1";
        listOptions.flagsFlag = "1";
        listOptions.statsFlag = "1";
        const BuiltText list = BuildDelimitedList(engine.Flights(), listOptions);
        if (!list.ok || !writer.ReplaceFile(opt.flightsFile, list.text)) {
            std::fprintf(stderr, "drevanto-replay: could not write %s\n", opt.flightsFile.c_str());
            ok = false;
        }
    }

    const auto& counters = engine.Counters();
    const auto& plot = engine.Plot();
    std::printf("total %d, ignored %d, max distance %s NM (%s)\n", counters.totalMsgCount,
                counters.ignoredMsgCount,
                std::string(TrimControls(FormatFixed(plot.maxDistance.distanceNm, 1, 1))).c_str(),
                plot.texts.modeS.empty() ? "-" : plot.texts.modeS.c_str());
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace drevanto

int main(int argc, char** argv) {
    return drevanto::Run(argc, argv);
}
