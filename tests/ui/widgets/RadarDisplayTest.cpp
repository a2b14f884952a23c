#include <gtest/gtest.h>

#include "RadarDisplay.h"

namespace drevanto {
namespace {

constexpr QRgb kBackground = qRgb(0, 128, 0);
constexpr QRgb kGrey = qRgb(128, 128, 128);
constexpr QRgb kLime = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);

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

}  // namespace
}  // namespace drevanto
