#pragma once
// The radar display: the range plot drawn as a polar diagram on the 180 x 180 picture `Image1`,
// north up, east right, the home station at pixel (90, 90). Grey range rings every 60 NM and
// grey diagonals and cross; one closed outline through the farthest distance of each degree,
// lime for a single band (positions 0 to 3), yellow for all bands (position 4).
//
// Every line and ring is one pixel wide and drawn pixel by pixel here, so the picture is the
// same on every platform and tests can read exact pixels: lines leave out their last point,
// rings are inscribed in their box with the right and bottom edges excluded.

#include <QImage>
#include <QString>
#include <QWidget>

#include "RangePlot.h"

namespace drevanto {

inline constexpr int kRadarSize = 180;
inline constexpr int kRadarCentre = 90;

struct PolarOffsetNm {
    double east = 0.0;
    double north = 0.0;
};

// r x sin(a) east and r x cos(a) north for a bearing of `degree` whole degrees.
PolarOffsetNm PolarOffset(int degree, double distanceNm);

// Nearest whole number, an exact half going to the even number.
long long RoundHalfEven(double value);

// The radius in pixels of range ring k (1..6) at a range scale of `rangeNm`.
int RingRadius(int k, int rangeNm);

// The picture of the store for a range scale (60 to 360 NM; anything below 1 is taken as 1)
// and a band position (0 to 3 one band, 4 all bands; others are clamped into 0..4).
QImage RenderRadar(const RangePlot& plot, int rangeNm, int bandPosition);

// The range label's text: "Range: " + range + " NM".
QString RangeLabelText(int rangeNm);

// `Image1`: shows the last rendered picture at its natural size.
class RadarDisplay : public QWidget {
    Q_OBJECT

  public:
    explicit RadarDisplay(QWidget* parent = nullptr);

    // Redraws the whole picture from the store.
    void Redraw(const RangePlot& plot, int rangeNm, int bandPosition);
    const QImage& Image() const { return image_; }

    QSize sizeHint() const override { return {kRadarSize, kRadarSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
};

}  // namespace drevanto
