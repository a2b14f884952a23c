// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "LittleEndian.h"

namespace drevanto {

std::uint32_t Crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32_z(
        crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string RecordFileHeader(std::string_view magic, std::uint32_t version) {
    std::string out(magic.substr(0, 8));
    AppendLittleEndian(out, version, 4);
    return out;
}

void SealRecord(std::string& out, std::size_t recordStart) {
    AppendLittleEndian(out, Crc32(std::string_view(out).substr(recordStart)), 4);
}

std::optional<std::string_view> RecordFileBody(std::string_view bytes, std::string_view magic,
                                               std::uint32_t version) {
    if (bytes.size() < kRecordFileHeaderBytes || bytes.substr(0, 8) != magic.substr(0, 8) ||
        ReadLittleEndian(bytes, 8, 4) != version) {
        return std::nullopt;
    }
    return bytes.substr(kRecordFileHeaderBytes);
}

bool RecordSound(std::string_view body, std::size_t at, std::size_t size) {
    if (at > body.size() || size > body.size() - at ||
        body.size() - at - size < kRecordCheckBytes) {
        return false;
    }
    return Crc32(body.substr(at, size)) == ReadLittleEndian(body, at + size, 4);
}

ReadFileBytesInto ReadFromBytes(std::string_view bytes) {
    return [bytes](char* to, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(to, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

bool ExactReader::Append(std::string& buffer, std::size_t size) {
    if (size > left_) return false;
    // The buffer grows a piece at a time as the bytes arrive: a damaged length field costs no
    // more memory than the bytes the file really holds.
    constexpr std::size_t kPiece = 64 * 1024;
    const std::size_t end = buffer.size() + size;
    while (buffer.size() < end) {
        const std::size_t start = buffer.size();
        const std::size_t want = std::min(kPiece, end - start);
        buffer.resize(start + want);
        std::size_t got = 0;
        while (got < want) {
            const std::size_t n = read_(buffer.data() + start + got, want - got);
            if (n == 0) break;
            got += n;
        }
        buffer.resize(start + got);
        left_ -= got;
        if (got < want) return false;
    }
    return true;
}

}  // namespace drevanto
