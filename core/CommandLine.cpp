// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <cmath>
#include <cstdio>

#include "Number.h"

namespace drevanto {

bool CommandLine::Next() {
    inlineValue_.reset();
    option_ = false;
    if (next_ >= args_.size()) return false;
    at_ = next_++;
    name_ = args_[at_];
    if (!optionsEnded_ && name_ == "--") {
        optionsEnded_ = true;
        return Next();
    }
    if (optionsEnded_ || name_.size() < 2 || name_[0] != '-') return true;
    option_ = true;
    if (name_ == "-h") name_ = "--help";
    if (name_.rfind("--", 0) == 0) {
        const std::size_t eq = name_.find('=');
        if (eq != std::string::npos) {
            inlineValue_ = name_.substr(eq + 1);
            name_.resize(eq);
        }
    }
    return true;
}

std::optional<std::string> CommandLine::Value() {
    if (inlineValue_) return inlineValue_;
    if (next_ >= args_.size()) return std::nullopt;
    return args_[next_++];
}

std::optional<std::int64_t> WholeNumberArgument(std::string_view text, std::int64_t least,
                                                std::int64_t most) {
    const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value = ParseWholeNumber64(text);
    if (!value || *value < least || *value > most) return std::nullopt;
    return value;
}

std::optional<double> DecimalArgument(std::string_view text, double least, double most) {
    const std::optional<double> value = ScanDecimal(text, '.');
    if (!value || !std::isfinite(*value) || !(*value >= least && *value <= most)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> PortArgument(std::string_view text, int lowest) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value = WholeNumberArgument(text, lowest, 65535);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

Result<HomeArgument> HomeArgumentOf(const std::string& option, const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        return Result<HomeArgument>::Failed(option + " must be LAT,LON, not '" + text + "'");
    }
    HomeArgument home;
    home.latitudeText = text.substr(0, comma);
    home.longitudeText = text.substr(comma + 1);
    const std::optional<double> lat = DecimalArgument(home.latitudeText, -90.0, 90.0);
    if (!lat) {
        return Result<HomeArgument>::Failed(option +
                                            ": the latitude must be a number from -90 to 90, "
                                            "not '" +
                                            home.latitudeText + "'");
    }
    const std::optional<double> lon = DecimalArgument(home.longitudeText, -180.0, 180.0);
    if (!lon) {
        return Result<HomeArgument>::Failed(option +
                                            ": the longitude must be a number from -180 to 180, "
                                            "not '" +
                                            home.longitudeText + "'");
    }
    home.latitude = *lat;
    home.longitude = *lon;
    return Result<HomeArgument>::Ok(std::move(home));
}

std::string OptionHelp(const char* name, const char* value, const char* meaning) {
    constexpr std::size_t kIndent = 24;  // the meaning starts after this many characters
    std::string head = std::string("  ") + name;
    if (value != nullptr) head += std::string(" ") + value;
    std::string text;
    std::string_view rest(meaning);
    bool first = true;
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (first && head.size() + 2 <= kIndent) {
            text += head + std::string(kIndent - head.size(), ' ');
        } else {
            if (first) text += head + "\n";
            text += std::string(kIndent, ' ');
        }
        text += std::string(line) + "\n";
        first = false;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return text;
}

std::optional<int> AnswerCommandLine(bool parsed, const std::string& problem, CommandAction action,
                                     const ProgramTexts& texts) {
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n%s", texts.name, problem.c_str(), texts.usageHint.c_str());
        return kExitBadUsage;
    }
    if (action == CommandAction::Run) return std::nullopt;
    std::fputs((action == CommandAction::ShowHelp ? texts.help : texts.version).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

std::string UnknownOptionMessage(const std::string& name) {
    return "unknown option '" + name + "'";
}

std::string NeedsValueMessage(const std::string& name, const std::string& what) {
    return name + " needs " + what;
}

std::string TakesNoValueMessage(const std::string& name) {
    return name + " takes no value";
}

bool IsReceiverName(std::string_view name) {
    if (name.empty() || name.size() > kReceiverNameMax) return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace drevanto
