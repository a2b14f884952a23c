// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What drevanto-feedsim counts of the lines it sends: the positions a station would enter.

#include <string>
#include <string_view>

#include "FeedSimOptions.h"
#include "trigo.h"

namespace drevanto::feedsim {

// The positions a station would enter into its range: MSG 2 and 3 lines with an altitude in a
// band and a latitude and longitude (neither 0) within the counting distance of home, measured
// with the station's own great-circle routine.
class PositionCounter {
  public:
    explicit PositionCounter(const Options& options)
        : from_(options.home ? options.home->homeLatitude : 0.0,
                options.home ? options.home->homeLongitude : 0.0),
          withinNm_(options.countWithinNm.value_or(0.0)),
          on_(options.countWithinNm.has_value()) {}

    // The counted positions among the CR LF-ended lines of `text`.
    long long Count(std::string_view text) const;

  private:
    bool Counted(std::string_view line) const;

    GreatCircleFrom from_;
    double withinNm_;
    bool on_;
};

// "LINES lines", and with --count-within ", POSITIONS positions within NM NM".
std::string CountText(const Options& options, long long lines, long long positions);

}  // namespace drevanto::feedsim
