// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading one feed line field by field, and turning field text into numbers.
//
// A line is read left to right: BeginFields skips the message kind prefix and limits the text
// to 255 characters; each TakeField then cuts the next comma-separated field off the front.
// Everything works on views into the caller's line: nothing is copied or allocated, so the line
// must outlive the FieldText.

#include <cstddef>
#include <optional>
#include <string_view>

namespace drevanto {

// The part of a line not yet split into fields. It behaves as if a comma followed `rest`
// (closingComma), so the last field of a line is read like all others; once that comma is
// used up every further field is empty.
struct FieldText {
    std::string_view rest;
    bool closingComma = false;
};

inline constexpr std::size_t kMaxFieldTextLength = 255;

// The characters after the first `prefixLength` of `line` (4 for "MSG,", "AIR,", "STA,"; 3 for
// "ID,"), at most 255 of them, followed by one comma. Characters beyond are never read.
FieldText BeginFields(std::string_view line, std::size_t prefixLength);

// The next field: the text before the next comma with leading and trailing characters of code
// 32 or less removed. Without a comma left the field is empty.
std::string_view TakeField(FieldText& text);

// Skips `count` fields.
void SkipFields(FieldText& text, int count);

// A line split into fields in one pass, for handlers that read several fields of it: field i
// is what the (i+1)-th TakeField after BeginFields(line, prefixLength) gives, for i below
// kMaxSplitFields. The scan may stop once the first `fieldsWanted` fields are known and go on
// later (ScanRest), so that a caller can start work on those first. Fields are trimmed only
// when read.
class SplitFields {
  public:
    static constexpr int kMaxSplitFields = 22;

    explicit SplitFields(std::string_view line, std::size_t prefixLength,
                         int fieldsWanted = kMaxSplitFields);
    // A line whose writer knows where its commas are: `commas` are all `count` commas after
    // the first `prefixLength` characters, in order. The fields are those splitting the line
    // gives, without scanning it.
    SplitFields(std::string_view line, std::size_t prefixLength, const char* const* commas,
                int count);

    // Scans the rest of the line (up to kMaxSplitFields fields).
    void ScanRest() { ScanUntil(kMaxSplitFields); }

    // Field `index`; it must lie within the fields scanned so far.
    std::string_view operator[](int index) const {
        if (index > found_ || index >= kMaxSplitFields) return {};
        const char* begin = index == 0 ? text_ : ends_[index - 1] + 1;
        const char* end = index < found_ ? ends_[index] : textEnd_;
        while (begin != end && static_cast<unsigned char>(*begin) <= 32) ++begin;
        while (begin != end && static_cast<unsigned char>(end[-1]) <= 32) --end;
        return {begin, static_cast<std::size_t>(end - begin)};
    }

  private:
    // Records comma positions from scan_ on until `count` are known or the text ends.
    void ScanUntil(int count);

    // Field i spans ends_[i - 1] + 1 (text start for i = 0) to ends_[i]; found_ fields have an
    // end, the one after them runs to the end of the text and the rest are empty.
    const char* text_ = nullptr;
    const char* textEnd_ = nullptr;
    const char* scan_ = nullptr;  // the first byte not yet scanned
    int found_ = 0;
    const char* ends_[kMaxSplitFields];
};

// The filter range of an "Ignore beyond" choice text: "NEVER" is 999 NM, anything else its
// number (ScanDecimal's grammar); nothing when it is none.
std::optional<double> FilterRangeFromChoice(std::string_view choiceText, char decimalSeparator);

}  // namespace drevanto
