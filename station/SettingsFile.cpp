// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

// Single-byte text as stored, without UTF-8 validation: the settings are plain ASCII and the
// operator's other keys must survive a write unchanged whatever their encoding.
#define SI_NO_CONVERSION
// Debian's SimpleIni keeps its template definitions behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace drevanto {

namespace {

// What the stored files hold where a number is missing.
constexpr double kNoNumberFigure = -999.0;

// Loads an INI file; false (and an empty `ini`) when it cannot be read or parsed.
bool LoadIni(const std::string& path, CSimpleIniA& ini) {
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return false;
    return ini.LoadData(bytes->data(), bytes->size()) >= 0;
}

std::string ReadText(const CSimpleIniA& ini, const char* section, const char* key,
                     const char* fallback) {
    return ini.GetValue(section, key, fallback);
}

int ReadInteger(const CSimpleIniA& ini, const char* section, const char* key, int fallback) {
    const char* value = ini.GetValue(section, key, nullptr);
    if (value == nullptr) return fallback;
    return ParseIniInteger(value).value_or(fallback);
}

bool ReadBool(const CSimpleIniA& ini, const char* section, const char* key, bool fallback) {
    return ReadInteger(ini, section, key, fallback ? 1 : 0) != 0;
}

// One key of the autosave radio group: true selects its interval and deselects the others,
// false deselects its own interval only.
void ApplyRadioKey(AutoInterval& selected, AutoInterval own, bool value) {
    if (value) {
        selected = own;
    } else if (selected == own) {
        selected = AutoInterval::Unset;
    }
}

// SimpleIni writes LF; the settings file is a CR LF text file like every file of the program.
std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// SimpleIni keeps a comment with the section or key that follows it, so comment lines after
// the file's last key would be lost; they are carried over to the end of the new file.
std::string TrailingComments(std::string_view text) {
    std::size_t tailStart = 0;
    bool hasComment = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t first = line.find_first_not_of(" \t");
        std::size_t next = end;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n') ++next;
        if (first != std::string_view::npos) {
            if (line[first] == ';' || line[first] == '#') {
                hasComment = true;
            } else {
                tailStart = next;
                hasComment = false;
            }
        }
        pos = next;
    }
    if (!hasComment) return {};
    std::string tail(text.substr(tailStart));
    if (!tail.empty() && tail.back() != '\n' && tail.back() != '\r') tail += '\n';
    return tail;
}

// Writes the settings with or without the range choices.
bool WriteSettingsFile(const OperatingSettings& settings, const RangeChoices* range,
                       const IntegerKeys* window, FileWriter& writer);

}  // namespace

void ReadIntegerKeys(const std::string& dataFolder, IntegerKeys& keys) {
    CSimpleIniA ini;
    LoadIni(dataFolder + kSettingsFileName, ini);
    for (auto& [key, value] : keys.keys)
        value = ReadInteger(ini, keys.section.c_str(), key.c_str(), value);
}

std::optional<int> ParseIniInteger(std::string_view text) {
    bool hex = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        hex = true;
    } else if (text.size() > 1 && text[0] == '$') {
        text.remove_prefix(1);
        hex = true;
    }
    if (text.empty()) return std::nullopt;
    if (hex) {
        // from_chars would accept a leading minus; hex values are digits only.
        if (text.front() == '-' || text.size() > 8) return std::nullopt;
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        return static_cast<int>(static_cast<std::int32_t>(value));
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> ParseIniSwitch(std::string_view text) {
    const auto is = [text](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    for (const std::string_view on : {"1", "yes", "true", "on"}) {
        if (is(on)) return true;
    }
    for (const std::string_view off : {"0", "no", "false", "off"}) {
        if (is(off)) return false;
    }
    return std::nullopt;
}

namespace {

// The settings of one loaded file, before the home position fallback.
void ReadSettingsFrom(const CSimpleIniA& ini, OperatingSettings& settings) {
    settings.feedHost = ReadText(ini, "telnet", "ip", kDefaultFeedHost);
    const int port = ReadInteger(ini, "telnet", "port", kDefaultFeedPort);
    settings.homeLatitudeText = ReadText(ini, "homestation", "latitude", "");
    settings.homeLongitudeText = ReadText(ini, "homestation", "longitude", "");
    const int filter = ReadInteger(ini, "filter", "range", 0);
    settings.filterChoice =
        filter >= 0 && filter < static_cast<int>(kFilterChoiceTexts.size()) ? filter : 0;
    settings.logIgnored = ReadBool(ini, "filter", "logfile", false);
    const int range = ReadInteger(ini, "display", "range", 240);
    const int band = ReadInteger(ini, "display", "band", 4);

    AutoInterval interval = AutoInterval::Unset;
    ApplyRadioKey(interval, AutoInterval::None, ReadBool(ini, "auto", "noauto", true));
    ApplyRadioKey(interval, AutoInterval::Hour1, ReadBool(ini, "auto", "every1hr", false));
    ApplyRadioKey(interval, AutoInterval::Hours6, ReadBool(ini, "auto", "every6hrs", false));
    ApplyRadioKey(interval, AutoInterval::Hours12, ReadBool(ini, "auto", "every12hrs", false));
    ApplyRadioKey(interval, AutoInterval::Hours24, ReadBool(ini, "auto", "every24hrs", false));
    settings.autoInterval = interval;
    settings.autoSavePlot = ReadBool(ini, "auto", "saveplotfile", true);
    settings.autoSaveOut = ReadBool(ini, "auto", "saveoutfile", true);
    settings.autoClear = ReadBool(ini, "auto", "clearonsave", false);

    settings.displayRangeNm = range < 60 ? 60 : (range > 360 ? 360 : range);
    settings.displayBand = band < 0 ? 0 : (band > 4 ? 4 : band);
    settings.feedPort = std::to_string(port);
}

RangeChoices RangeChoicesFrom(const CSimpleIniA& ini) {
    RangeChoices choices;
    const char* value = ini.GetValue("filter", "rejectimplausible", nullptr);
    choices.rejectImplausible = value != nullptr && ParseIniSwitch(value).value_or(false);
    return choices;
}

bool IsPortNumber(std::optional<int> port) {
    return port && *port >= 0 && *port <= 65535;
}

}  // namespace

void ReadSettings(OperatingSettings& settings) {
    RangeChoices unused;
    ReadSettings(settings, unused);
}

void ReadSettings(OperatingSettings& settings, RangeChoices& range) {
    CSimpleIniA ini;
    LoadIni(settings.dataFolder + kSettingsFileName, ini);  // a missing file gives the defaults
    ReadSettingsFrom(ini, settings);
    range = RangeChoicesFrom(ini);
    ApplyHomePositionFallback(settings);
}

void ApplyHomePositionFallback(OperatingSettings& settings) {
    if (!settings.homeLatitudeText.empty()) return;
    CSimpleIniA ini;
    LoadIni(settings.dataFolder + kBaseStationFileName, ini);
    settings.homeLatitudeText = ReadText(ini, "homestation", "latitude", "");
    settings.homeLongitudeText = ReadText(ini, "homestation", "longitude", "");
}

double FilterRangeNm(int filterChoice) {
    const std::string_view text = FilterChoiceText(filterChoice);
    if (text == "NEVER") return 999.0;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return kNoNumberFigure;
    return static_cast<double>(value);
}

double HomeFigure(std::optional<double> coordinate) {
    return coordinate.value_or(kNoNumberFigure);
}

bool IsNoHomeFigure(double figure) {
    return figure == kNoNumberFigure;
}

std::optional<int> ReadWebPort(const std::string& dataFolder, std::string* invalid) {
    CSimpleIniA ini;
    LoadIni(dataFolder + kSettingsFileName, ini);
    const char* value = ini.GetValue("web", "port", nullptr);
    if (value == nullptr) return std::nullopt;
    const std::optional<int> port = ParseIniInteger(value);
    if (IsPortNumber(port)) return port;
    if (invalid != nullptr) *invalid = value;
    return std::nullopt;
}

bool IsTileUrlTemplate(std::string_view url) {
    return url.find("{z}") != std::string_view::npos && url.find("{x}") != std::string_view::npos &&
           url.find("{y}") != std::string_view::npos;
}

std::optional<std::string> ReadWebTiles(const std::string& dataFolder, std::string* invalid) {
    CSimpleIniA ini;
    LoadIni(dataFolder + kSettingsFileName, ini);
    const char* value = ini.GetValue("web", "tiles", nullptr);
    if (value == nullptr) return std::nullopt;
    if (IsTileUrlTemplate(value)) return std::string(value);
    if (invalid != nullptr) *invalid = value;
    return std::nullopt;
}

std::vector<std::string> UnreadableSettings(const std::string& dataFolder) {
    const std::string path = dataFolder + kSettingsFileName;
    CSimpleIniA ini;
    LoadIni(path, ini);
    struct StrictKey {
        const char* section;
        const char* key;
        bool (*readable)(const char* value);
        const char* expected;
    };
    static constexpr StrictKey kStrictKeys[] = {
        {"web", "port", [](const char* v) { return IsPortNumber(ParseIniInteger(v)); },
         "is no port number (0 to 65535)"},
        {"web", "tiles", [](const char* v) { return IsTileUrlTemplate(v); },
         "is no tile URL template with {z}, {x} and {y}"},
        {"filter", "rejectimplausible", [](const char* v) { return ParseIniSwitch(v).has_value(); },
         "is not on or off (0 or 1, yes or no, true or false, on or off)"},
    };
    std::vector<std::string> messages;
    for (const StrictKey& strict : kStrictKeys) {
        const char* value = ini.GetValue(strict.section, strict.key, nullptr);
        if (value == nullptr || strict.readable(value)) continue;
        messages.push_back(path + ": [" + strict.section + "] " + strict.key + "=" + value + " " +
                           strict.expected);
    }
    return messages;
}

bool WriteSettings(const OperatingSettings& settings, FileWriter& writer) {
    return WriteSettingsFile(settings, nullptr, nullptr, writer);
}

bool WriteSettings(const OperatingSettings& settings, const RangeChoices& range,
                   FileWriter& writer) {
    return WriteSettingsFile(settings, &range, nullptr, writer);
}

bool WriteSettings(const OperatingSettings& settings, const RangeChoices& range,
                   const IntegerKeys* window, FileWriter& writer) {
    return WriteSettingsFile(settings, &range, window, writer);
}

namespace {

bool WriteSettingsFile(const OperatingSettings& settings, const RangeChoices* range,
                       const IntegerKeys* window, FileWriter& writer) {
    const std::string path = settings.dataFolder + kSettingsFileName;
    CSimpleIniA ini;
    ini.SetSpaces(false);
    std::string trailing;
    if (FileExists(path)) {
        const std::optional<std::string> old = ReadFileBytes(path);
        // Writing without the old content would drop the operator's other sections and comments.
        if (!old || ini.LoadData(old->data(), old->size()) < 0) return false;
        trailing = TrailingComments(*old);
    }

    const auto set = [&ini](const char* section, const char* key, const std::string& value) {
        return ini.SetValue(section, key, value.c_str()) >= 0;
    };
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    const AutoInterval interval = settings.autoInterval;
    bool ok = set("telnet", "ip", settings.feedHost) && set("telnet", "port", settings.feedPort);
    if (window != nullptr) {
        for (const auto& [key, value] : window->keys)
            ok = ok && set(window->section.c_str(), key.c_str(), std::to_string(value));
    }
    ok = ok && set("homestation", "latitude", settings.homeLatitudeText) &&
         set("homestation", "longitude", settings.homeLongitudeText) &&
         set("filter", "range", std::to_string(settings.filterChoice)) &&
         set("filter", "logfile", flag(settings.logIgnored)) &&
         set("display", "range", std::to_string(settings.displayRangeNm)) &&
         set("display", "band", std::to_string(settings.displayBand)) &&
         set("auto", "every1hr", flag(interval == AutoInterval::Hour1)) &&
         set("auto", "every6hrs", flag(interval == AutoInterval::Hours6)) &&
         set("auto", "every12hrs", flag(interval == AutoInterval::Hours12)) &&
         set("auto", "every24hrs", flag(interval == AutoInterval::Hours24)) &&
         set("auto", "saveplotfile", flag(settings.autoSavePlot)) &&
         set("auto", "saveoutfile", flag(settings.autoSaveOut)) &&
         set("auto", "clearonsave", flag(settings.autoClear));
    if (!ok) return false;
    // A stored value the program cannot read was named at the start and taken as off; it stays
    // as the operator wrote it unless the gate is now on.
    const char* storedGate = ini.GetValue("filter", "rejectimplausible", nullptr);
    const bool readableGate = storedGate != nullptr && ParseIniSwitch(storedGate).has_value();
    if (range != nullptr && (range->rejectImplausible || readableGate) &&
        !set("filter", "rejectimplausible", flag(range->rejectImplausible))) {
        return false;
    }

    std::string text;
    if (ini.Save(text, false) < 0) return false;
    text += trailing;
    return writer.ReplaceFile(path, ToCrLf(text));
}

}  // namespace

}  // namespace drevanto
