// SPDX-License-Identifier: GPL-3.0-or-later
// The radar picture and the lamp on a screen with more device pixels per pixel (a desktop
// scaled by 2): drawn in the screen's own pixels, not a copy of the 1x picture with every
// pixel doubled, with the same colours and layout, lines and rings one (device-independent)
// pixel wide.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <map>
#include <set>

#include "FeedLamp.h"
#include "RadarDisplay.h"

namespace drevanto {
namespace {

constexpr QRgb kBackground = qRgb(0, 128, 0);
constexpr QRgb kGrey = qRgb(128, 128, 128);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// How many neighbouring column pairs (0 and 1, 2 and 3, ...) are equal in every row: all of
// them in a picture that is a smaller one with each pixel doubled.
int EqualColumnPairs(const QImage& image) {
    int equal = 0;
    for (int x = 0; x + 1 < image.width(); x += 2) {
        bool same = true;
        for (int y = 0; y < image.height() && same; ++y)
            same = image.pixel(x, y) == image.pixel(x + 1, y);
        equal += same ? 1 : 0;
    }
    return equal;
}

std::set<QRgb> Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    return colours;
}

int MostCommon(const std::map<int, int>& counts) {
    int best = -1;
    int seen = 0;
    for (const auto& [value, count] : counts) {
        if (count > seen) {
            best = value;
            seen = count;
        }
    }
    return best;
}

// A plot with an outline that wanders between 20 and 60 NM in every band, and a theoretical
// ring at 100 NM all round.
RangePlot WanderingPlot() {
    RangePlot plot{};
    for (int band = 0; band < kBands; ++band) {
        for (int degree = 0; degree < kDegrees; ++degree) {
            plot[band][degree].distanceNm = 40.0 + 20.0 * std::sin(degree * 0.07 + band);
        }
    }
    return plot;
}

RangeRing RoundRing(double nm) {
    RangeRing ring{};
    ring.nm.fill(nm);
    return ring;
}

TEST(PixelRatio, RadarAtTwoIsDrawnInDevicePixelsNotDoubled) {
    const RangePlot plot = WanderingPlot();
    const std::vector<RangeRing> rings{RoundRing(100.0)};
    const QImage one = RenderRadar(plot, 240, 4, rings, 1.0);
    const QImage two = RenderRadar(plot, 240, 4, rings, 2.0);

    ASSERT_EQ(one.size(), QSize(180, 180));
    EXPECT_EQ(one.devicePixelRatio(), 1.0);
    ASSERT_EQ(two.size(), QSize(360, 360));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(180, 180));

    // Not the 1x picture with its pixels doubled: most column pairs differ somewhere.
    EXPECT_NE(two, one.scaled(360, 360, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    EXPECT_EQ(EqualColumnPairs(one.scaled(360, 360)), 180) << "the measure itself";
    EXPECT_LT(EqualColumnPairs(two), 90) << "of 180 column pairs";

    // The same colours: nothing smoothed into shades.
    EXPECT_EQ(Colours(two), (std::set<QRgb>{kBackground, kGrey, kYellow, kWhite}));
    EXPECT_EQ(Colours(one), Colours(two));

    // The layout: a 2 x 2 block of the 2x picture mostly agrees with the 1x pixel it covers
    // (lines fall on the same pixels, give or take a device pixel).
    int agreeing = 0;
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 180; ++x) {
            bool any = false;
            for (int dy = 0; dy < 2 && !any; ++dy) {
                for (int dx = 0; dx < 2 && !any; ++dx) {
                    any = two.pixel(2 * x + dx, 2 * y + dy) == one.pixel(x, y);
                }
            }
            agreeing += any ? 1 : 0;
        }
    }
    EXPECT_GT(agreeing, 180 * 180 * 97 / 100);
}

TEST(PixelRatio, RadarLinesAndRingsStayOnePixelWide) {
    const RangePlot plot = WanderingPlot();
    const std::vector<RangeRing> rings{RoundRing(100.0)};
    for (const qreal ratio : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = RenderRadar(plot, 240, 4, rings, ratio);
        const int r = static_cast<int>(ratio);
        ASSERT_EQ(image.width(), 180 * r);
        // Near the top edge only the north line (and the diagonals far to its sides) cross
        // the picture: the line covers the device columns of pixel column 90.
        for (int y = 2 * r; y < 18 * r; ++y) {
            for (int x = 80 * r; x < 100 * r; ++x) {
                const bool onLine = x >= 90 * r && x < 91 * r;
                EXPECT_EQ(image.pixel(x, y) == kGrey, onLine) << x << "," << y;
            }
        }
        // The theoretical ring (100 NM at 240 NM: 37.5 pixels from the centre) runs nearly
        // level north of the centre: where a dash is drawn, it is mostly `ratio` device pixels
        // high (a dash's cut end may cover a little more or less of a column).
        std::map<int, int> heights;
        for (int x = 84 * r; x < 97 * r; ++x) {
            int height = 0;
            for (int y = 45 * r; y < 60 * r; ++y) height += image.pixel(x, y) == kWhite ? 1 : 0;
            if (height > 0) ++heights[height];
        }
        EXPECT_EQ(MostCommon(heights), r);
        EXPECT_LE(heights.rbegin()->first, r + 1);

        // The outline of a plot at 40 NM all round (15 pixels from the centre), where it runs
        // level north and south of the centre: two crossings of `ratio` device pixels each.
        RangePlot round{};
        for (auto& band : round) {
            for (auto& entry : band) entry.distanceNm = 40.0;
        }
        const QImage circle = RenderRadar(round, 240, 4, {}, ratio);
        std::map<int, int> outline;
        for (int x = 87 * r; x < 94 * r; ++x) {
            int height = 0;
            for (int y = 0; y < 180 * r; ++y) height += circle.pixel(x, y) == kYellow ? 1 : 0;
            ++outline[height];
        }
        EXPECT_EQ(MostCommon(outline), 2 * r);
    }
}

TEST(PixelRatio, LampAtTwoIsDrawnInDevicePixelsWithItsPartsInPlace) {
    for (const TLEDStyle style : {TLEDStyle::LEDSmall, TLEDStyle::LEDLarge}) {
        const QImage one = LedStylePicture(style, 1.0);
        const QImage two = LedStylePicture(style, 2.0);
        const QSize size = LedStyleSize(style);
        ASSERT_EQ(two.size(), size * 2);
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.format(), QImage::Format_Indexed8);
        EXPECT_EQ(two.colorTable(), one.colorTable());
        EXPECT_LT(EqualColumnPairs(two), size.width()) << "a round lens in finer pixels";

        // The raised edge is one pixel: two device rows and columns.
        const QRgb white = qRgb(255, 255, 255);
        const QRgb grey = qRgb(128, 128, 128);
        for (int i = 0; i < 2 * size.width() - 2; ++i) {
            EXPECT_EQ(two.pixel(i, 0), white);
            EXPECT_EQ(two.pixel(i, 1), white);
            EXPECT_EQ(two.pixel(i, 2 * size.height() - 1), grey);
        }
        // One lime lens around the centre, about four times the 1x lens's pixels.
        const QRgb lime = qRgb(0, 255, 0);
        QImage filled = two.convertToFormat(QImage::Format_RGB32);
        const auto count = [](const QImage& image, QRgb colour) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour ? 1 : 0;
            }
            return n;
        };
        const int lime2 = count(filled, lime);
        const int lime1 = count(one.convertToFormat(QImage::Format_RGB32), lime);
        EXPECT_NEAR(lime2, 4 * lime1, 4 * lime1 / 8);
        FloodFillRegion(filled, QPoint(two.width() / 2, two.height() / 2), lime, qRgb(1, 2, 3));
        EXPECT_EQ(count(filled, lime), 0) << "the lens is one region";
        // The 1x picture is as it always was.
        EXPECT_EQ(LedStylePicture(style), one);
    }
}

// The widgets draw at the pixel ratio of their screen (QT_SCALE_FACTOR=2 in the second run of
// these tests) and show the picture at its device-independent size.
TEST(PixelRatio, WidgetsDrawAtTheirScreensRatio) {
    RadarDisplay radar;
    FeedLamp led;
    radar.show();
    led.show();
    const qreal ratio = radar.devicePixelRatioF();
    const RangePlot plot = WanderingPlot();
    radar.Redraw(plot, 240, 4);
    EXPECT_EQ(radar.Image().devicePixelRatio(), ratio);
    EXPECT_EQ(radar.Image(), RenderRadar(plot, 240, 4, {}, ratio));
    EXPECT_EQ(radar.size(), QSize(180, 180));

    led.SetValue(true);
    led.repaint();
    EXPECT_EQ(led.CurrentImage().devicePixelRatio(), ratio);
    EXPECT_EQ(led.size(), QSize(16, 16));
    EXPECT_EQ(led.CurrentImage().width(), static_cast<int>(std::ceil(16 * ratio)));

    // What the screen shows: the picture itself, pixel for pixel.
    const QPixmap shown = radar.grab();
    EXPECT_EQ(shown.devicePixelRatio(), ratio);
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32),
              radar.Image().convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace drevanto
