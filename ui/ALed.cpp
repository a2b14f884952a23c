#include "ALed.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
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

// Whether pixel (x, y) belongs to the lens of a w x h picture. Round lenses are a disc around
// the picture's centre, three pixels clear of the edges; the others are rectangles four (five
// for the large square) pixels in from the edges.
bool InLens(TLEDStyle style, int w, int h, int x, int y) {
    if (IsRound(style)) {
        const double cx = w / 2.0;
        const double cy = h / 2.0;
        const double r = std::min(w, h) / 2.0 - 3.0;
        const double dx = x + 0.5 - cx;
        const double dy = y + 0.5 - cy;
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

QImage LedStylePicture(TLEDStyle style) {
    const QSize size = LedStyleSize(style);
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable(StandardPalette());
    image.fill(kSilver);

    // The raised edge of the ground: white above and to the left, grey below and to the right.
    for (int x = 0; x < w; ++x) {
        image.setPixel(x, 0, kWhite);
        image.setPixel(x, h - 1, kGrey);
    }
    for (int y = 0; y < h; ++y) {
        image.setPixel(0, y, kWhite);
        image.setPixel(w - 1, y, kGrey);
    }
    image.setPixel(0, h - 1, kGrey);

    // Lens, and a black outline on every pixel that touches the lens (8 neighbours) without
    // belonging to it.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (InLens(style, w, h, x, y)) {
                image.setPixel(x, y, kLime);
                continue;
            }
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy) {
                for (int dx = -1; dx <= 1 && !touches; ++dx) {
                    touches = InLens(style, w, h, x + dx, y + dy);
                }
            }
            if (touches) {
                image.setPixel(x, y, kBlack);
            }
        }
    }

    // Highlight: an L of three white pixels in the upper left of the lens, clear of its edge
    // so that the lime around it stays one region.
    int hx = 0;
    int hy = 0;
    if (IsRound(style)) {
        const double r = std::min(w, h) / 2.0 - 3.0;
        hx = static_cast<int>(std::floor(w / 2.0 - r * 0.45));
        hy = static_cast<int>(std::floor(h / 2.0 - r * 0.45));
    } else {
        const int inset = style == TLEDStyle::LEDSqLarge ? 5 : 4;
        hx = inset + 1;
        hy = inset + 1;
    }
    image.setPixel(hx, hy, kWhite);
    image.setPixel(hx + 1, hy, kWhite);
    image.setPixel(hx, hy + 1, kWhite);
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

TALed::TALed(QWidget* parent) : QWidget(parent) {
    connect(&blinkTimer_, &QTimer::timeout, this, &TALed::BlinkTimerTick);
    resize(16, 16);
    BuildImages();
}

TALed::~TALed() {
    StopBlinkTimer();
}

void TALed::BuildImages() {
    const QSize size = LedStyleSize(style_);
    resize(size);
    const QImage picture = LedStylePicture(style_).convertToFormat(QImage::Format_RGB32);
    const QPoint centre(size.width() / 2, size.height() / 2);
    onImage_ = picture;
    offImage_ = picture;
    FloodFillRegion(onImage_, centre, kLimeRgb, trueColor_.rgb());
    FloodFillRegion(offImage_, centre, kLimeRgb, falseColor_.rgb());
}

void TALed::ShowPhase(bool on) {
    phaseOn_ = on;
    update();
}

void TALed::StartBlinkTimer() {
    if (blinkTimerExists_) {
        return;
    }
    phaseOn_ = true;
    blinkTimerExists_ = true;
    if (interval_ > 0) {
        blinkTimer_.start(interval_);
    }
}

void TALed::StopBlinkTimer() {
    blinkTimerExists_ = false;
    blinkTimer_.stop();
}

void TALed::BlinkTimerTick() {
    if (!blinkTimerExists_) {
        return;
    }
    ShowPhase(!phaseOn_);
    emit OnTimer();
}

void TALed::SetValue(bool value) {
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

void TALed::SetBlink(bool blink) {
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

void TALed::SetTrueColor(const QColor& color) {
    if (color.rgb() == trueColor_.rgb()) {
        return;
    }
    const bool blinking = blink_;
    if (blinking) {
        SetBlink(false);
    }
    trueColor_ = QColor::fromRgb(color.rgb());
    BuildImages();
    SetBlink(blinking);
    update();
}

void TALed::SetFalseColor(const QColor& color) {
    if (color.rgb() == falseColor_.rgb()) {
        return;
    }
    const bool blinking = blink_;
    if (blinking) {
        SetBlink(false);
    }
    falseColor_ = QColor::fromRgb(color.rgb());
    BuildImages();
    SetBlink(blinking);
    update();
}

void TALed::SetInterval(int milliseconds) {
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

void TALed::SetLEDStyle(TLEDStyle style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    BuildImages();
    update();
}

void TALed::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Nearest-neighbour stretching keeps the lamp's pixels crisp at any size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), CurrentImage());
}

void TALed::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TALed::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

void TALed::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TALed::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click) {
        emit OnClick();
    }
}

}  // namespace drevanto
