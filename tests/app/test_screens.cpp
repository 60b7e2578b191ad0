#include "app/form1.h"
#include "app/mainprogram.h"
#include "core/messages.h"
#include "support/fakevoicelist.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace korvo;

// Runs on two simulated monitors side by side: 1920 x 1080, then 1280 x 1024.
TEST(Screens, MovingBetweenMonitorsNeitherAlarmsNorGrowsTheWindow)
{
    QScreen* wide = nullptr;
    QScreen* square = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        (screen->size().width() == 1920 ? wide : square) = screen;
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test platform should offer two";
    ASSERT_TRUE(wide && square);
    test::UserEnvironment user{"en_US.UTF-8"};
    test::RecordingDialogs dialogs;
    test::FakeVoiceList voices(2);
    MainProgram program(&voices);
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    window.show();
    window.windowHandle()->setScreen(wide);
    window.AdaptLayout();
    const QSize onWide = window.size();
    // The layout decides the size: a window manager cannot stretch the skin.
    EXPECT_EQ(window.minimumSize(), onWide);
    EXPECT_EQ(window.maximumSize(), onWide);

    QSize onSquare;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        window.windowHandle()->setScreen(square);
        // The monitor the layout was made for did not change its resolution.
        window.watchScreen();
        EXPECT_TRUE(dialogs.shown.isEmpty());
        window.AdaptLayout();
        if (round == 0)
            onSquare = window.size();
        EXPECT_EQ(window.size(), onSquare);
        EXPECT_LT(window.width(), onWide.width());

        window.windowHandle()->setScreen(wide);
        window.AdaptLayout();
        EXPECT_NEAR(window.width(), onWide.width(), 1);
        EXPECT_NEAR(window.height(), onWide.height(), 1);
    }
}
