/*
 * Checks two helpers of the text area style against tables of inputs and expected results:
 * withoutKeyColour, which turns only exact pure blue into (0, 0, 254), and wholePointSize, which
 * gives a font's size in whole points at a given density.
 */
#include "settings/textareastyle.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << colour.name().toStdString();
}

TEST(TextAreaStyle, OnlyExactPureBlueIsReplaced)
{
    const std::pair<QColor, QColor> cases[] = {
        {QColor(0, 0, 255), QColor(0, 0, 254)},         {QColor(0, 0, 254), QColor(0, 0, 254)},
        {QColor(1, 0, 255), QColor(1, 0, 255)},         {QColor(0, 1, 255), QColor(0, 1, 255)},
        {QColor(255, 255, 255), QColor(255, 255, 255)}, {QColor(0, 0, 0), QColor(0, 0, 0)},
    };
    for (const auto& [picked, shown] : cases)
        EXPECT_EQ(withoutKeyColour(picked), shown);
}

TEST(TextAreaStyle, SizesRoundToWholePointsWithHalvesDown)
{
    const auto pixels = [](int size) {
        QFont font;
        font.setPixelSize(size);
        return font;
    };
    const auto points = [](double size) {
        QFont font;
        font.setPointSizeF(size);
        return font;
    };
    const struct
    {
        QFont font;
        double dpi;
        int points;
    } cases[] = {
        {pixels(16), 96, 12},
        {pixels(15), 96, 11},
        {pixels(14), 96, 10},
        {pixels(96), 96, 72},
        {pixels(11), 96, 8},
        {points(11), 96, 11},
        {points(10.5), 96, 10},
        {points(10.75), 96, 11},
        // At other densities the pixels count at that density, not at 96.
        {pixels(15), 120, 9},
        {pixels(20), 120, 12},
        {pixels(25), 192, 9},
    };
    // Pixels convert as pixels × 72 / dpi: at 96, 15 px is 11.25 → 11 and 14 px is 10.5 → 10, the
    // half going down; at 192, 25 px is 9.375 → 9. Point sizes round the same way, so 10.5 → 10.
    for (const auto& c : cases) {
        EXPECT_EQ(wholePointSize(c.font, c.dpi), c.points)
            << c.font.pixelSize() << " px / " << c.font.pointSizeF() << " pt at " << c.dpi;
    }
}
