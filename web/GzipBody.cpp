// SPDX-License-Identifier: GPL-3.0-or-later
#include "GzipBody.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <new>

namespace drevanto {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A quality value of 0 ("q=0", "q=0.0", "q=0.000") refuses the coding.
bool Refused(std::string_view parameters) {
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view p = Trim(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view()
                                                         : parameters.substr(semicolon + 1);
        if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || Trim(p.substr(1)).front() != '=') {
            continue;
        }
        const std::string_view value = Trim(Trim(p.substr(1)).substr(1));
        return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
    }
    return false;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
    bool gzip = false;
    bool any = false;
    bool gzipNamed = false;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = Trim(item.substr(0, semicolon));
        const bool refused =
            semicolon != std::string_view::npos && Refused(item.substr(semicolon + 1));
        if (EqualsNoCase(coding, "gzip") || EqualsNoCase(coding, "x-gzip")) {
            gzipNamed = true;
            gzip = !refused;
        } else if (coding == "*") {
            any = !refused;
        }
    }
    return gzipNamed ? gzip : any;
}

std::string GzipBody(const WebAnswer& answer) {
    z_stream z{};
    // 15 + 16: a 32 KB window with the gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    std::string out;
    out.reserve(answer.body.size() / 4 + 4096);
    const auto put = [&](std::string_view text, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        for (;;) {
            const std::size_t room = std::max<std::size_t>(text.size() / 8, 16384);
            const std::size_t used = out.size();
            out.resize(used + room);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(room);
            const int status = deflate(&z, flush);
            out.resize(used + room - z.avail_out);
            if (status == Z_STREAM_END) return;
            if (status != Z_OK && status != Z_BUF_ERROR) throw std::bad_alloc();  // only memory
            if (z.avail_in == 0 && z.avail_out != 0 && flush == Z_NO_FLUSH) return;
        }
    };
    put(answer.body, Z_NO_FLUSH);
    if (answer.pieces) {
        std::string piece;
        for (std::size_t i = 0; i < answer.pieces->Count(); ++i) {
            piece.clear();
            answer.pieces->Append(i, piece);
            put(piece, Z_NO_FLUSH);
        }
    }
    put({}, Z_FINISH);
    deflateEnd(&z);
    out.shrink_to_fit();
    return out;
}

}  // namespace drevanto
