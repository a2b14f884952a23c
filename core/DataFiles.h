// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's caption and the names of the files it keeps. The files keep the kelvadrome
// names of the display software whose files Drevanto reads and writes: existing plot files
// load as they are, and the map tools that read the outline files find them under the names
// they know.

#include <string>
#include <string_view>

namespace drevanto {

struct DateTime;

// The caption of every message box and question, and the tray icon's tooltip.
inline constexpr const char* kProgramCaption = "Drevanto";

// The data folder (below the program's folder or the user's data location).
inline constexpr const char* kDataFolderName = "kelvadrome1/";
// The settings file, and the receiver software's file the home position may come from.
inline constexpr const char* kSettingsFileName = "kelvadrome.ini";
inline constexpr const char* kBaseStationFileName = "basestation.ini";
// The blacklist file.
inline constexpr const char* kBlacklistFileName = "kelvadrome1.blacklist.txt";
// The default plot file's base name (".dat", ".max" and ".hex" files; dated ones add the date).
inline constexpr const char* kPlotBaseName = "kelvadrome1";
// The ignored-position log.
inline constexpr const char* kIgnoredLogFileName = "kelvadrome1.log";
// The outline files' base name (in the outlines folder; ".out", dated ones add the date) and
// the map exports' suggested names.
inline constexpr const char* kOutlineBaseName = "kelvadrome";
// The reception quality cells per UTC day (plot/QualityCells.h), and the operator's notes of
// changes to the receiver (read, never written).
inline constexpr const char* kQualityFileName = "quality.dat";
inline constexpr const char* kChangesFileName = "changes.txt";

// How a saved file is dated: not at all, by the day ("BASE.yyyy-mm-dd") or by the minute
// ("BASE.yyyy-mm-dd.hh-nn"), in local time; file names never depend on the regional formats.
enum class FileDating { Undated, Day, Minute };
// `base`, dated by `dating` at `local`, then `extension` (".out"; empty for none).
std::string DatedFileName(std::string_view base, FileDating dating, const DateTime& local,
                          std::string_view extension = {});

}  // namespace drevanto
