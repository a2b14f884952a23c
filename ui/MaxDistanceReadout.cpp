// SPDX-License-Identifier: GPL-3.0-or-later
#include "MaxDistanceReadout.h"

#include <QLineEdit>
#include <QWidget>
#include <string>

#include "RangePlot.h"

namespace drevanto {

namespace {

constexpr std::array<const char*, 6> kBoxNames = {
    "maxModeSEdit",    "maxLatitudeEdit", "maxLongitudeEdit",
    "maxAltitudeEdit", "maxDistanceEdit", "maxTrackEdit",
};

}  // namespace

MaxDistanceReadout::MaxDistanceReadout(QWidget* group) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = group->findChild<QLineEdit*>(QString::fromLatin1(kBoxNames[i]));
    }
}

void MaxDistanceReadout::Show(const MaxDistanceTexts& texts) {
    const std::array<const std::string*, 6> values = {&texts.modeS,     &texts.latitude,
                                                      &texts.longitude, &texts.altitude,
                                                      &texts.distance,  &texts.track};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const QString value = QString::fromStdString(*values[i]);
        if (boxes_[i]->text() != value) boxes_[i]->setText(value);
    }
}

}  // namespace drevanto
