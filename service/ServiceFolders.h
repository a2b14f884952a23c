// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders drevantod writes into, made ready before anything else runs: a folder that
// cannot be made or written ends the service at once with a clear message, instead of a
// station that silently saves nothing (the window's behaviour, which a service must not copy).

#include <string>

namespace drevanto {

struct FolderCheck {
    bool ok = false;
    std::string message;  // why not, when !ok
};

// Creates `folder` (with its parents) when missing and proves that a file can be created and
// removed in it. `what` names the folder in the message ("data folder", "outlines folder").
FolderCheck PrepareWritableFolder(const std::string& folder, const std::string& what);

// Checks a folder that is made only when a file is first written into it (the outlines
// folder: a service whose settings write no outline file leaves no empty folder behind). An
// existing `folder` must be a folder a file can be created in, as PrepareWritableFolder proves;
// for a missing one, the nearest existing folder above it must be. Makes nothing.
FolderCheck CheckFolderForLater(const std::string& folder, const std::string& what);

}  // namespace drevanto
