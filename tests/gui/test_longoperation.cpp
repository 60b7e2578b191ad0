#include "core/failure.h"
#include "core/longoperation.h"
#include "gui/busywindows.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvo;

TEST(LongOperation, DropsInputInsteadOfQueueingItAndRefusesASecondOne)
{
    QLineEdit edit;
    edit.show();
    {
        LongOperation busy;
        EXPECT_TRUE(LongOperation::isRunning());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_THROW(LongOperation(), Failure);
        QCoreApplication::postEvent(
            &edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, QStringLiteral("x")));
        // The windows are painted meanwhile.
        EventWait wait;
        bool ticked = false;
        QTimer tick;
        tick.setSingleShot(true);
        wait.wakeOn(&tick, &QTimer::timeout);
        QObject::connect(&tick, &QTimer::timeout, [&] { ticked = true; });
        tick.start(0);
        EXPECT_EQ(wait.until([&] { return ticked; }, 5000), WaitResult::Done);
    }
    EXPECT_FALSE(LongOperation::isRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), QString()); // not typed afterwards either

    QCoreApplication::postEvent(
        &edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, {}, QStringLiteral("y")));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("y"));
}

// Clicks and keys reach a control let through (the recorder's Stop) and no other, whether they
// come to the window or straight to the control.
TEST(LongOperation, InputReachesOnlyTheControlsLetThrough)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* stop = new QPushButton(QStringLiteral("Stop"), &window);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    layout->addWidget(stop);
    layout->addWidget(other);
    BusyWindows::letThrough(stop);
    int stops = 0;
    int others = 0;
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stops; });
    QObject::connect(other, &QPushButton::clicked, [&] { ++others; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    {
        LongOperation busy;
        for (QPushButton* button : {stop, other}) {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              button->mapTo(&window, button->rect().center()));
            QTest::mouseClick(button, Qt::LeftButton);
            button->setFocus();
            QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        }
    }
    // The end of the operation is announced now, not in the next test.
    QCoreApplication::processEvents();
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(others, 0);
}

// The window of a control let through answers while another one is busy, so it shows no wait
// cursor: neither when the mouse is over it as the operation starts nor when it comes back.
TEST(LongOperation, TheWindowOfAControlLetThroughShowsNoWaitCursor)
{
    QWidget recorder;
    auto* stop = new QPushButton(QStringLiteral("Stop"), &recorder);
    (new QHBoxLayout(&recorder))->addWidget(stop);
    BusyWindows::letThrough(stop);
    QLineEdit busyWindow;
    recorder.setGeometry(0, 0, 200, 100);
    busyWindow.setGeometry(300, 0, 200, 100);
    recorder.show();
    busyWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&busyWindow));
    const auto waitCursorShown = [] {
        return QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    const auto enter = [](QWidget* widget) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &event);
    };

    QCursor::setPos(recorder.mapToGlobal(stop->geometry().center()));
    {
        LongOperation busy;
        EXPECT_FALSE(waitCursorShown());
        enter(&busyWindow);
        EXPECT_TRUE(waitCursorShown());
        enter(stop);
        EXPECT_FALSE(waitCursorShown());
        enter(&recorder);
        EXPECT_FALSE(waitCursorShown());
        enter(&busyWindow);
        EXPECT_TRUE(waitCursorShown());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Its own work disables the control: the window is as busy as the others.
    stop->setEnabled(false);
    {
        LongOperation busy;
        enter(stop);
        EXPECT_TRUE(waitCursorShown());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QCoreApplication::processEvents();
}

TEST(LongOperation, AStopRequestEndsEveryWaitUntilTheOperationIsOver)
{
    int ended = 0;
    QObject::connect(LongOperation::notifier(), &LongOperationNotifier::ended,
                     [&ended] { ++ended; });
    {
        LongOperation busy;
        QTimer::singleShot(0, [] { LongOperation::requestStop(); });
        EventWait wait;
        EXPECT_EQ(wait.until([] { return false; }), WaitResult::Stopped);
        EXPECT_TRUE(LongOperation::stopRequested());
        EventWait again;
        EXPECT_EQ(again.until([] { return false; }, 10000), WaitResult::Stopped);
    }
    EXPECT_FALSE(LongOperation::stopRequested());
    EventWait limited;
    EXPECT_EQ(limited.until([] { return false; }, 1), WaitResult::TimedOut);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
}

TEST(LongOperation, AWaitNeverSpinsOnceTheApplicationWasToldToQuit)
{
    LongOperation busy;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EventWait wait;
    EXPECT_EQ(wait.until([] { return false; }), WaitResult::Stopped);
    // Every later wait returns at once instead of running an event loop that cannot run.
    EventWait later;
    EXPECT_EQ(later.until([] { return false; }), WaitResult::Stopped);
}
