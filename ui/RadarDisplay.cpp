// SPDX-License-Identifier: GPL-3.0-or-later
#include "RadarDisplay.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace drevanto {

namespace {

constexpr QRgb kBackground = qRgb(0, 128, 0);
constexpr QRgb kGrid = qRgb(128, 128, 128);
constexpr QRgb kBandOutline = qRgb(0, 255, 0);
constexpr QRgb kAllBandsOutline = qRgb(255, 255, 0);
constexpr QRgb kTheoreticalRing = qRgb(255, 255, 255);

// The dash of a theoretical ring: this many pixels drawn, then as many left out.
constexpr int kDashPixels = 3;

// Outline corners farther out than this are pulled in: they lie far outside the picture
// anyway, and it keeps a corrupt distance (huge or not a number) from stalling the drawing
// or overflowing the pixel arithmetic.
constexpr long long kFarPixel = 32768;

void Plot(QImage& image, int x, int y, QRgb colour) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
    }
}

// Visits the pixels of a line from (x0, y0) up to but excluding (x1, y1) (Bresenham), in
// order; none when the two points are the same.
template <typename Visit>
void WalkLine(int x0, int y0, int x1, int y1, Visit&& visit) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        visit(x0, y0);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void DrawLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { Plot(image, x, y, colour); });
}

// As DrawLine, but only the pixels whose running count along the whole dashed line (`step`,
// carried from one segment to the next) falls in the drawn half of the dash.
void DrawDashedLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour, long long& step) {
    WalkLine(x0, y0, x1, y1, [&](int x, int y) {
        if (step % (2 * kDashPixels) < kDashPixels) Plot(image, x, y, colour);
        ++step;
    });
}

// The circle inscribed in the box (left, top) to (left + 2r, top + 2r), right and bottom
// edges excluded: pixel centres from left to left + 2r - 1, so its centre lies between pixels.
// Each column and each row gets its two crossing points, which gives a closed one-pixel ring.
void DrawRing(QImage& image, int centre, int r, QRgb colour) {
    if (r <= 0) {
        return;
    }
    const int first = centre - r;
    const int last = centre + r - 1;
    const double mid = (first + last) / 2.0;
    const double radius = r - 0.5;
    for (int i = first; i <= last; ++i) {
        const double d = i - mid;
        const double half = std::sqrt(std::max(0.0, radius * radius - d * d));
        const int near = static_cast<int>(std::floor(mid - half + 0.5));
        const int far = first + last - near;
        Plot(image, i, near, colour);  // column i, upper and lower crossing
        Plot(image, i, far, colour);
        Plot(image, near, i, colour);  // row i, left and right crossing
        Plot(image, far, i, colour);
    }
}

int ToPixel(double offsetPixels) {
    if (!std::isfinite(offsetPixels)) {
        return 0;
    }
    const double clamped = std::clamp(offsetPixels, -double(kFarPixel), double(kFarPixel));
    return static_cast<int>(RoundHalfEven(clamped));
}

std::pair<int, int> OutlinePixel(int degree, double distanceNm, int rangeNm) {
    const PolarOffsetNm offset = PolarOffset(degree, distanceNm);
    const double scale = 2.0 * rangeNm;
    return {kRadarCentre + ToPixel(offset.east / scale * kRadarSize),
            kRadarCentre - ToPixel(offset.north / scale * kRadarSize)};
}

double OutlineDistance(const RangePlot& plot, int degree, int bandPosition) {
    if (bandPosition < kBands) {
        return plot[bandPosition][degree].distanceNm;
    }
    double greatest = 0.0;
    for (int band = 0; band < kBands; ++band) {
        if (plot[band][degree].distanceNm > greatest) {
            greatest = plot[band][degree].distanceNm;
        }
    }
    return greatest;
}

bool HoldsDistance(double distanceNm) {
    return std::isfinite(distanceNm) && distanceNm > 0.0;
}

void DrawTheoreticalRing(QImage& image, const RangeRing& ring, int rangeNm) {
    std::vector<std::pair<int, int>> corners;
    for (int degree = 0; degree < kDegrees; ++degree) {
        if (HoldsDistance(ring.nm[degree])) {
            corners.push_back(OutlinePixel(degree, ring.nm[degree], rangeNm));
        }
    }
    if (corners.size() < 2) {
        return;
    }
    long long step = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& from = corners[i];
        const auto& to = corners[(i + 1) % corners.size()];
        DrawDashedLine(image, from.first, from.second, to.first, to.second, kTheoreticalRing, step);
    }
}

// The outline corner of a degree in the picture's device-independent coordinates, unrounded:
// the home station's pixel (90, 90) has its centre at (90.5, 90.5).
QPointF OutlinePoint(int degree, double distanceNm, int rangeNm) {
    const PolarOffsetNm offset = PolarOffset(degree, distanceNm);
    const double scale = 2.0 * rangeNm;
    const auto clamp = [](double pixels) {
        if (!std::isfinite(pixels)) return 0.0;
        return std::clamp(pixels, -double(kFarPixel), double(kFarPixel));
    };
    return {kRadarCentre + 0.5 + clamp(offset.east / scale * kRadarSize),
            kRadarCentre + 0.5 - clamp(offset.north / scale * kRadarSize)};
}

// The picture for a screen of `ratio` device pixels per pixel (above 1): the same figure as
// the pixel-exact one, drawn in the screen's own pixels. Lines and rings keep their width of
// one device-independent pixel and are drawn without smoothing, so the picture keeps its
// colours; positions that the exact picture rounds to whole pixels are kept to the device
// pixel.
QImage RenderRadarScaled(const RangePlot& plot, int rangeNm, int bandPosition,
                         std::span<const RangeRing> theoreticalRings, qreal ratio) {
    const int side = static_cast<int>(std::ceil(kRadarSize * ratio));
    QImage image(side, side, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackground);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen grid(QColor::fromRgb(kGrid), 1.0);
    grid.setCapStyle(Qt::FlatCap);
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    // A ring of radius r covers the pixels whose centres lie r - 0.5 from the point between
    // the four centre pixels.
    const QPointF ringCentre(kRadarCentre, kRadarCentre);
    for (int k = 1; k <= 6; ++k) {
        const int r = RingRadius(k, rangeNm);
        if (r > 0) painter.drawEllipse(ringCentre, r - 0.5, r - 0.5);
    }
    const auto line = [&painter](double x0, double y0, double x1, double y1) {
        painter.drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(x1 + 0.5, y1 + 0.5));
    };
    line(0, 0, 180, 180);
    line(0, 180, 180, 0);
    line(0, 90, 180, 90);
    line(90, 0, 90, 180);

    QPen dashed(QColor::fromRgb(kTheoreticalRing), 1.0);
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setJoinStyle(Qt::MiterJoin);
    // In units of the pen's width: kDashPixels on, kDashPixels off.
    dashed.setDashPattern({double(kDashPixels), double(kDashPixels)});
    painter.setPen(dashed);
    for (const RangeRing& ring : theoreticalRings) {
        QPolygonF corners;
        for (int degree = 0; degree < kDegrees; ++degree) {
            if (HoldsDistance(ring.nm[degree])) {
                corners << OutlinePoint(degree, ring.nm[degree], rangeNm);
            }
        }
        if (corners.size() >= 2) painter.drawPolygon(corners);
    }

    QPen outline(QColor::fromRgb(bandPosition == kBands ? kAllBandsOutline : kBandOutline), 1.0);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    QPolygonF corners;
    for (int degree = 0; degree < kDegrees; ++degree) {
        corners << OutlinePoint(degree, OutlineDistance(plot, degree, bandPosition), rangeNm);
    }
    painter.drawPolygon(corners);
    painter.end();
    return image;
}

}  // namespace

PolarOffsetNm PolarOffset(int degree, double distanceNm) {
    const double a = degree * std::numbers::pi / 180.0;
    return {distanceNm * std::sin(a), distanceNm * std::cos(a)};
}

long long RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    double result = down;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0.0)) {
        result = down + 1.0;
    }
    return static_cast<long long>(result);
}

int RingRadius(int k, int rangeNm) {
    return static_cast<int>(RoundHalfEven(5400.0 * k / std::max(rangeNm, 1)));
}

QImage RenderRadar(const RangePlot& plot, int rangeNm, int bandPosition,
                   std::span<const RangeRing> theoreticalRings, qreal ratio) {
    rangeNm = std::max(rangeNm, 1);
    bandPosition = std::clamp(bandPosition, 0, kBands);
    if (std::isfinite(ratio) && ratio > 1.0) {
        return RenderRadarScaled(plot, rangeNm, bandPosition, theoreticalRings,
                                 std::min(ratio, kLargestPixelRatio));
    }

    QImage image(kRadarSize, kRadarSize, QImage::Format_RGB32);
    image.fill(kBackground);

    for (int k = 1; k <= 6; ++k) {
        DrawRing(image, kRadarCentre, RingRadius(k, rangeNm), kGrid);
    }
    DrawLine(image, 0, 0, 180, 180, kGrid);
    DrawLine(image, 0, 180, 180, 0, kGrid);
    DrawLine(image, 0, 90, 180, 90, kGrid);
    DrawLine(image, 90, 0, 90, 180, kGrid);

    for (const RangeRing& ring : theoreticalRings) {
        DrawTheoreticalRing(image, ring, rangeNm);
    }

    const QRgb colour = bandPosition == kBands ? kAllBandsOutline : kBandOutline;
    const auto start = OutlinePixel(0, OutlineDistance(plot, 0, bandPosition), rangeNm);
    auto previous = start;
    for (int degree = 1; degree < kDegrees; ++degree) {
        const auto next =
            OutlinePixel(degree, OutlineDistance(plot, degree, bandPosition), rangeNm);
        DrawLine(image, previous.first, previous.second, next.first, next.second, colour);
        previous = next;
    }
    DrawLine(image, previous.first, previous.second, start.first, start.second, colour);
    return image;
}

QString RangeLabelText(int rangeNm) {
    return QStringLiteral("Range: %1 NM").arg(rangeNm);
}

RadarDisplay::RadarDisplay(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRadarSize, kRadarSize);
    image_ = QImage(kRadarSize, kRadarSize, QImage::Format_RGB32);
    image_.fill(kBackground);
}

void RadarDisplay::SetPlot(const RangePlot* plot) {
    plot_ = plot;
    Redraw();
}

void RadarDisplay::SetRangeNm(int rangeNm) {
    rangeNm_ = rangeNm;
    Redraw();
}

void RadarDisplay::SetBandPosition(int bandPosition) {
    bandPosition_ = bandPosition;
    Redraw();
}

void RadarDisplay::SetTheoreticalRings(std::vector<RangeRing> rings) {
    rings_ = std::move(rings);
    Redraw();
}

void RadarDisplay::Redraw() {
    static const RangePlot kEmpty{};
    image_ = RenderRadar(plot_ != nullptr ? *plot_ : kEmpty, rangeNm_, bandPosition_, rings_,
                         devicePixelRatioF());
    update();
}

void RadarDisplay::Redraw(const RangePlot& plot, int rangeNm, int bandPosition) {
    plot_ = &plot;
    rangeNm_ = rangeNm;
    bandPosition_ = bandPosition;
    Redraw();
}

void RadarDisplay::paintEvent(QPaintEvent* /*event*/) {
    // The window moved to a screen of another pixel ratio: draw for the new one.
    if (image_.devicePixelRatio() != devicePixelRatioF()) {
        static const RangePlot kEmpty{};
        image_ = RenderRadar(plot_ != nullptr ? *plot_ : kEmpty, rangeNm_, bandPosition_, rings_,
                             devicePixelRatioF());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

}  // namespace drevanto
