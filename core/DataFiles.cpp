// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFiles.h"

#include "TimeText.h"

namespace drevanto {

std::string DatedFileName(std::string_view base, FileDating dating, const DateTime& local,
                          std::string_view extension) {
    const RegionalFormat plain;
    std::string name(base);
    if (dating == FileDating::Day) name += "." + FormatDateTime("yyyy-mm-dd", local, plain);
    if (dating == FileDating::Minute)
        name += "." + FormatDateTime("yyyy-mm-dd.hh-nn", local, plain);
    name += extension;
    return name;
}

}  // namespace drevanto
