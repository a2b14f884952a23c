// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

// Single-byte text as stored, without UTF-8 validation: the settings are plain ASCII and the
// operator's other keys must survive a write unchanged whatever their encoding.
#define SI_NO_CONVERSION
// Debian's SimpleIni keeps its template definitions behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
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

bool IsPortNumber(std::optional<int> port) {
    return port && *port >= 0 && *port <= 65535;
}

constexpr int kLastFilterChoice = static_cast<int>(kFilterChoiceTexts.size()) - 1;

// The keys in the order they are read and written. The window's keys have always followed the
// feed's keys; "noauto" is read first of its radio group and never written.
constexpr SettingsKey kSettingsKeys[] = {
    {"telnet", "ip", &OperatingSettings::feedHost, KeyReading::Text},
    {"telnet", "port", &OperatingSettings::feedPort, KeyReading::PortText},
    {nullptr, nullptr, {}, KeyReading::Text, KeyWriting::LayerAbove},
    {"homestation", "latitude", &OperatingSettings::homeLatitudeText, KeyReading::Text},
    {"homestation", "longitude", &OperatingSettings::homeLongitudeText, KeyReading::Text},
    {"filter", "range", &OperatingSettings::filterChoice, KeyReading::Choice, KeyWriting::Always, 0,
     kLastFilterChoice},
    {"filter", "logfile", &OperatingSettings::logIgnored, KeyReading::Flag},
    {"display", "range", &OperatingSettings::displayRangeNm, KeyReading::Clamped,
     KeyWriting::Always, 60, 360},
    {"display", "band", &OperatingSettings::displayBand, KeyReading::Clamped, KeyWriting::Always, 0,
     4},
    {"auto", "noauto", &OperatingSettings::autoInterval, KeyReading::AutoRadio, KeyWriting::Never,
     0, 0, AutoInterval::None},
    {"auto", "every1hr", &OperatingSettings::autoInterval, KeyReading::AutoRadio,
     KeyWriting::Always, 0, 0, AutoInterval::Hour1},
    {"auto", "every6hrs", &OperatingSettings::autoInterval, KeyReading::AutoRadio,
     KeyWriting::Always, 0, 0, AutoInterval::Hours6},
    {"auto", "every12hrs", &OperatingSettings::autoInterval, KeyReading::AutoRadio,
     KeyWriting::Always, 0, 0, AutoInterval::Hours12},
    {"auto", "every24hrs", &OperatingSettings::autoInterval, KeyReading::AutoRadio,
     KeyWriting::Always, 0, 0, AutoInterval::Hours24},
    {"auto", "saveplotfile", &OperatingSettings::autoSavePlot, KeyReading::Flag},
    {"auto", "saveoutfile", &OperatingSettings::autoSaveOut, KeyReading::Flag},
    {"auto", "clearonsave", &OperatingSettings::autoClear, KeyReading::Flag},
    {"web", "port", {}, KeyReading::Port, KeyWriting::Never},
    {"web", "tiles", {}, KeyReading::TileTemplate, KeyWriting::Never},
    {"filter", "rejectimplausible", &RangeChoices::rejectImplausible, KeyReading::Switch,
     KeyWriting::WhenOnOrReadable},
};

// Whether a strict key's stored value is readable, and what it should have been.
bool IsReadable(KeyReading reading, const char* value) {
    switch (reading) {
        case KeyReading::Switch:
            return ParseIniSwitch(value).has_value();
        case KeyReading::Port:
            return IsPortNumber(ParseIniInteger(value));
        case KeyReading::TileTemplate:
            return IsTileUrlTemplate(value);
        default:
            return true;
    }
}

const char* ExpectedValue(KeyReading reading) {
    switch (reading) {
        case KeyReading::Switch:
            return "is not on or off (0 or 1, yes or no, true or false, on or off)";
        case KeyReading::Port:
            return "is no port number (0 to 65535)";
        case KeyReading::TileTemplate:
            return "is no tile URL template with {z}, {x} and {y}";
        default:
            return "";
    }
}

const SettingsKey& KeyOf(const char* section, std::string_view key) {
    for (const SettingsKey& row : kSettingsKeys) {
        if (row.section != nullptr && std::string_view(row.section) == section && row.key == key)
            return row;
    }
    std::abort();  // only asked for keys of the table
}

// The settings and range choices of one loaded file, before the home position fallback.
void ReadKeys(const CSimpleIniA& ini, OperatingSettings& settings, RangeChoices& range) {
    const OperatingSettings defaultSettings;
    const RangeChoices defaultRange;
    // The radio group's keys select from nothing selected; "noauto" comes first.
    settings.autoInterval = AutoInterval::Unset;
    for (const SettingsKey& row : kSettingsKeys) {
        if (row.key == nullptr) continue;
        const char* value = ini.GetValue(row.section, row.key, nullptr);
        const auto integer = [value](int fallback) {
            return value == nullptr ? fallback : ParseIniInteger(value).value_or(fallback);
        };
        if (const auto* text = std::get_if<std::string OperatingSettings::*>(&row.member)) {
            const std::string& fallback = defaultSettings.*(*text);
            if (row.reading == KeyReading::PortText) {
                settings.*(*text) = std::to_string(integer(ParseIniInteger(fallback).value_or(0)));
            } else {
                settings.*(*text) = value != nullptr ? std::string(value) : fallback;
            }
        } else if (const auto* number = std::get_if<int OperatingSettings::*>(&row.member)) {
            const int fallback = defaultSettings.*(*number);
            const int read = integer(fallback);
            settings.*(*number) = row.reading == KeyReading::Clamped
                                      ? std::clamp(read, row.lowest, row.highest)
                                  : read >= row.lowest && read <= row.highest ? read
                                                                              : fallback;
        } else if (const auto* flag = std::get_if<bool OperatingSettings::*>(&row.member)) {
            settings.*(*flag) = integer(defaultSettings.*(*flag) ? 1 : 0) != 0;
        } else if (const auto* radio =
                       std::get_if<AutoInterval OperatingSettings::*>(&row.member)) {
            const bool fallback = defaultSettings.*(*radio) == row.interval;
            ApplyRadioKey(settings.*(*radio), row.interval, integer(fallback ? 1 : 0) != 0);
        } else if (const auto* choice = std::get_if<bool RangeChoices::*>(&row.member)) {
            const bool fallback = defaultRange.*(*choice);
            range.*(*choice) =
                value == nullptr ? fallback : ParseIniSwitch(value).value_or(fallback);
        }
    }
}

}  // namespace

void ReadSettings(OperatingSettings& settings) {
    RangeChoices unused;
    ReadSettings(settings, unused);
}

void ReadSettings(OperatingSettings& settings, RangeChoices& range) {
    CSimpleIniA ini;
    LoadIni(settings.dataFolder + kSettingsFileName, ini);  // a missing file gives the defaults
    ReadKeys(ini, settings, range);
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
    const SettingsKey& row = KeyOf("web", "port");
    const char* value = ini.GetValue(row.section, row.key, nullptr);
    if (value == nullptr) return std::nullopt;
    if (IsReadable(row.reading, value)) return ParseIniInteger(value);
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
    const SettingsKey& row = KeyOf("web", "tiles");
    const char* value = ini.GetValue(row.section, row.key, nullptr);
    if (value == nullptr) return std::nullopt;
    if (IsReadable(row.reading, value)) return std::string(value);
    if (invalid != nullptr) *invalid = value;
    return std::nullopt;
}

std::vector<std::string> UnreadableSettings(const std::string& dataFolder) {
    const std::string path = dataFolder + kSettingsFileName;
    CSimpleIniA ini;
    LoadIni(path, ini);
    std::vector<std::string> messages;
    for (const SettingsKey& row : kSettingsKeys) {
        if (row.key == nullptr || !IsStrictReading(row.reading)) continue;
        const char* value = ini.GetValue(row.section, row.key, nullptr);
        if (value == nullptr || IsReadable(row.reading, value)) continue;
        messages.push_back(path + ": [" + row.section + "] " + row.key + "=" + value + " " +
                           ExpectedValue(row.reading));
    }
    return messages;
}

std::span<const SettingsKey> SettingsKeys() {
    return kSettingsKeys;
}

bool IsStrictReading(KeyReading reading) {
    return reading == KeyReading::Switch || reading == KeyReading::Port ||
           reading == KeyReading::TileTemplate;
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

// Sets every written key of the table in `ini`, in the table's order (a new key or section
// goes after the existing ones, so the order of a new file is the table's).
bool SetKeys(CSimpleIniA& ini, const OperatingSettings& settings, const RangeChoices* range,
             const IntegerKeys* window) {
    const auto set = [&ini](const char* section, const char* key, const std::string& value) {
        return ini.SetValue(section, key, value.c_str()) >= 0;
    };
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    for (const SettingsKey& row : kSettingsKeys) {
        bool ok = true;
        if (row.writing == KeyWriting::Never) continue;
        if (row.writing == KeyWriting::LayerAbove) {
            if (window == nullptr) continue;
            for (const auto& [key, value] : window->keys)
                ok = ok && set(window->section.c_str(), key.c_str(), std::to_string(value));
        } else if (const auto* text = std::get_if<std::string OperatingSettings::*>(&row.member)) {
            ok = set(row.section, row.key, settings.*(*text));
        } else if (const auto* number = std::get_if<int OperatingSettings::*>(&row.member)) {
            ok = set(row.section, row.key, std::to_string(settings.*(*number)));
        } else if (const auto* on = std::get_if<bool OperatingSettings::*>(&row.member)) {
            ok = set(row.section, row.key, flag(settings.*(*on)));
        } else if (const auto* radio =
                       std::get_if<AutoInterval OperatingSettings::*>(&row.member)) {
            ok = set(row.section, row.key, flag(settings.*(*radio) == row.interval));
        } else if (const auto* choice = std::get_if<bool RangeChoices::*>(&row.member)) {
            if (range == nullptr) continue;
            const bool value = range->*(*choice);
            // While off, the key is written only over a readable stored value: a file of an
            // operator who never turned it on stays as it was, and a value the program could not
            // read (named at the start, taken as off) stays as the operator wrote it.
            const char* stored = ini.GetValue(row.section, row.key, nullptr);
            if (row.writing == KeyWriting::WhenOnOrReadable && !value &&
                (stored == nullptr || !IsReadable(row.reading, stored)))
                continue;
            ok = set(row.section, row.key, flag(value));
        }
        if (!ok) return false;
    }
    return true;
}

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

    if (!SetKeys(ini, settings, range, window)) return false;

    std::string text;
    if (ini.Save(text, false) < 0) return false;
    text += trailing;
    return static_cast<bool>(writer.ReplaceFile(path, ToCrLf(text)));
}

}  // namespace

}  // namespace drevanto
