// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a recorded feed: plain or gzip-compressed text in pieces of a chosen size.

#include <zlib.h>

#include <string>
#include <vector>

#include "Result.h"

namespace drevanto {

class FeedReader {
  public:
    explicit FeedReader(const std::string& path);
    ~FeedReader();
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Fills `buffer` (every piece but the last has its full size); returns the bytes read, 0 at
    // the end, -1 on a read or decompression error.
    long Read(std::vector<char>& buffer);
    // What went wrong, in zlib's words (or the system's for a failed read).
    std::string ErrorText() const;
    // True when the file is plain text rather than gzip data (known after the first Read).
    bool IsPlain() const { return file_ != nullptr && gzdirect(file_) == 1; }

  private:
    gzFile file_;
};

// Checks that the file can be read before anything is written, and returns the size of its
// text, or the reason it cannot be read. Compressed data is read once to the end (damage can lie
// anywhere in it); a plain file is opened and read from, and its size is the file's.
Result<long long> CheckReadable(const std::string& path);

}  // namespace drevanto
