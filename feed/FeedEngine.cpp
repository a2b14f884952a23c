// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedEngine.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "FieldReader.h"
#include "Number.h"
#include "NumberFormat.h"
#include "PlausibilityGate.h"
#include "TimeText.h"
#include "trigo.h"

namespace drevanto {

namespace {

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

// Writes a slot field. Most messages repeat what the field holds (the flags, the second the
// aircraft was last seen, its altitude): such a field is left as it is, which spares the copy
// and leaves the same text.
inline void SetField(SlotText& field, std::string_view text) {
    if (!field.Equals(text)) field.assign(text);
}

// A message of the aircraft in `slot` was handled at `now`.
void NoteMessage(TFlight& slot, const std::string& now) {
    SetField(slot.lastSeen, now);
    ++slot.messages;
}

// The status an "STA" line's code (field 11) sets; an unknown code sets none.
std::optional<SlotStatus> StatusOfCode(std::string_view code) {
    if (code == "OK") return SlotStatus::Ok;
    if (code == "AD") return SlotStatus::Added;
    if (code == "PL") return SlotStatus::PositionLost;
    if (code == "SL") return SlotStatus::SignalLost;
    if (code == "RM") return SlotStatus::Free;
    return std::nullopt;
}

// The texts of a "MSG" line's position, as filed into the slot: empty where the line has none
// (a latitude or longitude of "0.00000" counts as none).
struct PositionTexts {
    std::string_view altitude;
    std::string_view latitude;
    std::string_view longitude;
};

// Files the fields a "MSG" line of transmission type `type` carries into the aircraft's slot,
// the flags that are not empty, status "2" and the time seen.
PositionTexts FileMessage(TFlight& slot, char type, const SplitFields& fields,
                          const std::string& now) {
    PositionTexts texts;
    switch (type) {
        case '1':
            SetField(slot.flight, fields[9]);
            break;
        case '2':
            texts.altitude = fields[10];
            SetField(slot.altitude, texts.altitude);
            SetField(slot.groundSpeed, fields[11]);
            SetField(slot.track, fields[12]);
            break;
        case '3':
        case '5':
        case '6':
            texts.altitude = fields[10];
            SetField(slot.altitude, texts.altitude);
            break;
        case '4':
            SetField(slot.groundSpeed, fields[11]);
            SetField(slot.track, fields[12]);
            SetField(slot.verticalRate, fields[15]);
            break;
        default:
            break;
    }
    if (type == '2' || type == '3') {
        texts.latitude = fields[13];
        if (texts.latitude == "0.00000") texts.latitude = {};
        texts.longitude = fields[14];
        if (texts.longitude == "0.00000") texts.longitude = {};
        SetField(slot.latitude, texts.latitude);
        SetField(slot.longitude, texts.longitude);
        if (!texts.latitude.empty() && !texts.longitude.empty()) {
            SetField(slot.lastPositionSeen, now);
        }
    }
    if (type == '6') SetField(slot.squawk, fields[16]);
    int f = 17;
    for (SlotText* flag : {&slot.alert, &slot.emergency, &slot.spi, &slot.onGround}) {
        const std::string_view value = fields[f++];
        if (!value.empty()) SetField(*flag, value);
    }
    slot.status = SlotStatus::Ok;
    NoteMessage(slot, now);
    return texts;
}

// A position's numbers, read from its texts.
struct ReadPosition {
    double latitude;
    double longitude;
    double altitude;
};

// The numbers of a position whose three texts are all there and readable, with a latitude and
// a longitude other than 0; nothing otherwise.
std::optional<ReadPosition> ReadPositionTexts(const PositionTexts& texts, char separator) {
    if (texts.altitude.empty() || texts.latitude.empty() || texts.longitude.empty()) {
        return std::nullopt;
    }
    const std::optional<double> lat = ScanDecimal(texts.latitude, separator);
    if (!lat || *lat == 0.0) return std::nullopt;
    const std::optional<double> lon = ScanDecimal(texts.longitude, separator);
    if (!lon || *lon == 0.0) return std::nullopt;
    const std::optional<double> alt = ScanDecimal(texts.altitude, separator);
    if (!alt) return std::nullopt;
    return ReadPosition{*lat, *lon, *alt};
}

}  // namespace

FeedEngine::FeedEngine(OperatingSettings& settings, const RegionalFormat& format,
                       const Clock& clock, FileWriter& writer)
    : settings_(settings), format_(format), clock_(clock), writer_(writer), intake_(*this) {
    allocated_.reserve(FlightTable::kSlots);
}

void FeedEngine::Reset() {
    {
        auto lock = lock_.Hold();
        const auto emptySlot = [this](int i) {
            if (!flights_.Slot(i).modeS.empty()) flights_.SetModeS(i, "");
            TFlight& slot = flights_.MutableSlot(i);
            // Every text emptied (clear() frees only a long text's block).
            for (SlotText* field :
                 {&slot.alert, &slot.emergency, &slot.spi, &slot.onGround, &slot.lastSeen,
                  &slot.altitude, &slot.latitude, &slot.longitude, &slot.groundSpeed, &slot.track,
                  &slot.verticalRate, &slot.squawk, &slot.flight}) {
                field->clear();
            }
            slot.status = SlotStatus::Free;
            slot.signalCount = 0;
            slot.signalNext = 0;
            gate_.Forget(i);
            quality_.Forget(i);
            blacklistAnswer_[static_cast<std::size_t>(i)] = 0;
        };
        if (!everySlotReset_) {
            for (int i = 0; i < FlightTable::kSlots; ++i) emptySlot(i);
            everySlotReset_ = true;
        } else {
            for (const std::int16_t i : allocated_) emptySlot(i);
        }
        for (const std::int16_t i : allocated_) listed_[static_cast<std::size_t>(i)] = false;
        allocated_.clear();
        plot_.rangePlot = RangePlot{};
        plot_.maxDistance = MaxDistanceRecord{};
        plot_.texts = MaxDistanceTexts{};
        windows_.Clear();
        quality_.Clear();
    }
    counters_ = MessageCounters{};
    rangeCounts_ = RangeCounters{};
    plotChanges_ = 0;
    nowUnix_ = 0;
    windowTime_ = WindowTime::Arrival;
    lineTimeFallback_ = LineTimeFallback::Arrival;
    qualityTime_ = WindowTime::Arrival;
    rejectImplausible_ = false;
    previousLineTime_.reset();
    blacklistText_.clear();
    blacklistGeneration_ = 1;
    currentTimeText_.clear();
    ignoredLogPath_.clear();
    intake_.DropCarriedTail();
    intake_.EndSuspensions();
    intake_.ResetDecoder();
}

int FeedEngine::FindSlot(std::string_view ident) {
    const int index = flights_.FindFlight(ident);
    if (index != FlightTable::kSlots) NoteSlot(index);
    return index;
}

int FeedEngine::AllocateFor(std::string_view ident) {
    int index = flights_.AllocateFlight(currentTimeText_);
    // A full table: the least recently seen aircraft gives up its slot, so the new one is
    // filed under its own ident instead of overwriting another aircraft's data.
    if (index == FlightTable::kSlots) index = flights_.AllocateLeastRecentlySeen(currentTimeText_);
    flights_.SetModeS(index, ident);
    flights_.MutableSlot(index).status = SlotStatus::Added;
    flights_.MutableSlot(index).signalCount = 0;
    flights_.MutableSlot(index).signalNext = 0;
    gate_.Forget(index);
    quality_.Forget(index);
    blacklistAnswer_[static_cast<std::size_t>(index)] = 0;
    NoteSlot(index);
    return index;
}

bool FeedEngine::Blacklisted(int slot, std::string_view ident) {
    std::uint32_t& answer = blacklistAnswer_[static_cast<std::size_t>(slot)];
    if ((answer >> 1) != blacklistGeneration_) {
        // The blacklist text holds upper-case ids with comments; an id matches anywhere in it.
        // An empty ident never matches.
        const bool listed = !ident.empty() && blacklistText_.find(ident) != std::string::npos;
        answer = blacklistGeneration_ * 2 + (listed ? 1 : 0);
    }
    return (answer & 1) != 0;
}

double FeedEngine::LineTime(const SplitFields& fields) {
    // OwnLineTime's rule, the logged date and time picked out only when the generated ones are
    // no time.
    std::optional<double> t = LineTimeSeconds(fields[5], fields[6]);
    if (!t) t = LineTimeSeconds(fields[7], fields[8]);
    if (t) {
        previousLineTime_ = t;
        return *t;
    }
    if (lineTimeFallback_ == LineTimeFallback::PreviousLine && previousLineTime_) {
        return *previousLineTime_;
    }
    return static_cast<double>(nowUnix_);
}

// Field layout of a "MSG" line (1 is the kind): 2 transmission type, 3 session, 4 aircraft,
// 5 Mode-S ident, 6 flight id, 7-10 dates and times, 11 callsign, 12 altitude, 13 ground
// speed, 14 track, 15 latitude, 16 longitude, 17 vertical rate, 18 squawk, 19 alert,
// 20 emergency, 21 SPI, 22 on ground. Field n is fields[n - 2]; each type reads only the fields
// it files.
void FeedEngine::HandleMsgLine(std::string_view line) {
    // The ident first, so that the aircraft's slot is fetched from memory while the rest of the
    // line is split. The engine is the table's only writer: it may look up without the lock.
    SplitFields fields(line, 4, 4);
    int index = FindSlot(fields[3]);
    if (index != FlightTable::kSlots) flights_.Prefetch(index);
    fields.ScanRest();
    HandleMsgFields(line, fields, index, std::nullopt);
}

void FeedEngine::HandleDecodedMsgLine(std::string_view line, const SplitFields& fields,
                                      double lineTime) {
    const int index = FindSlot(fields[3]);
    if (index != FlightTable::kSlots) flights_.Prefetch(index);
    HandleMsgFields(line, fields, index, lineTime);
}

void FeedEngine::HandleMsgFields(std::string_view line, const SplitFields& fields, int index,
                                 std::optional<double> knownLineTime) {
    const std::string_view type = fields[0];
    const std::string_view ident = fields[3];
    // Types 1 to 6 file fields of their own; any other text files only the flags.
    const char t = type.size() == 1 ? type[0] : '\0';
    const bool position = t == '2' || t == '3';

    // One message changes one slot, and the range, as one step for the web service's readers.
    auto lock = lock_.Hold();
    if (index == FlightTable::kSlots) index = AllocateFor(ident);
    TFlight& slot = flights_.MutableSlot(index);
    const PositionTexts texts = FileMessage(slot, t, fields, currentTimeText_);
    if (const std::optional<double> signal = intake_.CurrentOrigin().signalDbfs) {
        slot.signalDbfs[slot.signalNext] = static_cast<float>(*signal);
        slot.signalNext = static_cast<std::uint8_t>((slot.signalNext + 1) % slot.signalDbfs.size());
        if (slot.signalCount < slot.signalDbfs.size()) ++slot.signalCount;
    }

    // The line's time is read from every line while some use needs it, so that a line without
    // one can take the previous line's.
    double lineTime = 0.0;
    if (LineTimeWanted()) {
        if (knownLineTime) {
            previousLineTime_ = knownLineTime;
            lineTime = *knownLineTime;
        } else {
            lineTime = LineTime(fields);
        }
    }

    // Range processing, for positions of aircraft not on the blacklist.
    if (!position || Blacklisted(index, ident)) return;
    ++counters_.secondMsgCount;
    ++counters_.totalMsgCount;
    // For types 2 and 3 the slot now holds exactly this message's fields 12, 15 and 16.
    const std::optional<ReadPosition> read = ReadPositionTexts(texts, format_.decimalSeparator);
    if (!read) return;
    if (onPositionRead) {
        onPositionRead(PositionRead{ident, lineTime, read->latitude, read->longitude,
                                    read->altitude, intake_.CurrentOrigin()});
    }
    PositionOutcome outcome;
    currentLineTime_ = lineTime;
    HandlePosition(index, ident, read->latitude, read->longitude, read->altitude, lineTime,
                   outcome);
    lock.unlock();
    FinishPosition(outcome, line);
}

std::optional<ReceiverPosition> FeedEngine::Receiver() const {
    if (!settings_.homeLatitude || !settings_.homeLongitude) return std::nullopt;
    return ReceiverPosition{*settings_.homeLatitude, *settings_.homeLongitude};
}

void FeedEngine::FinishPosition(const PositionOutcome& outcome, std::string_view line) {
    if (outcome.log) {
        const std::string reason = outcome.verdict == GateVerdict::Accepted
                                       ? std::string()
                                       : GateReasonText(outcome.verdict, outcome.gateDetail);
        LogIgnored(outcome.logged, reason, line);
    }
    if (outcome.maxShown && onMaxDistanceShown) onMaxDistanceShown();
}

void FeedEngine::HandlePosition(int slot, std::string_view ident, double lat, double lon,
                                double alt, double lineTime, PositionOutcome& outcome) {
    if (!settings_.homeLatitude || !settings_.homeLongitude) {
        // No home position to measure from (the feed runs only after START accepted one):
        // the position is ignored, without figures.
        ++counters_.ignoredMsgCount;
        outcome.log = LogWanted();
        return;
    }
    if (fromHome_.HomeLatitude() != *settings_.homeLatitude ||
        fromHome_.HomeLongitude() != *settings_.homeLongitude) {
        fromHome_ = GreatCircleFrom(*settings_.homeLatitude, *settings_.homeLongitude);
    }
    // Every readable position becomes the aircraft's reference, whatever happens to it next.
    GateVerdict verdict = GateVerdict::Accepted;
    if (rejectImplausible_) verdict = gate_.Judge(slot, lineTime, lat, lon, &outcome.gateDetail);
    const std::int64_t windowUnix = windowTime_ == WindowTime::Arrival
                                        ? nowUnix_
                                        : static_cast<std::int64_t>(std::floor(lineTime));
    const double qualityTime =
        qualityTime_ == WindowTime::Arrival ? static_cast<double>(nowUnix_) : lineTime;
    const double filter = settings_.filterRangeNm;

    // Most positions change nothing: they are not beyond "Ignore beyond" and fall inside the
    // farthest entry of their degree in their band (and so in the all-band view, the greatest
    // of the bands), in the windows' bucket of their hour, and inside the max distance record.
    // The estimate decides that with its proven margins; the exact routine runs only where it
    // cannot. Comparisons with a NaN (a loaded entry, a filter) are false and leave the
    // decision to the exact routine.
    if (EstimateSettles(fromHome_.Estimate(lat, lon), slot, lat, lon, alt, verdict, windowUnix,
                        qualityTime, outcome)) {
        return;
    }

    const std::optional<DistanceCourse> dc = fromHome_.To(lat, lon);
    if (dc && dc->distanceNm > filter) {
        ++counters_.ignoredMsgCount;
        outcome.log = LogWanted();
        outcome.logged = dc;
        return;
    }
    if (!dc || !dc->course) return;
    if (verdict != GateVerdict::Accepted) {
        ++rangeCounts_.rejected;
        outcome.log = LogWanted();
        outcome.logged = dc;
        outcome.verdict = verdict;
        return;
    }
    EnterPosition(slot, ident, lat, lon, alt, dc->distanceNm, *dc->course, windowUnix, qualityTime,
                  outcome);
}

bool FeedEngine::EstimateSettles(const DistanceCourseEstimate& estimate, int slot, double lat,
                                 double lon, double alt, GateVerdict verdict,
                                 std::int64_t windowUnix, double qualityTime,
                                 PositionOutcome& outcome) {
    if (!estimate.valid) return false;
    const double filter = settings_.filterRangeNm;
    const double low = estimate.distanceNm - kEstimateDistanceMarginNm;
    const double high = estimate.distanceNm + kEstimateDistanceMarginNm;
    if (low > filter) {
        // Beyond for certain; only the log needs the exact figures.
        ++counters_.ignoredMsgCount;
        if (LogWanted()) {
            outcome.log = true;
            outcome.logged = fromHome_.To(lat, lon);
        }
        return true;
    }
    if (high <= filter && verdict == GateVerdict::Accepted) {
        const int band = AltitudeBand(alt);
        if (band < 0 || band >= kBands) return true;  // no band: nothing is entered
        // The degree To's course rounds to is one of these two (often the same).
        const int degreeLow = CourseDegree(estimate.course - kEstimateCourseMarginDeg);
        const int degreeHigh = CourseDegree(estimate.course + kEstimateCourseMarginDeg);
        // A course just below 0 rounds as 0 does; one just above 360 as 360, which is 0.
        const int first = degreeLow < 0 ? 0 : degreeLow;
        const int second = degreeHigh < 0 ? 0 : degreeHigh;
        const auto& entries = plot_.rangePlot[static_cast<std::size_t>(band)];
        const int ring = HeatRing(low);
        if (first == second && ring >= 0 && ring == HeatRing(high) &&
            high <= plot_.maxDistance.distanceNm &&
            high <= entries[static_cast<std::size_t>(first)].distanceNm &&
            high <= entries[static_cast<std::size_t>(second)].distanceNm &&
            high <= windows_.BucketEntry(windowUnix, band, first).distanceNm &&
            high <= windows_.BucketEntry(windowUnix, band, second).distanceNm) {
            ++rangeCounts_.positionsEntered;
            // Counted in its hour; a distance that cannot beat the entry changes nothing
            // else.
            windows_.Enter(windowUnix, band, first, low, lat, lon);
            heatmap_.Enter(windowUnix, band, first, low);
            days_.Enter(windowUnix, band, low);
            quality_.Enter(slot, qualityTime, band, first, low, estimate.course,
                           estimate.distanceNm, intake_.CurrentOrigin().signalDbfs);
            return true;
        }
    }
    return false;
}

void FeedEngine::EnterPosition(int slot, std::string_view ident, double lat, double lon, double alt,
                               double distanceNm, double course, std::int64_t windowUnix,
                               double qualityTime, PositionOutcome& outcome) {
    const int band = AltitudeBand(alt);
    const int degree = CourseDegree(course);
    const bool inPlot = band >= 0 && band < kBands && degree >= 0 && degree < kDegrees;
    const double before =
        inPlot ? plot_.rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)]
                     .distanceNm
               : 0.0;
    const double distance =
        inPlot
            ? SettleDistanceTie(
                  fromHome_.HomeLatitude(), fromHome_.HomeLongitude(), distanceNm, lat, lon,
                  plot_.rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)],
                  plot_.maxDistance)
            : distanceNm;
    const UpdateRangeResult result = UpdateRange(plot_, alt, distance, course, lat, lon);
    if (!result.usable) return;
    ++rangeCounts_.positionsEntered;
    windows_.Enter(windowUnix, band, degree, distanceNm, lat, lon);
    heatmap_.Enter(windowUnix, band, degree, distanceNm);
    days_.Enter(windowUnix, band, distanceNm);
    quality_.Enter(slot, qualityTime, band, degree, distanceNm, course, distanceNm,
                   intake_.CurrentOrigin().signalDbfs);
    const double after =
        plot_.rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)]
            .distanceNm;
    // Compared as bits: a NaN loaded into an entry is replaced by any distance.
    if (std::memcmp(&before, &after, sizeof before) != 0) {
        const std::int64_t when = ownerTime_ == WindowTime::LineTime
                                      ? static_cast<std::int64_t>(std::floor(currentLineTime_))
                                      : nowUnix_;
        owners_.Set(band, degree, ident, when, after);
    }
    if (result.maxReplaced || std::memcmp(&before, &after, sizeof before) != 0) ++plotChanges_;
    if (result.maxReplaced) {
        const char separator = format_.decimalSeparator;
        MaxDistanceTexts& texts = plot_.texts;
        texts.modeS.assign(ident);
        SetReadout(texts.latitude, lat, 8, 4, separator, true);
        SetReadout(texts.longitude, lon, 9, 4, separator, true);
        SetReadout(texts.altitude, result.clampedAltitude, 5, 0, separator, false);
        SetReadout(texts.distance, distanceNm, 5, 1, separator, true);
        SetReadout(texts.track, course, 5, 1, separator, true);
        outcome.maxShown = true;
    }
}

// Two architectures' distances of the same position differ by less than 1e-9 NM from 0.01 NM
// out (x87 extended against portable double arithmetic); two positions whose distances lie
// within kTieMarginNm of each other are a tie that only the portable computation may decide.
double SettleDistanceTie(double homeLat, double homeLon, double distanceNm, double lat, double lon,
                         const RangeEntry& entry, const MaxDistanceRecord& record) {
    const auto near = [&](double other, double otherLat, double otherLon) {
        return std::fabs(distanceNm - other) <= kTieMarginNm &&
               !(lat == otherLat && lon == otherLon);  // the same position: the same figures
    };
    const bool entryNear = near(entry.distanceNm, entry.latitude, entry.longitude);
    const bool recordNear = near(record.distanceNm, record.latitude, record.longitude);
    if (!entryNear && !recordNear) return distanceNm;
    // A distance that cannot be computed (an entry loaded with no position) is nearer than any.
    const auto portable = [homeLat, homeLon](double toLat, double toLon) {
        const std::optional<DistanceCourse> dc =
            PortableDistanceAndCourse(homeLat, homeLon, toLat, toLon);
        return dc ? dc->distanceNm : -HUGE_VAL;
    };
    const double mine = portable(lat, lon);
    double result = distanceNm;
    const auto settle = [&](double other, double otherLat, double otherLon) {
        const bool farther = mine > portable(otherLat, otherLon);
        if (farther && !(result > other)) result = std::nextafter(other, HUGE_VAL);
        if (!farther && result > other) result = other;
    };
    if (entryNear) settle(entry.distanceNm, entry.latitude, entry.longitude);
    if (recordNear) settle(record.distanceNm, record.latitude, record.longitude);
    return result;
}

extern const double kLogNoFigure = -999.0;

void FeedEngine::LogIgnored(const std::optional<DistanceCourse>& dc, std::string_view reason,
                            std::string_view line) {
    // Cold path: one line per ignored position, opened, appended and closed each time. A
    // failed write loses the line silently; the count has been raised already.
    const char separator = format_.decimalSeparator;
    std::string text = FormatDateAndTime(clock_.LocalNow(), format_);
    text += ";crs=";
    AppendFixed(text, dc && dc->course ? *dc->course : kLogNoFigure, 5, 1, separator);
    text += ";dist=";
    AppendFixed(text, dc ? dc->distanceNm : kLogNoFigure, 6, 1, separator);
    if (!reason.empty()) {
        text += ';';
        text += reason;
    }
    text += ";msg ignored=\"";
    text += line;
    text += "\"\r\n";
    (void)writer_.AppendToFile(ignoredLogPath_, text);
}

// The steps an "AIR", "ID" or "STA" line shares: its time (when some use wants it), then under
// the write lock the slot of its Mode-S ident (field 5), which `change` edits. An ident not in
// the table gets a new slot when `unknown` says so, else the line changes nothing.
template <typename Change>
void FeedEngine::ChangeSlotOf(const SplitFields& fields, UnknownIdent unknown, Change change) {
    if (LineTimeWanted()) (void)LineTime(fields);
    const std::string_view ident = fields[3];
    auto lock = lock_.Hold();
    const int index = FindSlot(ident);
    if (index != FlightTable::kSlots) {
        change(flights_.MutableSlot(index));
    } else if (unknown == UnknownIdent::Allocate) {
        // A new aircraft: allocated (taking the least recently seen slot when the table is
        // full) with status "1" and lastSeen set by the allocation.
        AllocateFor(ident);
    }
}

// "AIR": 5 Mode-S ident. Creates or revives the aircraft's slot.
void FeedEngine::HandleAirLine(std::string_view line) {
    ChangeSlotOf(SplitFields(line, 4), UnknownIdent::Allocate,
                 [](TFlight& slot) { slot.status = SlotStatus::Added; });
}

// "ID,": 5 Mode-S ident, 11 callsign. Never creates a slot.
void FeedEngine::HandleIdLine(std::string_view line) {
    const SplitFields fields(line, 3);
    ChangeSlotOf(fields, UnknownIdent::Ignore, [&](TFlight& slot) {
        slot.flight.assign(fields[9]);
        NoteMessage(slot, currentTimeText_);
    });
}

// "STA": 5 Mode-S ident, 11 status code. "RM" is the only way a slot is freed.
void FeedEngine::HandleStaLine(std::string_view line) {
    const SplitFields fields(line, 4);
    ChangeSlotOf(fields, UnknownIdent::Ignore, [&](TFlight& slot) {
        if (const std::optional<SlotStatus> status = StatusOfCode(fields[9])) {
            slot.status = *status;
        }
        NoteMessage(slot, currentTimeText_);
    });
}

}  // namespace drevanto
