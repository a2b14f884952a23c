// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framing of the station's own binary files (the rolling windows, the coverage heatmap, the
// record owners and the daily history): an 8-byte magic, a little-endian 32-bit version, then
// records, each followed by the little-endian CRC-32 of its bytes. A reader takes every record
// whose checksum holds and skips a damaged one; a truncated tail is ignored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drevanto {

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes);

inline constexpr std::size_t kRecordFileHeaderBytes = 8 + 4;
inline constexpr std::size_t kRecordCheckBytes = 4;

// The magic (8 characters) and the version.
std::string RecordFileHeader(std::string_view magic, std::uint32_t version);

// Appends the checksum of the record that starts at `recordStart` in `out` and runs to its end.
void SealRecord(std::string& out, std::size_t recordStart);

// The records after the header, or nothing for a file of another magic or version.
std::optional<std::string_view> RecordFileBody(std::string_view bytes, std::string_view magic,
                                               std::uint32_t version);

// Whether the `size` bytes at `at` are followed by their checksum; false when the bytes or the
// checksum run past the end.
bool RecordSound(std::string_view body, std::size_t at, std::size_t size);

// Calls `take(record)` for each sound record of `size` bytes in `body`, in order, skipping
// damaged ones and ignoring a truncated tail.
template <typename Take>
void ForEachSoundRecord(std::string_view body, std::size_t size, Take&& take) {
    for (std::size_t at = 0; at + size + kRecordCheckBytes <= body.size();
         at += size + kRecordCheckBytes) {
        if (RecordSound(body, at, size)) take(body.substr(at, size));
    }
}

// Reads up to `size` bytes into `to`; fewer only at the end of the file (or on a read error).
using ReadFileBytesInto = std::function<std::size_t(char* to, std::size_t size)>;

// A reader of the bytes in memory.
ReadFileBytesInto ReadFromBytes(std::string_view bytes);

// Reads a file in exact amounts (a header, then record by record), at most `limit` bytes in
// all, so that a file is loaded without holding it whole.
class ExactReader {
  public:
    ExactReader(const ReadFileBytesInto& read, std::size_t limit) : read_(read), left_(limit) {}
    // Appends the next `size` bytes to `buffer`; false (with what could be read appended) when
    // the file or the limit ends first.
    bool Append(std::string& buffer, std::size_t size);

  private:
    const ReadFileBytesInto& read_;
    std::size_t left_;
};

// For a file of this magic and version, calls `take(record)` for each sound record of `size`
// bytes, in order; returns how many records `take` accepted (returned true). 0 for another file.
template <typename Take>
int LoadSoundRecords(std::string_view bytes, std::string_view magic, std::uint32_t version,
                     std::size_t size, Take&& take) {
    const std::optional<std::string_view> body = RecordFileBody(bytes, magic, version);
    int taken = 0;
    if (body)
        ForEachSoundRecord(*body, size, [&](std::string_view r) { taken += take(r) ? 1 : 0; });
    return taken;
}

}  // namespace drevanto
