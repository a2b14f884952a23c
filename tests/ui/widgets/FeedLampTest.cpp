// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <set>

#include "FeedLamp.h"

namespace drevanto {
namespace {

constexpr QRgb kLime = qRgb(0, 255, 0);
constexpr QRgb kSilver = qRgb(192, 192, 192);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);

const TLEDStyle kAllStyles[] = {TLEDStyle::LEDSmall,    TLEDStyle::LEDLarge,
                                TLEDStyle::LEDSqSmall,  TLEDStyle::LEDSqLarge,
                                TLEDStyle::LEDVertical, TLEDStyle::LEDHorizontal};

// What the control shows: painted through QWidget::render, as the window would paint it.
QImage Rendered(FeedLamp& led) {
    QImage image(led.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    led.render(&image);
    return image;
}

QRgb Centre(FeedLamp& led) {
    const QImage image = Rendered(led);
    return image.pixel(image.width() / 2, image.height() / 2);
}

int CountColour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST(LedPicture, EveryStyleHasItsSizePaletteAndOneLimeLensAroundTheCentre) {
    const QSize sizes[] = {{16, 16}, {22, 22}, {16, 16}, {22, 22}, {14, 22}, {22, 14}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QImage picture = LedStylePicture(kAllStyles[i]);
        ASSERT_EQ(picture.size(), sizes[i]);
        EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
        EXPECT_EQ(picture.colorCount(), 16);

        QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        const QPoint centre(rgb.width() / 2, rgb.height() / 2);
        EXPECT_EQ(rgb.pixel(centre), kLime);
        EXPECT_EQ(rgb.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(rgb.pixel(rgb.width() - 1, rgb.height() - 1), qRgb(128, 128, 128));
        EXPECT_EQ(rgb.pixel(1, rgb.height() / 2), kSilver);
        const int limeBefore = CountColour(rgb, kLime);
        EXPECT_GT(limeBefore, 10);
        // Highlight: white pixels away from the raised edge, all in the upper left quarter.
        int highlight = 0;
        for (int y = 1; y < rgb.height() - 1; ++y) {
            for (int x = 1; x < rgb.width() - 1; ++x) {
                if (rgb.pixel(x, y) == qRgb(255, 255, 255)) {
                    ++highlight;
                    EXPECT_LT(x, centre.x());
                    EXPECT_LT(y, centre.y());
                }
            }
        }
        EXPECT_GT(highlight, 0);
        EXPECT_GT(CountColour(rgb, qRgb(0, 0, 0)), 0) << "outline";

        // Filling from the centre reaches every lime pixel: the lens is one region and no
        // other pixel is lime.
        FloodFillRegion(rgb, centre, kLime, kRed);
        EXPECT_EQ(CountColour(rgb, kLime), 0);
        EXPECT_EQ(CountColour(rgb, kRed), limeBefore);
    }
}

TEST(LedPicture, FloodFillStopsAtOtherColoursAndIgnoresAWrongStart) {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(kLime);
    for (int y = 0; y < 3; ++y) {
        image.setPixel(2, y, qRgb(0, 0, 0));  // a wall between two lime halves
    }
    image.setPixel(1, 1, kLime);
    FloodFillRegion(image, {2, 1}, kLime, kRed);  // start on the wall: nothing
    EXPECT_EQ(CountColour(image, kRed), 0);
    FloodFillRegion(image, {0, 0}, kLime, kRed);
    EXPECT_EQ(CountColour(image, kRed), 6);
    EXPECT_EQ(image.pixel(3, 0), kLime);
    FloodFillRegion(image, {4, 2}, kLime, kLime);  // same colour: terminates, no change
    EXPECT_EQ(CountColour(image, kLime), 6);
}

TEST(Led, NewLampIsDarkWithDefaults) {
    FeedLamp led;
    EXPECT_EQ(led.size(), QSize(16, 16));
    EXPECT_EQ(led.TrueColor(), QColor(0, 255, 0));
    EXPECT_EQ(led.FalseColor(), QColor(192, 192, 192));
    EXPECT_TRUE(led.Blink());
    EXPECT_FALSE(led.Value());
    EXPECT_EQ(led.Interval(), 1000);
    EXPECT_EQ(led.LEDStyle(), TLEDStyle::LEDSmall);
    EXPECT_FALSE(led.BlinkTimerRunning());
    EXPECT_EQ(Centre(led), kSilver);
    EXPECT_EQ(CountColour(Rendered(led), kLime), 0);
}

TEST(Led, LitLampBlinksBetweenOnAndOffImage) {
    FeedLamp led;
    QSignalSpy ticks(&led, &FeedLamp::OnTimer);
    led.SetValue(true);
    EXPECT_EQ(Centre(led), kLime);
    ASSERT_TRUE(led.BlinkTimerRunning());

    led.BlinkTimerTick();
    EXPECT_EQ(Centre(led), kSilver);
    led.BlinkTimerTick();
    EXPECT_EQ(Centre(led), kLime);
    led.BlinkTimerTick();
    EXPECT_EQ(ticks.count(), 3);

    // A second true does not restart the cycle (we are in the off phase).
    led.SetValue(true);
    EXPECT_EQ(Centre(led), kSilver);

    led.SetValue(false);
    EXPECT_FALSE(led.BlinkTimerRunning());
    EXPECT_EQ(Centre(led), kSilver);
    led.BlinkTimerTick();  // no timer, no step
    EXPECT_EQ(ticks.count(), 3);
}

TEST(Led, TheRealTimerDrivesTheBlinkStep) {
    FeedLamp led;
    led.SetInterval(10);
    QSignalSpy ticks(&led, &FeedLamp::OnTimer);
    led.SetValue(true);
    EXPECT_TRUE(ticks.wait(5000));
    EXPECT_FALSE(led.PhaseOn());
}

TEST(Led, BlinkOffShowsSteadyOnImageAndBlinkOnRestartsFromOn) {
    FeedLamp led;
    led.SetValue(true);
    led.BlinkTimerTick();
    ASSERT_EQ(Centre(led), kSilver);
    led.SetBlink(false);
    EXPECT_FALSE(led.BlinkTimerRunning());
    EXPECT_EQ(Centre(led), kLime);
    led.BlinkTimerTick();
    EXPECT_EQ(Centre(led), kLime);
    led.SetBlink(true);
    EXPECT_TRUE(led.BlinkTimerRunning());
    EXPECT_EQ(Centre(led), kLime);
    led.BlinkTimerTick();
    EXPECT_EQ(Centre(led), kSilver);
}

// What a lamp shows after one setter: at once, after one blink step, whether it still blinks,
// and the colour it shows once made lit and steady afterwards.
enum class Before { Dark, LitOnPhase, LitOffPhase };
struct Shown {
    QRgb now;
    QRgb afterTick;
    bool blinking;
    QRgb litSteady;
};
struct SetterCase {
    const char* name;
    Before before;
    void (*set)(FeedLamp&);
};

TEST(Led, EverySetterShowsItsEffectAtOnceAndKeepsOrRestartsTheBlinkAsItShould) {
    const std::pair<SetterCase, Shown> Tests[] = {
        // Setting what is already set changes nothing, not even the blink phase.
        {{"same true colour", Before::LitOffPhase,
          [](FeedLamp& l) { l.SetTrueColor(QColor(0, 255, 0)); }},
         {kSilver, kLime, true, kLime}},
        {{"same false colour", Before::LitOffPhase,
          [](FeedLamp& l) { l.SetFalseColor(QColor(192, 192, 192)); }},
         {kSilver, kLime, true, kLime}},
        {{"same blink", Before::LitOffPhase, [](FeedLamp& l) { l.SetBlink(true); }},
         {kSilver, kLime, true, kLime}},
        {{"same value", Before::LitOffPhase, [](FeedLamp& l) { l.SetValue(true); }},
         {kSilver, kLime, true, kLime}},
        {{"same style", Before::LitOffPhase,
          [](FeedLamp& l) { l.SetLEDStyle(TLEDStyle::LEDSmall); }},
         {kSilver, kLime, true, kLime}},
        {{"new interval", Before::LitOffPhase, [](FeedLamp& l) { l.SetInterval(250); }},
         {kSilver, kLime, true, kLime}},
        // A new true colour shows at once and the blink goes on from the on phase.
        {{"new true colour while blinking", Before::LitOffPhase,
          [](FeedLamp& l) { l.SetTrueColor(QColor(255, 255, 0)); }},
         {kYellow, kSilver, true, kYellow}},
        // On a dark lamp it waits until the lamp is lit.
        {{"new true colour while dark", Before::Dark,
          [](FeedLamp& l) { l.SetTrueColor(QColor(255, 0, 0)); }},
         {kSilver, kSilver, false, kRed}},
        // A false colour equal to the true one makes the blinking lamp look steady.
        {{"false colour lime", Before::LitOnPhase,
          [](FeedLamp& l) { l.SetFalseColor(QColor(0, 255, 0)); }},
         {kLime, kLime, true, kLime}},
        {{"blink off", Before::LitOffPhase, [](FeedLamp& l) { l.SetBlink(false); }},
         {kLime, kLime, false, kLime}},
        {{"value off", Before::LitOnPhase, [](FeedLamp& l) { l.SetValue(false); }},
         {kSilver, kSilver, false, kLime}},
    };
    for (const auto& [input, expected] : Tests) {
        SCOPED_TRACE(input.name);
        FeedLamp led;
        if (input.before != Before::Dark) led.SetValue(true);
        if (input.before == Before::LitOffPhase) led.BlinkTimerTick();
        QSignalSpy ticks(&led, &FeedLamp::OnTimer);
        input.set(led);
        EXPECT_EQ(ticks.count(), 0) << "a setter is no blink step";
        EXPECT_EQ(Centre(led), expected.now);
        EXPECT_EQ(led.BlinkTimerRunning(), expected.blinking);
        led.BlinkTimerTick();
        EXPECT_EQ(Centre(led), expected.afterTick);
        led.SetBlink(false);
        led.SetValue(true);
        EXPECT_EQ(Centre(led), expected.litSteady);
        // The new colour fills the whole lens: no lime is left of the default one.
        if (expected.litSteady != kLime) {
            EXPECT_EQ(CountColour(Rendered(led), kLime), 0);
        }
    }
}

TEST(Led, AnUnchangedStyleNeitherRebuildsNorResizes) {
    FeedLamp led;
    led.resize(40, 40);
    led.SetLEDStyle(TLEDStyle::LEDSmall);
    EXPECT_EQ(led.size(), QSize(40, 40));
}

TEST(Led, StyleSetsSizeAndPaintStretchesToAnyLaterSize) {
    FeedLamp led;
    led.resize(50, 30);
    led.SetLEDStyle(TLEDStyle::LEDVertical);
    EXPECT_EQ(led.size(), QSize(14, 22));
    EXPECT_EQ(led.CurrentImage().size(), QSize(14, 22));
    EXPECT_EQ(Centre(led), kSilver);

    led.resize(28, 44);
    const QImage big = Rendered(led);
    // Doubling maps each picture pixel onto a 2 x 2 block.
    const QImage picture = led.CurrentImage();
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 14; ++x) {
            ASSERT_EQ(big.pixel(2 * x + 1, 2 * y + 1), picture.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(Led, IntervalChangesTheRunningTimerWithoutTouchingThePhase) {
    FeedLamp led;
    led.SetValue(true);
    led.BlinkTimerTick();
    led.SetInterval(250);
    EXPECT_EQ(led.Interval(), 250);
    EXPECT_FALSE(led.PhaseOn());
    EXPECT_TRUE(led.BlinkTimerRunning());
    QSignalSpy ticks(&led, &FeedLamp::OnTimer);
    led.SetInterval(5);
    EXPECT_TRUE(ticks.wait(5000));
}

TEST(Led, MouseEnterAndLeaveAreReported) {
    FeedLamp led;
    QSignalSpy enter(&led, &FeedLamp::OnMouseEnter);
    QSignalSpy leave(&led, &FeedLamp::OnMouseLeave);
    QEnterEvent enterEvent(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(&led, &enterEvent);
    QCoreApplication::sendEvent(&led, &leaveEvent);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(leave.count(), 1);
}

}  // namespace
}  // namespace drevanto
