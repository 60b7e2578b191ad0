/*
 * Checks layoutScale's width and height factors for several screens and densities, and the scaled
 * and twipsToPixels helpers.
 */
#include "app/layoutscale.h"

#include <gtest/gtest.h>

using namespace korvo;

TEST(LayoutScale, ScreensAndDensities)
{
    struct Case
    {
        int widthPixels, heightPixels;
        double dpi;
        double e, f;
    };
    const Case cases[] = {
        {1024, 768, 96, 1.0, 1.0},         {1280, 1024, 96, 1.25, 1024.0 / 768.0},
        {1024, 768, 120, 0.8, 0.8},        {1920, 1080, 96, 1.875, 1.40625},
        {3840, 2160, 192, 1.875, 1.40625}, // the same share at double density
    };
    for (const Case& c : cases) {
        // Screen sizes are handed over in twips; the expected factors follow width/1024 and
        // height/768 times 96/dpi, e.g. 3840 at 192 dpi gives 3.75 × 0.5 = 1.875.
        const double twipsPerPixel = kTwipsPerInch / c.dpi;
        const LayoutScale scale = layoutScale(c.widthPixels * twipsPerPixel,
                                              c.heightPixels * twipsPerPixel, c.dpi, c.dpi);
        EXPECT_DOUBLE_EQ(scale.e, c.e) << c.widthPixels << "@" << c.dpi;
        EXPECT_DOUBLE_EQ(scale.f, c.f) << c.widthPixels << "@" << c.dpi;
    }
}

TEST(LayoutScale, WindowGeometryScalesAndRunsCompound)
{
    const LayoutScale scale{1.25, 1024.0 / 768.0};
    // 14085 × 1.25 ≈ 17606 and 10785 × 1024/768 = 14380.
    const QRectF window = scaled(QRectF(0, 0, 14085, 10785), scale);
    EXPECT_NEAR(window.width(), 17606, 1);
    EXPECT_NEAR(window.height(), 14380, 1);
    // A second run scales from where the first left off.
    EXPECT_NEAR(scaled(window, scale).width(), 14085 * 1.25 * 1.25, 1e-6);
    // At 120 dots per inch 0.8 keeps the design's 939 pixels.
    EXPECT_NEAR(twipsToPixels(14085 * 0.8, 120), 939, 1e-9);
}
