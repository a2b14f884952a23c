// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Max distance" read-outs: the six read-only boxes of the max distance group (Mode-S id,
// latitude, longitude, altitude, distance, track), shown from the record's texts. The boxes are
// made with the window's other controls; the read-out finds them by their object names.

#include <array>

class QLineEdit;
class QWidget;

namespace drevanto {

struct MaxDistanceTexts;

class MaxDistanceReadout {
  public:
    // The boxes below `group` (the "maxDistanceGroup" group box).
    explicit MaxDistanceReadout(QWidget* group);

    // Shows `texts`; a box whose text is already the same is left alone (no repaint).
    void Show(const MaxDistanceTexts& texts);

  private:
    // In the order of MaxDistanceTexts' fields as shown: Mode-S id, latitude, longitude,
    // altitude, distance, track.
    std::array<QLineEdit*, 6> boxes_{};
};

}  // namespace drevanto
