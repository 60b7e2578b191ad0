#include "app/windowlayout.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

struct Screen
{
    QSize pixels;
    double dpi;
};

} // namespace

// The layout alone, without a window: adapting to a screen any number of times, and going
// back and forth between screens, gives the places adapting once gives.
TEST(WindowLayout, AdaptingAgainNeverGrowsOrDrifts)
{
    const Screen screens[] = {
        {{1920, 1080}, 96}, {{1280, 1024}, 96}, {{800, 600}, 96}, {{2560, 1440}, 144}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.pixels.width());
        WindowLayout once;
        once.adapt(screen.pixels, screen.dpi, screen.dpi);
        WindowLayout often;
        for (const Screen& other : screens) {
            often.adapt(other.pixels, other.dpi, other.dpi);
            often.adapt(screen.pixels, screen.dpi, screen.dpi);
        }
        EXPECT_NEAR(often.window().width(), once.window().width(), 1e-6);
        EXPECT_NEAR(often.window().height(), once.window().height(), 1e-6);
        for (const QString& control : once.controls()) {
            const QRectF a = once.place(control), b = often.place(control);
            EXPECT_NEAR(a.left(), b.left(), 1e-6) << control.toStdString();
            EXPECT_NEAR(a.top(), b.top(), 1e-6) << control.toStdString();
            EXPECT_NEAR(a.width(), b.width(), 1e-6) << control.toStdString();
            EXPECT_NEAR(a.height(), b.height(), 1e-6) << control.toStdString();
        }
    }
}

TEST(WindowLayout, ScalesControlsButKeepsTheSizesThatAreTheirOwn)
{
    WindowLayout layout;
    const WindowLayout design;
    const LayoutScale step = layout.adapt({1920, 1080}, 96, 96);
    EXPECT_GT(step.e, 1.0);
    EXPECT_EQ(layout.place(QStringLiteral("RTB")),
              scaled(design.place(QStringLiteral("RTB")), step));
    // The voice list sits on its rule, which moves but keeps its size.
    const QRectF rule = layout.place(QStringLiteral("LB_Rule"));
    EXPECT_EQ(rule.size(), design.place(QStringLiteral("LB_Rule")).size());
    EXPECT_EQ(layout.place(QStringLiteral("Combo1")).topLeft(), rule.topLeft());
    EXPECT_DOUBLE_EQ(layout.place(QStringLiteral("Combo1")).width(),
                     design.place(QStringLiteral("Combo1")).width() * step.e);
    // The percentage and the underline are placed by what they follow.
    for (const char* own : {"Label3", "Line1"})
        EXPECT_EQ(layout.place(QString::fromLatin1(own)), design.place(QString::fromLatin1(own)))
            << own;
}
