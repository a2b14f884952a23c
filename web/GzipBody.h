// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An answer's body compressed for a client that accepts gzip (RFC 1952, zlib's deflate).

#include <string>
#include <string_view>

#include "WebRequest.h"

namespace drevanto {

// True when an Accept-Encoding header value accepts gzip: "gzip" (or "x-gzip", or "*") listed
// without "q=0".
bool AcceptsGzip(std::string_view acceptEncoding);

// The whole body (`body`, then the pieces, one at a time: the plain text is never held whole)
// as one gzip member. Compressed at zlib's fastest level: a week's heatmap (4 MB of JSON) in
// some tens of milliseconds, to about a tenth of its size.
std::string GzipBody(const WebAnswer& answer);

}  // namespace drevanto
