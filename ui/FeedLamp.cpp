// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedLamp.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <vector>

namespace drevanto {

namespace {

// The standard 16-colour palette, in its usual order.
enum PaletteIndex : uchar {
    kBlack = 0,
    kMaroon,
    kGreen,
    kOlive,
    kNavy,
    kPurple,
    kTeal,
    kGrey,
    kSilver,
    kRed,
    kLime,
    kYellow,
    kBlue,
    kFuchsia,
    kAqua,
    kWhite,
};

QList<QRgb> StandardPalette() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
            qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

constexpr QRgb kLimeRgb = qRgb(0, 255, 0);

bool IsRound(TLEDStyle style) {
    return style == TLEDStyle::LEDSmall || style == TLEDStyle::LEDLarge;
}

// Whether the point (x, y), in pixels of the w x h picture (the pixel (0, 0) covers 0 to 1),
// belongs to the lens. Round lenses are a disc around the picture's centre, three pixels clear
// of the edges; the others are rectangles four (five for the large square) pixels in from the
// edges. A picture pixel belongs when its centre does.
bool InLens(TLEDStyle style, int w, int h, double x, double y) {
    if (IsRound(style)) {
        const double cx = w / 2.0;
        const double cy = h / 2.0;
        const double r = std::min(w, h) / 2.0 - 3.0;
        const double dx = x - cx;
        const double dy = y - cy;
        return dx * dx + dy * dy <= r * r;
    }
    const int inset = style == TLEDStyle::LEDSqLarge ? 5 : 4;
    return x >= inset && x < w - inset && y >= inset && y < h - inset;
}

}  // namespace

QSize LedStyleSize(TLEDStyle style) {
    switch (style) {
        case TLEDStyle::LEDSmall:
        case TLEDStyle::LEDSqSmall:
            return {16, 16};
        case TLEDStyle::LEDLarge:
        case TLEDStyle::LEDSqLarge:
            return {22, 22};
        case TLEDStyle::LEDVertical:
            return {14, 22};
        case TLEDStyle::LEDHorizontal:
            return {22, 14};
    }
    return {16, 16};
}

namespace {

// The highlight: an L of three white pixels in the upper left of the lens, clear of its edge so
// that the lime around it stays one region. Its corner pixel, in picture pixels.
QPoint HighlightCorner(TLEDStyle style, int w, int h) {
    if (IsRound(style)) {
        const double r = std::min(w, h) / 2.0 - 3.0;
        return {static_cast<int>(std::floor(w / 2.0 - r * 0.45)),
                static_cast<int>(std::floor(h / 2.0 - r * 0.45))};
    }
    const int inset = style == TLEDStyle::LEDSqLarge ? 5 : 4;
    return {inset + 1, inset + 1};
}

bool InHighlight(QPoint corner, double x, double y) {
    const int hx = corner.x();
    const int hy = corner.y();
    const bool first = x >= hx && x < hx + 1 && y >= hy && y < hy + 1;
    const bool right = x >= hx + 1 && x < hx + 2 && y >= hy && y < hy + 1;
    const bool below = x >= hx && x < hx + 1 && y >= hy + 1 && y < hy + 2;
    return first || right || below;
}

// The colour of the point (x, y) of the picture, in picture pixels.
uchar LedPixelColour(TLEDStyle style, int w, int h, QPoint highlight, double x, double y) {
    if (InLens(style, w, h, x, y)) return InHighlight(highlight, x, y) ? kWhite : kLime;
    // A black outline on every pixel that touches the lens (8 neighbours, one picture pixel
    // away) without belonging to it.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (InLens(style, w, h, x + dx, y + dy)) return kBlack;
        }
    }
    // The raised edge of the ground: grey below and to the right, white above and to the left
    // (the lower left corner is grey).
    if (x >= w - 1 || y >= h - 1) return kGrey;
    if (x < 1 || y < 1) return kWhite;
    return kSilver;
}

}  // namespace

QImage LedStylePicture(TLEDStyle style, qreal ratio) {
    if (!std::isfinite(ratio) || ratio < 1.0) ratio = 1.0;
    ratio = std::min(ratio, kLedLargestPixelRatio);
    const QSize size = LedStyleSize(style);
    const int w = size.width();
    const int h = size.height();
    const int deviceWidth = static_cast<int>(std::ceil(w * ratio));
    const int deviceHeight = static_cast<int>(std::ceil(h * ratio));
    QImage image(deviceWidth, deviceHeight, QImage::Format_Indexed8);
    image.setColorTable(StandardPalette());
    if (ratio != 1.0) image.setDevicePixelRatio(ratio);

    const QPoint highlight = HighlightCorner(style, w, h);
    // Each device pixel is decided at its centre, in picture pixels: on a screen with more
    // device pixels the lens is as round as they allow while every part keeps its size.
    for (int j = 0; j < deviceHeight; ++j) {
        for (int i = 0; i < deviceWidth; ++i) {
            const double x = (i + 0.5) / ratio;
            const double y = (j + 0.5) / ratio;
            image.setPixel(i, j, LedPixelColour(style, w, h, highlight, x, y));
        }
    }
    return image;
}

void FloodFillRegion(QImage& image, QPoint start, QRgb target, QRgb fill) {
    if (!image.rect().contains(start) || image.pixel(start) != target || target == fill) {
        return;
    }
    std::vector<QPoint> stack{start};
    image.setPixel(start, fill);
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const QPoint neighbours[] = {
            {p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}};
        for (const QPoint& n : neighbours) {
            if (image.rect().contains(n) && image.pixel(n) == target) {
                image.setPixel(n, fill);
                stack.push_back(n);
            }
        }
    }
}

FeedLamp::FeedLamp(QWidget* parent) : QWidget(parent) {
    connect(&blinkTimer_, &QTimer::timeout, this, &FeedLamp::BlinkTimerTick);
    resize(16, 16);
    BuildImages();
}

FeedLamp::~FeedLamp() {
    StopBlinkTimer();
}

void FeedLamp::BuildImages() {
    const QSize size = LedStyleSize(style_);
    resize(size);
    const QImage picture =
        LedStylePicture(style_, devicePixelRatioF()).convertToFormat(QImage::Format_RGB32);
    const QPoint centre(picture.width() / 2, picture.height() / 2);
    onImage_ = picture;
    offImage_ = picture;
    FloodFillRegion(onImage_, centre, kLimeRgb, trueColor_.rgb());
    FloodFillRegion(offImage_, centre, kLimeRgb, falseColor_.rgb());
}

void FeedLamp::ShowPhase(bool on) {
    phaseOn_ = on;
    update();
}

void FeedLamp::StartBlinkTimer() {
    if (blinkTimerExists_) {
        return;
    }
    phaseOn_ = true;
    blinkTimerExists_ = true;
    if (interval_ > 0) {
        blinkTimer_.start(interval_);
    }
}

void FeedLamp::StopBlinkTimer() {
    blinkTimerExists_ = false;
    blinkTimer_.stop();
}

void FeedLamp::BlinkTimerTick() {
    if (!blinkTimerExists_) {
        return;
    }
    ShowPhase(!phaseOn_);
    emit OnTimer();
}

void FeedLamp::SetValue(bool value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    if (value) {
        ShowPhase(true);
        if (blink_) {
            StartBlinkTimer();
        }
    } else {
        StopBlinkTimer();
        ShowPhase(false);
    }
}

void FeedLamp::SetBlink(bool blink) {
    if (blink == blink_) {
        return;
    }
    ShowPhase(value_);
    blink_ = blink;
    if (blink_ && value_) {
        StartBlinkTimer();
    } else {
        StopBlinkTimer();
    }
}

void FeedLamp::SetTrueColor(const QColor& color) {
    ReplaceColor(trueColor_, color);
}

void FeedLamp::SetFalseColor(const QColor& color) {
    ReplaceColor(falseColor_, color);
}

void FeedLamp::ReplaceColor(QColor& kept, const QColor& color) {
    if (color.rgb() == kept.rgb()) {
        return;
    }
    const bool blinking = blink_;
    if (blinking) {
        SetBlink(false);
    }
    kept = QColor::fromRgb(color.rgb());
    BuildImages();
    SetBlink(blinking);
    update();
}

void FeedLamp::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    if (!blinkTimerExists_) {
        return;
    }
    if (interval_ > 0) {
        blinkTimer_.start(interval_);
    } else {
        blinkTimer_.stop();
    }
}

void FeedLamp::SetLEDStyle(TLEDStyle style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    BuildImages();
    update();
}

void FeedLamp::paintEvent(QPaintEvent* /*event*/) {
    // The lamp moved to a screen of another pixel ratio: draw for the new one.
    const qreal wanted = std::clamp(devicePixelRatioF(), 1.0, kLedLargestPixelRatio);
    if (onImage_.devicePixelRatio() != wanted) BuildImages();
    QPainter painter(this);
    // Nearest-neighbour stretching keeps the lamp's pixels crisp at any size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), CurrentImage());
}

void FeedLamp::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void FeedLamp::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

void FeedLamp::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void FeedLamp::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click) {
        emit OnClick();
    }
}

}  // namespace drevanto
