// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files that must never be left half-written (plot files, outline files, the settings file,
// the blacklist's default file) are written to a temporary file in the same folder, flushed
// to disk and renamed over the target. A crash or a full disk leaves the previous file intact.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Result.h"

namespace drevanto {

// Hands a file's content over piece by piece, in order: calls `put` with each piece.
using ContentPieces = std::function<void(const std::function<void(std::string_view)>& put)>;

// The file layer used by every writer of the program. The default writes to disk; tests
// replace it to simulate a disk that fills up after N bytes.
class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // Replaces `path` with `content` as one step. On failure the system's reason ("No space
    // left on device", "Permission denied"); the previous file, if any, is then unchanged and
    // no temporary file is left behind.
    virtual Result<void> ReplaceFile(const std::string& path, std::string_view content) = 0;
    // The same with the content handed over in pieces, so that a large file is never held
    // whole. This default gathers the pieces and calls ReplaceFile.
    virtual Result<void> ReplaceFileInPieces(const std::string& path, const ContentPieces& content);
    // Appends to `path`, creating it when missing; on failure the system's reason.
    virtual Result<void> AppendToFile(const std::string& path, std::string_view content) = 0;
};

class DiskFileWriter : public FileWriter {
  public:
    Result<void> ReplaceFile(const std::string& path, std::string_view content) override;
    // Writes each piece to the temporary file as it comes.
    Result<void> ReplaceFileInPieces(const std::string& path,
                                     const ContentPieces& content) override;
    Result<void> AppendToFile(const std::string& path, std::string_view content) override;

  protected:
    // Writes `data` to the open descriptor; a test writer overrides it to fail after N bytes.
    virtual bool WriteAll(int fd, std::string_view data);
};

// The process-wide disk writer.
FileWriter& DefaultFileWriter();

// Reads at most `maxBytes` of a file; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path,
                                         std::size_t maxBytes = 64u * 1024u * 1024u);

// Removes the temporary files that an interrupted replacement (a killed process, a power cut)
// left in `folder`: files named "<target>.tmp-XXXXXX". The targets themselves are never
// touched. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::string& folder);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace drevanto
