// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartCheck.h"

#include "FieldReader.h"
#include "Number.h"
#include "NumberFormat.h"
#include "SettingsFile.h"
#include "WebRequest.h"

namespace drevanto {

StartCheck CheckStartInputs(const StartInputs& inputs, char decimalSeparator) {
    StartCheck check;
    if (inputs.homeLatitudeText.empty() || inputs.homeLongitudeText.empty()) {
        check.message = "Please add a valid SBS Home Position";
        return check;
    }
    const std::optional<double> latitude = ScanDecimal(inputs.homeLatitudeText, decimalSeparator);
    const std::optional<double> longitude = ScanDecimal(inputs.homeLongitudeText, decimalSeparator);
    StartValues values;
    values.homeLatitude = latitude;
    values.homeLongitude = longitude;
    check.homeParsed = true;
    check.homeValues = values;
    // The stored files write a missing coordinate as a figure of its own, so a typed coordinate
    // of that figure is refused too.
    if (!latitude || IsNoHomeFigure(*latitude)) {
        check.message = "Please check your SBS Home Latitude";
        return check;
    }
    if (!longitude || IsNoHomeFigure(*longitude)) {
        check.message = "Please check your SBS Home Longitude";
        return check;
    }
    if (const auto range = FilterRangeFromChoice(inputs.filterChoiceText, decimalSeparator))
        values.filterRangeNm = *range;
    check.homeAccepted = true;
    check.homeValues = values;

    const std::optional<std::int32_t> port = ParseWholeNumber32(inputs.portText);
    if (!port) {
        check.message = NotAValidIntegerMessage(inputs.portText);
        return check;
    }
    values.port = *port;
    check.value = values;
    return check;
}

std::string CleanUpQuestion(int count, double filterRangeNm) {
    return std::to_string(count) + " values exceeding " + FormatFixed(filterRangeNm, 3, 0) +
           " NM range. Clean up?";
}

std::string ShortCountText(std::int32_t count) {
    if (count < 1000) return std::to_string(count);
    if (count < 1000000) return std::to_string(count / 1000) + "k";
    if (count < 1000000000) return std::to_string(count / 1000000) + "M";
    return std::to_string(count / 1000000000) + "G";
}

std::string StatisticsText(std::int64_t rate, std::int32_t total, std::int32_t ignored) {
    return "Msg rate: " + std::to_string(rate) +
           " msgs/sec - Total msgs: " + ShortCountText(total) +
           " - Ignored msgs: " + ShortCountText(ignored);
}

}  // namespace drevanto
