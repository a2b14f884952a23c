#include "FeedEngine.h"

#include "FieldReader.h"
#include "NumberFormat.h"
#include "TimeText.h"
#include "trigo.h"

namespace drevanto {

namespace {

constexpr double kFailed = -999.0;

// A number of the "Max distance" group: formatted with the regional separator, blanks
// removed, then the first comma turned into a point (the boxes always show a point).
void SetReadout(std::string& box, double value, int width, int decimals, char separator,
                bool commaToPoint) {
    box.clear();
    AppendFixed(box, value, width, decimals, separator);
    const std::size_t first = box.find_first_not_of(' ');
    if (first == std::string::npos) {
        box.clear();
    } else {
        box.erase(0, first);
        box.erase(box.find_last_not_of(' ') + 1);
    }
    if (commaToPoint) {
        if (const std::size_t comma = box.find(','); comma != std::string::npos) box[comma] = '.';
    }
}

}  // namespace

FeedEngine::FeedEngine(OperatingSettings& settings, const RegionalFormat& format,
                       const Clock& clock, EventPump& events, FileWriter& writer)
    : settings_(settings),
      format_(format),
      clock_(clock),
      events_(events),
      writer_(writer),
      intake_(*this) {}

int FeedEngine::FindOrAllocate(std::string_view ident) {
    int index = flights_.FindFlight(ident);
    if (index != FlightTable::kSlots) return index;
    index = flights_.AllocateFlight(currentTimeText_);
    // A full table: the least recently seen aircraft gives up its slot, so the new one is
    // filed under its own ident instead of overwriting another aircraft's data.
    if (index == FlightTable::kSlots) index = flights_.AllocateLeastRecentlySeen(currentTimeText_);
    flights_.SetModeS(index, ident);
    flights_.MutableSlot(index).status.assign("1");
    return index;
}

// Field layout of a "MSG" line (1 is the kind): 2 transmission type, 3 session, 4 aircraft,
// 5 Mode-S ident, 6 flight id, 7-10 dates and times, 11 callsign, 12 altitude, 13 ground
// speed, 14 track, 15 latitude, 16 longitude, 17 vertical rate, 18 squawk, 19 alert,
// 20 emergency, 21 SPI, 22 on ground.
void FeedEngine::HandleMsgLine(std::string_view line) {
    FieldText fields = BeginFields(line, 4);
    const std::string_view type = TakeField(fields);
    SkipFields(fields, 2);
    const std::string_view ident = TakeField(fields);

    const bool t1 = type == "1";
    const bool t2 = type == "2";
    const bool t3 = type == "3";
    const bool t4 = type == "4";
    const bool t5 = type == "5";
    const bool t6 = type == "6";
    const bool position = t2 || t3;

    std::string_view altitude;
    std::string_view latitude;
    std::string_view longitude;
    {
        // One message changes one slot as one step for the web service's readers.
        auto lock = flights_.WriteLock();
        const int index = FindOrAllocate(ident);
        TFlight& slot = flights_.MutableSlot(index);

        SkipFields(fields, 5);
        const std::string_view callsign = TakeField(fields);
        if (t1) slot.flight.assign(callsign);
        altitude = TakeField(fields);
        if (t2 || t3 || t5 || t6) slot.altitude.assign(altitude);
        const std::string_view groundSpeed = TakeField(fields);
        const std::string_view track = TakeField(fields);
        if (t2 || t4) {
            slot.groundSpeed.assign(groundSpeed);
            slot.track.assign(track);
        }
        latitude = TakeField(fields);
        if (latitude == "0.00000") latitude = {};
        longitude = TakeField(fields);
        if (longitude == "0.00000") longitude = {};
        if (position) {
            slot.latitude.assign(latitude);
            slot.longitude.assign(longitude);
        }
        const std::string_view verticalRate = TakeField(fields);
        if (t4) slot.verticalRate.assign(verticalRate);
        const std::string_view squawk = TakeField(fields);
        if (t6) slot.squawk.assign(squawk);
        for (std::string* flag : {&slot.alert, &slot.emergency, &slot.spi, &slot.onGround}) {
            const std::string_view value = TakeField(fields);
            if (!value.empty()) flag->assign(value);
        }
        slot.status.assign("2");
        slot.lastSeen.assign(currentTimeText_);
    }

    // Range processing. The blacklist text holds upper-case ids with comments; an id matches
    // anywhere in it. An empty ident never matches.
    if (!ident.empty() && blacklistText_.find(ident) != std::string::npos) return;
    if (!position) return;
    ++counters_.secondMsgCount;
    ++counters_.totalMsgCount;
    // For types 2 and 3 the slot now holds exactly this message's fields 12, 15 and 16.
    if (altitude.empty() || latitude.empty() || longitude.empty()) return;  // no position
    const char separator = format_.decimalSeparator;
    const double lat = ParseNumber(latitude, separator);
    if (lat == kFailed || lat == 0.0) return;
    const double lon = ParseNumber(longitude, separator);
    if (lon == kFailed || lon == 0.0) return;
    const double alt = ParseNumber(altitude, separator);
    if (alt == kFailed) return;

    if (fromHome_.HomeLatitude() != settings_.homeLatitude ||
        fromHome_.HomeLongitude() != settings_.homeLongitude) {
        fromHome_ = GreatCircleFrom(settings_.homeLatitude, settings_.homeLongitude);
    }
    const DistanceCourse dc = fromHome_.To(lat, lon);
    if (dc.distanceNm > settings_.filterRangeNm) {
        ++counters_.ignoredMsgCount;
        if (settings_.logIgnored && !ignoredLogPath_.empty()) LogIgnored(dc, line);
        return;
    }
    if (dc.course == kFailed || dc.distanceNm == kFailed) return;

    const UpdateRangeResult result = UpdateRange(plot_, alt, dc.distanceNm, dc.course, lat, lon);
    if (!result.usable) return;
    if (result.maxReplaced) {
        MaxDistanceTexts& texts = plot_.texts;
        texts.modeS.assign(ident);
        SetReadout(texts.latitude, lat, 8, 4, separator, true);
        SetReadout(texts.longitude, lon, 9, 4, separator, true);
        SetReadout(texts.altitude, result.clampedAltitude, 5, 0, separator, false);
        SetReadout(texts.distance, dc.distanceNm, 5, 1, separator, true);
        SetReadout(texts.track, dc.course, 5, 1, separator, true);
        if (onMaxDistanceShown) onMaxDistanceShown();
    }
    events_.ProcessPendingEvents();
}

void FeedEngine::LogIgnored(const DistanceCourse& dc, std::string_view line) {
    // Cold path: one line per ignored position, opened, appended and closed each time. A
    // failed write loses the line silently; the count has been raised already.
    const char separator = format_.decimalSeparator;
    std::string text = FormatDateAndTime(clock_.LocalNow(), format_);
    text += ";crs=";
    AppendFixed(text, dc.course, 5, 1, separator);
    text += ";dist=";
    AppendFixed(text, dc.distanceNm, 6, 1, separator);
    text += ";msg ignored=\"";
    text += line;
    text += "\"\r\n";
    (void)writer_.AppendToFile(ignoredLogPath_, text);
}

// "AIR": 5 Mode-S ident. Creates or revives the aircraft's slot.
void FeedEngine::HandleAirLine(std::string_view line) {
    FieldText fields = BeginFields(line, 4);
    SkipFields(fields, 3);
    const std::string_view ident = TakeField(fields);
    auto lock = flights_.WriteLock();
    const int found = flights_.FindFlight(ident);
    if (found != FlightTable::kSlots) {
        flights_.MutableSlot(found).status.assign("1");
        return;
    }
    // A new aircraft: allocated (taking the least recently seen slot when the table is full)
    // with status "1" and lastSeen set by the allocation.
    FindOrAllocate(ident);
}

// "ID,": 5 Mode-S ident, 11 callsign. Never creates a slot.
void FeedEngine::HandleIdLine(std::string_view line) {
    FieldText fields = BeginFields(line, 3);
    SkipFields(fields, 3);
    const std::string_view ident = TakeField(fields);
    SkipFields(fields, 5);
    const std::string_view callsign = TakeField(fields);
    auto lock = flights_.WriteLock();
    const int index = flights_.FindFlight(ident);
    if (index == FlightTable::kSlots) return;
    TFlight& slot = flights_.MutableSlot(index);
    slot.flight.assign(callsign);
    slot.lastSeen.assign(currentTimeText_);
}

// "STA": 5 Mode-S ident, 11 status code. "RM" is the only way a slot is freed.
void FeedEngine::HandleStaLine(std::string_view line) {
    FieldText fields = BeginFields(line, 4);
    SkipFields(fields, 3);
    const std::string_view ident = TakeField(fields);
    SkipFields(fields, 5);
    const std::string_view code = TakeField(fields);
    auto lock = flights_.WriteLock();
    const int index = flights_.FindFlight(ident);
    if (index == FlightTable::kSlots) return;
    TFlight& slot = flights_.MutableSlot(index);
    if (code == "OK") {
        slot.status.assign("2");
    } else if (code == "AD") {
        slot.status.assign("1");
    } else if (code == "PL") {
        slot.status.assign("3");
    } else if (code == "SL") {
        slot.status.assign("4");
    } else if (code == "RM") {
        slot.status.assign("0");
    }
    slot.lastSeen.assign(currentTimeText_);
}

}  // namespace drevanto
