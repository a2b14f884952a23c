// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldReader.h"

#include "ByteScan.h"
#include "Number.h"

namespace drevanto {

namespace {

// Codes 0 to 32 include NUL, tab, LF, CR and space; bytes from 128 up are not counted as blank.
constexpr bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

FieldText BeginFields(std::string_view line, std::size_t prefixLength) {
    FieldText text;
    // A prefix that reaches the line's end leaves the rest empty, and the closing comma then makes
    // the first field an empty one. For example, "MSG,1,2" with prefix 4 gives "1,2".
    if (prefixLength < line.size()) {
        text.rest = line.substr(prefixLength, kMaxFieldTextLength);
    }
    text.closingComma = true;
    return text;
}

std::string_view TakeField(FieldText& text) {
    // Fields are a few characters long: a plain loop beats a library call per field.
    const char* const begin = text.rest.data();
    const char* const end = begin + text.rest.size();
    const char* p = begin;
    while (p != end && *p != ',') ++p;
    std::string_view field;
    if (p != end) {
        field = std::string_view(begin, static_cast<std::size_t>(p - begin));
        text.rest = std::string_view(p + 1, static_cast<std::size_t>(end - p - 1));
    } else if (text.closingComma) {
        field = text.rest;
        text.rest = {};
        text.closingComma = false;
    } else {
        return {};
    }
    while (!field.empty() && IsControlOrBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsControlOrBlank(field.back())) field.remove_suffix(1);
    return field;
}

void SkipFields(FieldText& text, int count) {
    const char* p = text.rest.data();
    const char* const end = p + text.rest.size();
    for (int i = 0; i < count; ++i) {
        while (p != end && *p != ',') ++p;
        // Running out of commas uses up the closing comma too, as the same number of TakeField
        // calls would. Skipping 2 of "a,b" leaves no field; skipping 1 leaves "b".
        if (p == end) {
            text.rest = {};
            text.closingComma = false;
            return;
        }
        ++p;
    }
    text.rest = std::string_view(p, static_cast<std::size_t>(end - p));
}

SplitFields::SplitFields(std::string_view line, std::size_t prefixLength, int fieldsWanted) {
    const FieldText text = BeginFields(line, prefixLength);
    text_ = text.rest.data();
    textEnd_ = text_ + text.rest.size();
    scan_ = text_;
    ScanUntil(fieldsWanted);
}

SplitFields::SplitFields(std::string_view line, std::size_t prefixLength, const char* const* commas,
                         int count) {
    const FieldText text = BeginFields(line, prefixLength);
    text_ = text.rest.data();
    textEnd_ = text_ + text.rest.size();
    // As a scan would leave it: at most kMaxSplitFields ends, none beyond the text's limit.
    for (int i = 0; i < count && found_ < kMaxSplitFields && commas[i] < textEnd_; ++i) {
        ends_[found_++] = commas[i];
    }
    // With all kMaxSplitFields ends recorded, a later scan starts after the last one; otherwise
    // every comma is already known and scan_ sits at the end, so ScanUntil finds nothing more.
    scan_ = found_ == kMaxSplitFields ? ends_[found_ - 1] + 1 : textEnd_;
}

void SplitFields::ScanUntil(int count) {
    // The clamp keeps ends_ from overflowing, whatever count a caller asks for.
    if (count > kMaxSplitFields) count = kMaxSplitFields;
    if (found_ >= count) return;
    const char* p = scan_;
    if constexpr (scan::kVectorMasks) {
        // Sixteen bytes at a time: the commas of a block come out as a bit mask.
        for (; textEnd_ - p >= 16; p += 16) {
            unsigned mask = scan::CommaMaskVector(p);
            while (mask != 0) {
                // The lowest set bit is the first comma left in the block; mask &= mask - 1 clears
                // it for the next one.
                const char* comma = p + __builtin_ctz(mask);
                ends_[found_++] = comma;
                if (found_ == count) {
                    scan_ = comma + 1;
                    return;
                }
                mask &= mask - 1;
            }
        }
        if (p != textEnd_ && textEnd_ - text_ >= 16) {
            // The last bytes: the sixteen that end the text, those scanned already shifted out.
            const char* const block = textEnd_ - 16;
            // For a 20-byte text, p is text_ + 16 after one block. The block starts at text_ + 4,
            // and the shift by 12 leaves only the bits of the last four bytes, so ctz counts from
            // p.
            unsigned mask = scan::CommaMaskVector(block) >> (p - block);
            while (mask != 0) {
                const char* comma = p + __builtin_ctz(mask);
                ends_[found_++] = comma;
                if (found_ == count) {
                    scan_ = comma + 1;
                    return;
                }
                mask &= mask - 1;
            }
            scan_ = textEnd_;
            return;
        }
    }
    // Texts under 16 bytes, or builds without vector masks, take this byte loop.
    for (; p != textEnd_; ++p) {
        if (*p != ',') continue;
        ends_[found_++] = p;
        if (found_ == count) {
            scan_ = p + 1;
            return;
        }
    }
    scan_ = textEnd_;
}

std::optional<double> FilterRangeFromChoice(std::string_view choiceText, char decimalSeparator) {
    // Only the exact, case-sensitive text "NEVER" maps to 999; "never" goes on to ScanDecimal.
    if (choiceText == "NEVER") return 999.0;
    return ScanDecimal(choiceText, decimalSeparator);
}

}  // namespace drevanto
