#pragma once
// Reading one feed line field by field, and turning field text into numbers.
//
// A line is read left to right: BeginFields skips the message kind prefix and limits the text
// to 255 characters; each TakeField then cuts the next comma-separated field off the front.
// Everything works on views into the caller's line: nothing is copied or allocated, so the line
// must outlive the FieldText.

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

// The value of a decimal number, or -999 when `text` is no number. Accepted: optional blanks
// around it, an optional sign, digits with at most one decimal mark (a point always; the
// regional `decimalSeparator` as well), at least one digit (".5" and "5." are numbers), and an
// optional exponent (E or e, optional sign, digits). Nothing else: no "inf", "nan", hex or
// thousands separators. A value beyond the range of a double gives -999; one too small to be
// represented gives 0.
double ParseNumber(std::string_view text, char decimalSeparator);

// The filter range of an "Ignore beyond" choice text: "NEVER" is 999 NM, anything else its
// number (-999 when it is none).
double FilterRangeFromChoice(std::string_view choiceText, char decimalSeparator);

}  // namespace drevanto
