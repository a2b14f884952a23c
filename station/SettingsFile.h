// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file "kelvadrome.ini" in the data folder: read once at start-up, written once
// when the main window closes. Section and key names are compared without regard to case;
// integers may be written in hexadecimal with a "0x", "0X" or "$" prefix.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "DataFiles.h"
#include "OperatingSettings.h"
#include "SafeFile.h"

namespace drevanto {

// Reads an INI integer: optional minus and decimal digits, or "0x"/"0X"/"$" and hex digits
// (up to 32 bits, taken as a two's-complement int). Nothing for anything else, including
// surrounding blanks and values that do not fit into an int.
std::optional<int> ParseIniInteger(std::string_view text);

// Reads an on/off value: "0"/"1", "yes"/"no", "true"/"false" or "on"/"off", without regard to
// case. Nothing for anything else, including surrounding blanks.
std::optional<bool> ParseIniSwitch(std::string_view text);

// Integer keys of one section that a layer above the station keeps in the settings file (the
// window's placement in section "window"), in the order they are written.
struct IntegerKeys {
    std::string section;
    std::vector<std::pair<std::string, int>> keys;
};

// How a key's stored text becomes its member's value (and the member's value the stored text).
enum class KeyReading {
    Text,          // the text as stored
    PortText,      // an integer, kept as its text (the port box shows it; START converts it)
    Choice,        // an integer; one outside lowest..highest gives the default
    Clamped,       // an integer, clamped into lowest..highest
    Flag,          // an integer, any but 0 is on; written as 1 or 0
    AutoRadio,     // a Flag of the autosave radio group: on selects `interval`, off deselects it
    Switch,        // strict: on/off as ParseIniSwitch reads it; written as 1 or 0
    Port,          // strict: a port number 0 to 65535
    TileTemplate,  // strict: a map tile URL template (IsTileUrlTemplate)
};

// When a key is written.
enum class KeyWriting {
    Always,
    Never,             // read only: written by the operator, or (noauto) only read
    WhenOnOrReadable,  // an on/off key written when on or over a readable stored value
    LayerAbove,        // no key: the keys of a layer above (the window's placement) stand here
};

// The record member a key is read into and written from; nothing for a key no record holds.
using KeyMember = std::variant<std::monostate, std::string OperatingSettings::*,
                               int OperatingSettings::*, bool OperatingSettings::*,
                               AutoInterval OperatingSettings::*, bool RangeChoices::*>;

// One key of the settings file. A key missing from the file, or holding a value its reading
// does not take, gives the member's value in a default-made record (OperatingSettings.h); a
// strict key's unreadable value is named by UnreadableSettings instead of being guessed.
struct SettingsKey {
    const char* section;
    const char* key;
    KeyMember member;
    KeyReading reading;
    KeyWriting writing = KeyWriting::Always;
    int lowest = 0;                               // Choice, Clamped
    int highest = 0;                              // Choice, Clamped
    AutoInterval interval = AutoInterval::Unset;  // AutoRadio: the interval the key stands for
};

// The settings file's keys in the order they are read and written; reading, writing and the
// naming of unreadable values all come from this one table.
std::span<const SettingsKey> SettingsKeys();

// True when the key's reading is strict (an unreadable value is named, never guessed).
bool IsStrictReading(KeyReading reading);

// Takes each key's value from dataFolder + "kelvadrome.ini"; a key that is missing or holds no
// integer keeps the value it has.
void ReadIntegerKeys(const std::string& dataFolder, IntegerKeys& keys);

// Reads settings.dataFolder + "kelvadrome.ini" into `settings` (every field but dataFolder,
// outlinesFolder, homeLatitude, homeLongitude and filterRangeNm). Missing files, sections,
// keys and non-integer values give the defaults. A stored filter index outside 0..28 is taken
// as 0 ("NEVER"), so the list never shows a choice that does not exist. Afterwards the home
// position fallback from "basestation.ini" is applied.
void ReadSettings(OperatingSettings& settings);

// If homeLatitudeText is empty, replaces both home texts by the "homestation" keys of
// dataFolder + "basestation.ini" (even by empty texts). Part of ReadSettings; exposed so that
// start-up can apply it separately.
void ApplyHomePositionFallback(OperatingSettings& settings);

// The filter range in nautical miles for a filter index: "NEVER" is 999, the others the number
// in their text. Indices outside the list count as "NEVER".
double FilterRangeNm(int filterChoice);

// The figure the stored files write for a home coordinate (the outline files and the plot's
// empty entries take the home position): the coordinate, or a figure no coordinate can have for
// one that is no number.
double HomeFigure(std::optional<double> coordinate);

// True for the figure HomeFigure writes for a coordinate that is no number. START refuses a
// typed coordinate of exactly this figure, so that it never stands for a real place.
bool IsNoHomeFigure(double figure);

// Writes the settings into dataFolder + "kelvadrome.ini", keeping other sections, keys and
// comments of an existing file; "noauto" is never written. The file is replaced as one step
// (temporary file + rename) with CR LF line ends, so a failed write leaves the previous file
// intact. False when the file could not be written (or an existing file could not be read,
// which would otherwise lose its other content).
bool WriteSettings(const OperatingSettings& settings, FileWriter& writer = DefaultFileWriter());

// ReadSettings that also reads the range choices ("Reject implausible positions" as key
// "rejectimplausible" of section "filter", an on/off value as ParseIniSwitch reads it, written as
// 1 or 0), from the same reading of the file; a missing file or key or an unreadable value gives
// off, and UnreadableSettings names an unreadable one.
void ReadSettings(OperatingSettings& settings, RangeChoices& range);

// WriteSettings with the range choices. The key is written when the gate is on or the file
// has it already, so a file of an operator who never turned the gate on stays as it was; a
// stored value that is no on/off value is left as it is while the gate is off.
bool WriteSettings(const OperatingSettings& settings, const RangeChoices& range,
                   FileWriter& writer = DefaultFileWriter());

// WriteSettings with the range choices and the keys of a layer above (written right after the
// feed's keys, where the window's placement has always stood). Without `window` the file keeps
// whatever that section held.
bool WriteSettings(const OperatingSettings& settings, const RangeChoices& range,
                   const IntegerKeys* window, FileWriter& writer = DefaultFileWriter());

// The web service's port: key "port" of section "web" (0: any free port). Nothing when the
// file or the key is missing; a value that is no port number (0 to 65535) gives nothing too,
// with the value in `invalid` when given. The programs only read the key: it is written by
// the operator, so a file of an operator who never changed the port stays as it was.
std::optional<int> ReadWebPort(const std::string& dataFolder, std::string* invalid = nullptr);

// True for a map tile URL template: it names the tile's {z}, {x} and {y}.
bool IsTileUrlTemplate(std::string_view url);

// The map page's tile URL template: key "tiles" of section "web". Nothing when the file or the
// key is missing; a value that is no template gives nothing too, with the value in `invalid`
// when given. Read only, as the port.
std::optional<std::string> ReadWebTiles(const std::string& dataFolder,
                                        std::string* invalid = nullptr);

// The keys the program added to the settings file beyond its original ones ([web] port, [web]
// tiles, [filter] rejectimplausible) are read strictly: a value the program cannot read is
// never replaced by a guess. One message for each such key of dataFolder + "kelvadrome.ini",
// naming the file, the section, the key and the value ("FILE: [web] port=3108O is no port
// number (0 to 65535)"); none when every key present is readable or the file is missing. The
// original keys keep their own rules (a stored value out of range is clamped).
std::vector<std::string> UnreadableSettings(const std::string& dataFolder);

}  // namespace drevanto
