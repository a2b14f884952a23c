// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operator's choices as one record. The station owns the instance; the window shows it in
// its controls and takes the controls' values back into it, and the feed, plot and autosave
// logic read it. The settings file (station/SettingsFile) is read into it and written from it.
// The defaults written here are the only ones: a key missing from the settings file takes the
// value a default-made record holds.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace drevanto {

// The port of the flight status web service unless told otherwise.
inline constexpr int kDefaultWebPort = 30080;
// Where the feed is looked for unless told otherwise: the receiver's SBS-1 text port here.
inline constexpr const char* kDefaultFeedHost = "127.0.0.1";
inline constexpr int kDefaultFeedPort = 30003;

// The autosave interval: one of the five radio items of the AutoSave menu, or none of them
// checked (Unset), which the menu allows.
enum class AutoInterval { Unset, None, Hour1, Hours6, Hours12, Hours24 };

// The texts of the "Ignore beyond" list, index 0 to 28.
inline constexpr std::array<std::string_view, 29> kFilterChoiceTexts = {
    "NEVER", "180", "190", "200", "210", "220", "230", "240", "250", "260",
    "270",   "280", "290", "300", "310", "320", "330", "340", "350", "360",
    "370",   "380", "390", "400", "410", "420", "430", "440", "450"};

// Text of a filter index; indices outside the list fall back to "NEVER".
inline std::string_view FilterChoiceText(int index) {
    if (index < 0 || index >= static_cast<int>(kFilterChoiceTexts.size()))
        return kFilterChoiceTexts[0];
    return kFilterChoiceTexts[static_cast<std::size_t>(index)];
}

struct OperatingSettings {
    std::string feedHost = kDefaultFeedHost;
    std::string feedPort =
        std::to_string(kDefaultFeedPort);  // as shown in the port box; converted at START
    std::string homeLatitudeText;
    std::string homeLongitudeText;
    // The home texts as START read them: 0 until the first START, nothing for a text that was
    // no number.
    std::optional<double> homeLatitude = 0.0;
    std::optional<double> homeLongitude = 0.0;
    int filterChoice = 0;  // index into kFilterChoiceTexts
    double filterRangeNm = 999.0;
    bool logIgnored = false;
    int displayRangeNm = 240;  // 60..360
    int displayBand = 4;       // 0..4
    AutoInterval autoInterval = AutoInterval::None;
    bool autoSavePlot = true;
    bool autoSaveOut = true;
    bool autoClear = false;
    std::string dataFolder;      // ends with '/'; holds every file but the outline files
    std::string outlinesFolder;  // ends with '/'; the folder "outlines" beside the program
};

// What the program keeps in the settings file beyond the window's record: whether implausible
// positions are rejected ("Reject implausible positions").
struct RangeChoices {
    bool rejectImplausible = false;
};

}  // namespace drevanto
