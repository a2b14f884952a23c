// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-fault tests start copies of their own binary as child processes: one that saves
// plot files in a loop until it is killed, one that fills a small tmpfs in a private mount
// namespace. The test binary's main asks RunFaultChild first; it returns nothing when the
// process is not such a child.

#include <optional>

namespace drevanto::hardening {

// Environment variable naming the child's role ("saver" or "tmpfs") and the folder it works in.
inline constexpr const char* kFaultChildRole = "DREVANTO_FAULT_CHILD";
inline constexpr const char* kFaultChildFolder = "DREVANTO_FAULT_FOLDER";
// The first version number the saver writes.
inline constexpr const char* kFaultChildVersion = "DREVANTO_FAULT_VERSION";

// The child's exit code when this process is a fault child, otherwise nothing.
std::optional<int> RunFaultChild();

}  // namespace drevanto::hardening
