// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FeedLamp: a small lamp that is lit in its on-colour, dark in its off-colour and, when lit,
// blinks between the two if asked to. The main window shows the feed connection on one.
//
// The lamp pictures are drawn by the program itself, at the screen's device pixel ratio, as
// 16-colour images (the standard 16-colour palette): a silver ground with a white top/left and a
// grey bottom/right edge, a black outline around the lens, and a lens of pure lime with a few white
// highlight pixels in its upper left. The lens is the one connected lime region and contains the
// pixel (width / 2, height / 2). Each colour change rebuilds both images from that picture and
// flood-fills the lens with the on- and off-colour.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>

namespace drevanto {

enum class TLEDStyle {
    LEDSmall,       // 16 x 16, round lens
    LEDLarge,       // 22 x 22, round lens
    LEDSqSmall,     // 16 x 16, square lens
    LEDSqLarge,     // 22 x 22, square lens
    LEDVertical,    // 14 x 22, upright lens
    LEDHorizontal,  // 22 x 14, flat lens
};

// The size of a style's picture (and of the control after the style is set).
QSize LedStyleSize(TLEDStyle style);

// The unfilled 16-colour picture of a style (QImage::Format_Indexed8, 16-entry palette), for a
// screen of `ratio` device pixels per pixel: at 1 the style's size, above it ceil(size x ratio)
// device pixels with that ratio set, every part at the same place and size in
// device-independent pixels (the lens drawn in the finer pixels). Ratios below 1 are taken as
// 1, above kLedLargestPixelRatio as that.
QImage LedStylePicture(TLEDStyle style, qreal ratio = 1.0);

// The largest device pixel ratio the lamp pictures are drawn for.
inline constexpr qreal kLedLargestPixelRatio = 8.0;

// Replaces the 4-connected region of pixels that have exactly the colour of the start pixel,
// if that colour is `target`, with `fill`. Any other colour bounds the region.
void FloodFillRegion(QImage& image, QPoint start, QRgb target, QRgb fill);

class FeedLamp : public QWidget {
    Q_OBJECT

  public:
    explicit FeedLamp(QWidget* parent = nullptr);
    ~FeedLamp() override;

    QColor TrueColor() const { return trueColor_; }
    QColor FalseColor() const { return falseColor_; }
    bool Blink() const { return blink_; }
    bool Value() const { return value_; }
    int Interval() const { return interval_; }
    TLEDStyle LEDStyle() const { return style_; }

    // Each setter leaves everything as it is when given the value already stored (Interval
    // excepted, which has no such test).
    void SetTrueColor(const QColor& color);
    void SetFalseColor(const QColor& color);
    void SetBlink(bool blink);
    void SetValue(bool value);
    // Changes the period of a running blink timer at once, without changing the phase. A
    // period of 0 or less keeps the timer from ticking (it still exists).
    void SetInterval(int milliseconds);
    // Rebuilds the images and resizes the control to the style's size.
    void SetLEDStyle(TLEDStyle style);

    // What is on show: true for the on-image, false for the off-image.
    bool PhaseOn() const { return phaseOn_; }
    // The image of the current phase: the style's size at the screen's device pixel ratio
    // (painting stretches it to the control).
    const QImage& CurrentImage() const { return phaseOn_ ? onImage_ : offImage_; }
    // Whether the blink timer exists (the lamp is lit and blinking).
    bool BlinkTimerRunning() const { return blinkTimerExists_; }
    // Runs one blink step as if the blink timer's period had elapsed; does nothing when the
    // timer does not exist. The timer's own ticks call the same step, so tests drive blinking
    // without waiting.
    void BlinkTimerTick();

    QSize sizeHint() const override { return LedStyleSize(style_); }

  signals:
    // After every blink step.
    void OnTimer();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnClick();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Takes `color` (as an opaque RGB colour) into `kept`, one of the two state colours, and
    // redraws; the blinking stops while the images are rebuilt and goes on afterwards.
    void ReplaceColor(QColor& kept, const QColor& color);
    void BuildImages();
    void ShowPhase(bool on);
    void StartBlinkTimer();
    void StopBlinkTimer();

    QColor trueColor_{0, 255, 0};
    QColor falseColor_{192, 192, 192};
    bool blink_ = true;
    bool value_ = false;
    int interval_ = 1000;
    TLEDStyle style_ = TLEDStyle::LEDSmall;

    QImage onImage_;
    QImage offImage_;
    bool phaseOn_ = false;
    // The timer object lives as long as the control; "the blink timer exists" is this flag,
    // so a handler of OnTimer may stop blinking without deleting the timer that called it.
    QTimer blinkTimer_;
    bool blinkTimerExists_ = false;
    bool pressed_ = false;
};

}  // namespace drevanto
