// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Little-endian whole numbers of the station's own binary files (the rolling windows, the
// coverage heatmap, the record owners and the daily history).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drevanto {

// Appends the low `bytes` bytes (at most 8) of `value`, lowest first.
inline void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    char image[8];
    for (int i = 0; i < bytes; ++i) {
        image[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    out.append(image, static_cast<std::size_t>(bytes));
}

// The `count`-byte number at `at`; the caller has checked that the bytes are there.
inline std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint64_t>(static_cast<unsigned char>(
                                   bytes[at + static_cast<std::size_t>(i)]));
    }
    return value;
}

}  // namespace drevanto
