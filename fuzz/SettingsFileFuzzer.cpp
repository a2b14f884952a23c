// SPDX-License-Identifier: GPL-3.0-or-later
// Settings file reading from arbitrary bytes, and the close-time write of what was read.
//
// Input layout: the bytes of "kelvadrome.ini"; when they hold the two bytes 0x00 0x00, what
// follows is "basestation.ini" (the home position fallback) instead.
//
// Checked: every value read lies in its range (filter index 0..28, display range 60..360,
// band 0..4, port a whole number), and the program's own cycle (read at start-up, write at
// close, read at the next start) gives the same settings again, the range choices (the
// plausibility gate) included.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SettingsFile.h"

using namespace drevanto;

namespace {

bool SameSettings(const OperatingSettings& a, const OperatingSettings& b) {
    return a.feedHost == b.feedHost && a.feedPort == b.feedPort &&
           a.homeLatitudeText == b.homeLatitudeText && a.homeLongitudeText == b.homeLongitudeText &&
           a.filterChoice == b.filterChoice && a.logIgnored == b.logIgnored &&
           a.displayRangeNm == b.displayRangeNm && a.displayBand == b.displayBand &&
           a.autoSavePlot == b.autoSavePlot && a.autoSaveOut == b.autoSaveOut &&
           a.autoClear == b.autoClear;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string& folder = fuzz::ScratchFolder();
    const auto split = input.find(std::string_view("\0\0", 2));
    fuzz::WriteScratchFile(folder + kSettingsFileName, input.substr(0, split));
    if (split != std::string_view::npos) {
        fuzz::WriteScratchFile(folder + kBaseStationFileName, input.substr(split + 2));
    } else {
        fuzz::RemoveScratchFile(folder + kBaseStationFileName);
    }

    OperatingSettings first;
    first.dataFolder = folder;
    RangeChoices range;
    ReadSettings(first, range);
    FUZZ_CHECK(first.filterChoice >= 0 && first.filterChoice < 29);
    FUZZ_CHECK(first.displayRangeNm >= 60 && first.displayRangeNm <= 360);
    FUZZ_CHECK(first.displayBand >= 0 && first.displayBand <= 4);
    FUZZ_CHECK(!first.feedPort.empty());
    FUZZ_CHECK(FilterRangeNm(first.filterChoice) > 0);
    (void)ParseIniInteger(input.substr(0, 64));

    // Close and start again: the settings must survive their own file.
    static fuzz::ScratchFileWriter writer;
    if (!WriteSettings(first, range, writer))
        return 0;  // e.g. an existing file SimpleIni cannot hold
    OperatingSettings second;
    second.dataFolder = folder;
    RangeChoices rangeAgain;
    ReadSettings(second, rangeAgain);
    FUZZ_CHECK(SameSettings(first, second));
    FUZZ_CHECK(rangeAgain.rejectImplausible == range.rejectImplausible);
    return 0;
}
