// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radar display: the range plot drawn as a polar diagram on a 180 x 180 picture,
// north up, east right, the home station at pixel (90, 90). Grey range rings every 60 NM and
// grey diagonals and cross; one closed outline through the farthest distance of each degree,
// lime for a single band (positions 0 to 3), yellow for all bands (position 4). Theoretical
// range rings, when given, are drawn as white dashed lines below the outline.
//
// At a device pixel ratio of 1 every line and ring is one pixel wide and drawn pixel by pixel
// here, so the picture is the same on every platform and tests can read exact pixels: lines
// leave out their last point, rings are inscribed in their box with the right and bottom edges
// excluded. On a screen with more device pixels per pixel (a scaled desktop) the same figure
// is drawn in the screen's own pixels, its lines and rings still one (device-independent)
// pixel wide, so that it is as sharp as the text beside it.

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <span>
#include <vector>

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
// and a band position (0 to 3 one band, 4 all bands; others are clamped into 0..4), with the
// given theoretical rings. Each ring is a closed dashed line through its degrees that hold a
// distance, in degree order (degrees without one are bridged; a ring with fewer than two such
// degrees is not drawn). The dash runs 3 pixels on, 3 off along the whole ring.
// `ratio` is the screen's device pixel ratio: above 1 the picture has ceil(180 x ratio) device
// pixels a side and that ratio set (it still measures 180 x 180 device-independent pixels);
// ratios up to 1 give the pixel-exact picture. Ratios above kLargestPixelRatio are taken as it.
QImage RenderRadar(const RangePlot& plot, int rangeNm, int bandPosition,
                   std::span<const RangeRing> theoreticalRings = {}, qreal ratio = 1.0);

// The largest device pixel ratio the pictures are drawn for.
inline constexpr qreal kLargestPixelRatio = 8.0;

// The range label's text: "Range: " + range + " NM".
QString RangeLabelText(int rangeNm);

// The display draws what it is given (the plot the station picks: since the last clear, or one of
// the rolling windows; the range scale; the band position; the theoretical rings) and shows
// the last rendered picture at its natural size. Every setter renders the picture again;
// Redraw() does so after the plot's contents changed.
class RadarDisplay : public QWidget {
    Q_OBJECT

  public:
    explicit RadarDisplay(QWidget* parent = nullptr);

    // The plot to draw, kept by pointer (not owned): it must stay alive until another plot is
    // set or the display is gone. Null draws an empty plot.
    void SetPlot(const RangePlot* plot);
    void SetRangeNm(int rangeNm);
    void SetBandPosition(int bandPosition);
    void SetTheoreticalRings(std::vector<RangeRing> rings);

    // Renders the picture again from the state above.
    void Redraw();
    // SetPlot(&plot) with the range scale and band position, rendered once.
    void Redraw(const RangePlot& plot, int rangeNm, int bandPosition);

    const RangePlot* Plot() const { return plot_; }
    int RangeNm() const { return rangeNm_; }
    int BandPosition() const { return bandPosition_; }
    const std::vector<RangeRing>& TheoreticalRings() const { return rings_; }
    const QImage& Image() const { return image_; }

    QSize sizeHint() const override { return {kRadarSize, kRadarSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const RangePlot* plot_ = nullptr;
    int rangeNm_ = 240;
    int bandPosition_ = kBands;
    std::vector<RangeRing> rings_;
    QImage image_;
};

}  // namespace drevanto
