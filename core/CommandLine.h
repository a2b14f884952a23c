// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the programs read their command lines (drevanto, drevantod, drevanto-replay and
// drevanto-feedsim):
//   - an option that takes a value takes it as "--name VALUE" or as "--name=VALUE"; the
//     argument after the name is its value whatever it looks like ("--home -33.9,18.4");
//   - an option that takes no value refuses "--name=VALUE";
//   - "-h" is "--help"; "--help" and "--version" answer at once, whatever else was given;
//   - "--" ends the options: every argument after it is an operand (a file name);
//   - any other argument that begins with "-" (but "-" alone) is an unknown option;
//   - a whole number is decimal digits with an optional sign, nothing else (no blanks, no
//     hexadecimal "0x7530", no exponent); a decimal number has a point as its decimal mark.
// A refusal is a failed Result whose message names the option.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Result.h"

namespace drevanto {

enum class CommandAction { Run, ShowHelp, ShowVersion };

// What a command line asks for: a run with its options, the help or the version.
template <typename Options>
struct Command {
    CommandAction action = CommandAction::Run;
    Options options;
};

class CommandLine {
  public:
    explicit CommandLine(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false after the last.
    bool Next();
    // The current argument is an option: Name() is its name ("--port", also for
    // "--port=30003"). Otherwise it is an operand, Operand().
    bool IsOption() const { return option_; }
    const std::string& Name() const { return name_; }
    const std::string& Operand() const { return name_; }
    // The current argument as written ("--port=30003", "-platform").
    const std::string& Argument() const { return args_[at_]; }
    bool Is(std::string_view name) const { return option_ && name_ == name; }

    // The current option's value: its "=VALUE", else the next argument (taken). Nothing when
    // there is none.
    std::optional<std::string> Value();
    // The current option was written "--name=VALUE".
    bool HasInlineValue() const { return inlineValue_.has_value(); }

  private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::size_t at_ = 0;  // the current argument
    bool optionsEnded_ = false;
    bool option_ = false;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

// A whole number from `least` to `most` by the rule above; nothing otherwise.
std::optional<std::int64_t> WholeNumberArgument(std::string_view text, std::int64_t least,
                                                std::int64_t most);
// A finite decimal number (point as decimal mark) from `least` to `most`; nothing otherwise.
std::optional<double> DecimalArgument(std::string_view text, double least, double most);

// A port number: decimal digits only (no sign), from `lowest` (0 lets the system pick one) to
// 65535; nothing otherwise.
std::optional<int> PortArgument(std::string_view text, int lowest);

// A home position written "LAT,LON" in decimal degrees (point as decimal mark), the latitude
// from -90 to 90 and the longitude from -180 to 180, as every program that takes `--home`
// reads it. The texts are kept as written (the station reads them as the home boxes hold them).
struct HomeArgument {
    std::string latitudeText;
    std::string longitudeText;
    double latitude = 0.0;
    double longitude = 0.0;
};
// The home position of `text`, or the refusal naming `option` and the part that is wrong.
Result<HomeArgument> HomeArgumentOf(const std::string& option, const std::string& text);

std::string UnknownOptionMessage(const std::string& name);
std::string NeedsValueMessage(const std::string& name, const std::string& what);
std::string TakesNoValueMessage(const std::string& name);

// One option of a program's table, from which the program both reads its command line and
// prints its --help: the name, the value it takes (nullptr for an option without a value), its
// meaning (lines separated by '\n', each at most 55 characters, so that the help keeps the layout
// help2man reads: the option from column 3, the meaning from column 25) and how it is taken
// into the program's `Reading` (the refusal naming the option, or nothing when it is taken; an
// option without a value is given an empty text); `missing` names what a value-less use lacks
// ("--http-port needs a port number"; by default the value's name).
template <typename Reading>
struct OptionRow {
    const char* name;
    const char* value;
    const char* meaning;
    std::optional<std::string> (*take)(const std::string& value, Reading& reading);
    const char* missing = nullptr;
};

// The help lines of one option: "  --port N              listen on ..." with the meaning from
// column 25 (on a line of its own after a long name).
std::string OptionHelp(const char* name, const char* value, const char* meaning);

// The help lines of every row of a table, in its order.
template <typename Reading, std::size_t N>
std::string OptionsHelp(const OptionRow<Reading> (&rows)[N]) {
    std::string text;
    for (const OptionRow<Reading>& row : rows) text += OptionHelp(row.name, row.value, row.meaning);
    return text;
}

// The row named `name`, or nullptr.
template <typename Reading, std::size_t N>
const OptionRow<Reading>* FindOption(const OptionRow<Reading> (&rows)[N], const std::string& name) {
    for (const OptionRow<Reading>& row : rows) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// Takes the current option of `line` through its row of `rows`: its value (or, for an option
// without one, the refusal of "--name=VALUE"), then the row's `take`. The refusal, or nothing
// when it was taken. "--help" and "--version" are the caller's.
template <typename Reading, std::size_t N>
std::optional<std::string> TakeOption(CommandLine& line, const OptionRow<Reading> (&rows)[N],
                                      Reading& reading) {
    const std::string& name = line.Name();
    const OptionRow<Reading>* row = FindOption(rows, name);
    if (row == nullptr) return UnknownOptionMessage(name);
    if (row->value == nullptr) {
        if (line.HasInlineValue()) return TakesNoValueMessage(name);
        return row->take(std::string(), reading);
    }
    std::optional<std::string> value = line.Value();
    if (!value) return NeedsValueMessage(name, row->missing != nullptr ? row->missing : row->value);
    return row->take(*value, reading);
}

// The exit status of every program: 0 done, 1 failed, 2 a bad command line.
enum ExitStatus : int { kExitDone = 0, kExitFailed = 1, kExitBadUsage = 2 };

// What a program answers its command line with when it does not run.
struct ProgramTexts {
    const char* name;       // "drevantod": a problem is written "drevantod: PROBLEM"
    std::string usageHint;  // written after a problem (ends with a newline)
    std::string help;
    std::string version;
};

// Every program's first step after reading its command line: the help or the version on
// standard output (kExitDone, or kExitFailed when it could not be written), or the problem and
// the usage hint on standard error (kExitBadUsage). Nothing when the program is to run.
std::optional<int> AnswerCommandLine(bool parsed, const std::string& problem, CommandAction action,
                                     const ProgramTexts& texts);
template <typename Options>
std::optional<int> AnswerCommandLine(const Result<Command<Options>>& parsed,
                                     const ProgramTexts& texts) {
    return AnswerCommandLine(static_cast<bool>(parsed), parsed.message,
                             parsed ? parsed.value->action : CommandAction::Run, texts);
}

// A receiver's name of a station with several: 1 to 32 of a-z, 0-9 and '-'.
inline constexpr std::size_t kReceiverNameMax = 32;
bool IsReceiverName(std::string_view name);

// The refusals every program words alike.
std::string UnknownOptionMessage(const std::string& name);  // "unknown option '--x'"
std::string NeedsValueMessage(const std::string& name, const std::string& what);  // "--x needs W"
std::string TakesNoValueMessage(const std::string& name);  // "--x takes no value"

}  // namespace drevanto
