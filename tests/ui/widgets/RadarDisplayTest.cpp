// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "RadarDisplay.h"

namespace drevanto {
namespace {

constexpr QRgb kBackground = qRgb(0, 128, 0);
constexpr QRgb kGrey = qRgb(128, 128, 128);
constexpr QRgb kLime = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

int CountColour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST(Radar, RingRadiiRoundHalfToEven) {
    struct Case {
        int range;
        int radii[6];
    };
    const Case cases[] = {
        {240, {22, 45, 68, 90, 112, 135}},
        {360, {15, 30, 45, 60, 75, 90}},
        {60, {90, 180, 270, 360, 450, 540}},
    };
    for (const Case& c : cases) {
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(RingRadius(k, c.range), c.radii[k - 1]) << c.range << " ring " << k;
        }
    }
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-0.4), 0);
}

// Each ring lies inside its box with the right and bottom edges left out: for radius r the
// ring touches columns 90 - r and 89 + r and rows 90 - r and 89 + r. Column and row 91 are
// read, just beside the grey cross.
TEST(Radar, RingsSitInTheirBoxesWithRightAndBottomEdgesExcluded) {
    const RangePlot empty{};
    for (int range : {240, 360}) {
        const QImage image = RenderRadar(empty, range, 4);
        for (int k = 1; k <= 6; ++k) {
            const int r = RingRadius(k, range);
            if (r > 90) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "range " << range << " radius " << r);
            EXPECT_EQ(image.pixel(91, 90 - r), kGrey);  // top
            EXPECT_EQ(image.pixel(91, 89 + r), kGrey);  // bottom
            EXPECT_EQ(image.pixel(90 - r, 91), kGrey);  // left
            EXPECT_EQ(image.pixel(89 + r, 91), kGrey);  // right
            if (r < 90) {
                EXPECT_EQ(image.pixel(91, 89 - r), kBackground);
                EXPECT_EQ(image.pixel(91, 90 + r), kBackground);
                EXPECT_EQ(image.pixel(89 - r, 91), kBackground);
                EXPECT_EQ(image.pixel(90 + r, 91), kBackground);
            }
            EXPECT_EQ(image.pixel(91, 91 - r), kBackground) << "one pixel wide";
        }
    }
}

TEST(Radar, EmptyStoreDrawsOnlyBackgroundRingsAndGreyLines) {
    const RangePlot empty{};
    for (int band = 0; band <= 4; ++band) {
        const QImage image = RenderRadar(empty, 240, band);
        ASSERT_EQ(image.size(), QSize(180, 180));
        EXPECT_EQ(CountColour(image, kLime), 0);
        EXPECT_EQ(CountColour(image, kYellow), 0);
        EXPECT_EQ(CountColour(image, kBackground) + CountColour(image, kGrey), 180 * 180);
    }
    const QImage image = RenderRadar(empty, 240, 4);
    // The four lines, each without its last point.
    EXPECT_EQ(image.pixel(0, 0), kGrey);
    EXPECT_EQ(image.pixel(179, 179), kGrey);
    EXPECT_EQ(image.pixel(1, 179), kGrey);
    EXPECT_EQ(image.pixel(179, 1), kGrey);
    EXPECT_EQ(image.pixel(0, 90), kGrey);
    EXPECT_EQ(image.pixel(179, 90), kGrey);
    EXPECT_EQ(image.pixel(90, 0), kGrey);
    EXPECT_EQ(image.pixel(90, 179), kGrey);
    EXPECT_EQ(image.pixel(0, 179), kBackground) << "the rising diagonal starts outside";
    EXPECT_EQ(image.pixel(179, 0), kBackground) << "and ends without its last point";
    EXPECT_EQ(image.pixel(45, 100), kBackground);
}

TEST(Radar, PolarPointsLandOnTheStatedPixels) {
    // 120 NM at bearings 0, 90 and 180 with range 120: (90,0), (180,90) and (90,180), the last
    // two just outside the picture. A lone spike from the centre to each shows where it lands.
    struct Case {
        int degree;
        int x;
        int y;
    };
    const Case cases[] = {{0, 90, 0}, {90, 180, 90}, {180, 90, 180}, {270, 0, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degree);
        const PolarOffsetNm offset = PolarOffset(c.degree, 120.0);
        EXPECT_EQ(90 + RoundHalfEven(offset.east / 240.0 * 180.0), c.x);
        EXPECT_EQ(90 - RoundHalfEven(offset.north / 240.0 * 180.0), c.y);
    }

    RangePlot plot{};
    plot[1][0].distanceNm = 120.0;
    plot[1][90].distanceNm = 120.0;
    const QImage image = RenderRadar(plot, 120, 1);
    // Degree 0's corner is (90,0); the line from it back to the centre and the closing line
    // into it are lime, covering the grey vertical line above the centre.
    EXPECT_EQ(image.pixel(90, 0), kLime);
    EXPECT_EQ(image.pixel(90, 45), kLime);
    // Degree 90's corner (180,90) is outside; the spike towards it covers row 90 to the edge.
    EXPECT_EQ(image.pixel(179, 90), kLime);
    EXPECT_EQ(image.pixel(120, 90), kLime);
    // Nothing to the south or west.
    EXPECT_EQ(image.pixel(90, 150), kGrey);
    EXPECT_EQ(image.pixel(30, 90), kGrey);
}

TEST(Radar, OutlineIsClosedAndFollowsTheSelectedBand) {
    RangePlot plot{};
    for (int d = 0; d < 360; ++d) {
        plot[0][d].distanceNm = 60.0;   // a ring at 45 px on band 0 with range 120
        plot[2][d].distanceNm = 100.0;  // band 2 farther
    }
    plot[3][45].distanceNm = 110.0;  // one spike in band 3

    const QImage band0 = RenderRadar(plot, 120, 0);
    EXPECT_EQ(CountColour(band0, kYellow), 0);
    EXPECT_EQ(band0.pixel(90, 45), kLime);   // north, 60 NM = 45 px
    EXPECT_EQ(band0.pixel(135, 90), kLime);  // east
    EXPECT_EQ(band0.pixel(90, 135), kLime);  // south
    EXPECT_EQ(band0.pixel(45, 90), kLime);   // west
    // The closing line from degree 359 to degree 0 (one pixel left of north, same row).
    EXPECT_EQ(band0.pixel(89, 45), kLime);

    // Position 4: the greatest of the four bands per degree, in yellow.
    const QImage all = RenderRadar(plot, 120, 4);
    EXPECT_EQ(CountColour(all, kLime), 0);
    EXPECT_EQ(all.pixel(90, 15), kYellow);  // 100 NM north = 75 px
    EXPECT_EQ(all.pixel(90, 45), kGrey);    // band 0's shape is not drawn
    const PolarOffsetNm spike = PolarOffset(45, 110.0);
    const int sx = 90 + int(RoundHalfEven(spike.east / 240.0 * 180.0));
    const int sy = 90 - int(RoundHalfEven(spike.north / 240.0 * 180.0));
    EXPECT_EQ(all.pixel(sx - 1, sy + 1), kYellow);  // the spike's corner comes in from 44
}

TEST(Radar, CorruptDistancesDoNotBreakTheDrawing) {
    RangePlot plot{};
    plot[0][10].distanceNm = 1e300;
    plot[0][11].distanceNm = std::numeric_limits<double>::quiet_NaN();
    plot[0][12].distanceNm = -1e300;
    const QImage image = RenderRadar(plot, 60, 0);
    EXPECT_EQ(image.size(), QSize(180, 180));
    EXPECT_GT(CountColour(image, kLime), 0);
    EXPECT_EQ(RenderRadar(plot, 0, 9).size(), QSize(180, 180));
}

TEST(Radar, RangeLabelAndWidget) {
    EXPECT_EQ(RangeLabelText(240), QStringLiteral("Range: 240 NM"));
    EXPECT_EQ(RangeLabelText(60), QStringLiteral("Range: 60 NM"));

    RadarDisplay display;
    EXPECT_EQ(display.size(), QSize(180, 180));
    RangePlot plot{};
    plot[0][0].distanceNm = 60.0;
    display.Redraw(plot, 120, 4);
    EXPECT_EQ(display.Image(), RenderRadar(plot, 120, 4));
    QImage shown(180, 180, QImage::Format_RGB32);
    display.render(&shown);
    EXPECT_EQ(shown, display.Image());
}

// A theoretical ring at 70 NM with points only at 0, 90, 180 and 270 degrees, at range 120:
// corners 52 pixels from the centre, so the ring is a diamond of four diagonal edges of 52
// pixels each, drawn in degree order and closed from 270 back to 0.
RangeRing Diamond() {
    RangeRing ring{};
    for (int degree : {0, 90, 180, 270}) ring.nm[degree] = 70.0;
    return ring;
}

struct DiamondEdge {
    const char* name;
    int x0, y0, dx, dy;
};
constexpr DiamondEdge kDiamondEdges[] = {
    {"north-east", 90, 38, 1, 1},
    {"south-east", 142, 90, -1, 1},
    {"south-west", 90, 142, -1, -1},
    {"north-west (closing)", 38, 90, 1, -1},
};

// The dash runs on along the whole ring (52 pixels per edge is no whole number of dashes, so
// a dash restarted per edge would show), and the edge from the last degree back to the first
// is drawn as well.
TEST(Radar, TheoreticalRingIsAClosedDashedLine) {
    const RangePlot empty{};
    const std::vector<RangeRing> rings{Diamond()};
    const QImage image = RenderRadar(empty, 120, 4, rings);
    int step = 0;
    int drawnPixels = 0;
    for (const DiamondEdge& edge : kDiamondEdges) {
        for (int i = 0; i < 52; ++i, ++step) {
            const int x = edge.x0 + i * edge.dx;
            const int y = edge.y0 + i * edge.dy;
            const bool drawn = step % 6 < 3;
            drawnPixels += drawn ? 1 : 0;
            EXPECT_EQ(image.pixel(x, y) == kWhite, drawn)
                << edge.name << " pixel " << i << " at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(CountColour(image, kWhite), drawnPixels) << "white off the ring";
}

// Degrees without a usable distance are bridged; a ring with fewer than two corners, or none,
// draws nothing; an empty ring list draws the picture of the store alone.
TEST(Radar, TheoreticalRingSkipsDegreesWithoutADistance) {
    const RangePlot empty{};
    const std::vector<RangeRing> clean{Diamond()};
    RangeRing damaged = Diamond();
    damaged.nm[45] = std::numeric_limits<double>::quiet_NaN();
    damaged.nm[100] = -5.0;
    damaged.nm[200] = std::numeric_limits<double>::infinity();
    const std::vector<RangeRing> withDamage{damaged};
    EXPECT_EQ(RenderRadar(empty, 120, 4, withDamage), RenderRadar(empty, 120, 4, clean));

    RangeRing lone{};
    lone.nm[30] = 70.0;
    const std::vector<RangeRing> notDrawable{lone, RangeRing{}};
    EXPECT_EQ(RenderRadar(empty, 120, 4, notDrawable), RenderRadar(empty, 120, 4));
    EXPECT_EQ(CountColour(RenderRadar(empty, 120, 4, notDrawable), kWhite), 0);
}

// The measured outline is drawn over the theoretical ring: where both run, the outline shows;
// elsewhere the ring is still drawn.
TEST(Radar, OutlineLiesOverTheTheoreticalRing) {
    RangePlot plot{};
    for (int d = 0; d < 360; ++d) plot[0][d].distanceNm = 70.0;  // through the ring's corners
    const std::vector<RangeRing> rings{Diamond()};
    const QImage outlineAlone = RenderRadar(plot, 120, 0);
    const QImage ringAlone = RenderRadar(RangePlot{}, 120, 0, rings);
    const QImage both = RenderRadar(plot, 120, 0, rings);
    int shared = 0;
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 180; ++x) {
            const bool outline = outlineAlone.pixel(x, y) == kLime;
            const bool ring = ringAlone.pixel(x, y) == kWhite;
            shared += outline && ring ? 1 : 0;
            const QRgb expected = outline ? kLime : ring ? kWhite : outlineAlone.pixel(x, y);
            ASSERT_EQ(both.pixel(x, y), expected) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(shared, 0) << "the fixture must make outline and ring meet";
}

// The display draws from what it was given; each setter shows its change at once, and Redraw
// shows a change of the plot's contents.
TEST(Radar, DisplayDrawsThePickedPlotRangeBandAndRings) {
    RangePlot sinceClear{};
    RangePlot lastDay{};
    for (int d = 0; d < 360; ++d) {
        sinceClear[2][d].distanceNm = 100.0;
        lastDay[2][d].distanceNm = 50.0;
    }
    const std::vector<RangeRing> rings{Diamond()};

    RadarDisplay display;
    display.SetPlot(&sinceClear);
    display.SetRangeNm(120);
    display.SetBandPosition(2);
    EXPECT_EQ(display.Image(), RenderRadar(sinceClear, 120, 2));
    display.SetTheoreticalRings(rings);
    EXPECT_EQ(display.Image(), RenderRadar(sinceClear, 120, 2, rings));
    display.SetPlot(&lastDay);
    EXPECT_EQ(display.Image(), RenderRadar(lastDay, 120, 2, rings));
    display.SetBandPosition(4);
    display.SetRangeNm(180);
    EXPECT_EQ(display.Image(), RenderRadar(lastDay, 180, 4, rings));
    EXPECT_EQ(display.RangeNm(), 180);
    EXPECT_EQ(display.BandPosition(), 4);
    EXPECT_EQ(display.Plot(), &lastDay);

    lastDay[2][0].distanceNm = 170.0;
    EXPECT_NE(display.Image(), RenderRadar(lastDay, 180, 4, rings)) << "not before Redraw";
    display.Redraw();
    EXPECT_EQ(display.Image(), RenderRadar(lastDay, 180, 4, rings));

    display.SetTheoreticalRings({});
    display.SetPlot(nullptr);
    EXPECT_EQ(display.Image(), RenderRadar(RangePlot{}, 180, 4));

    // The one-call form keeps its plot for later redraws.
    display.Redraw(sinceClear, 240, 2);
    sinceClear[2][0].distanceNm = 200.0;
    display.Redraw();
    EXPECT_EQ(display.Image(), RenderRadar(sinceClear, 240, 2));
}

}  // namespace
}  // namespace drevanto
