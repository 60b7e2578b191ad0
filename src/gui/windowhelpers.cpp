/*
 * Positions windows on a screen, and defers a window's close while it is busy. On Wayland, both
 * centring helpers do nothing.
 */
#include "gui/windowhelpers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace korvo {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

const QScreen* screenFor(const QWidget& window, const QScreen* screen)
{
    if (!screen)
        screen = window.screen();
    // A given screen wins, then the window's own, then the primary screen; the result may still be
    // null when there is no screen.
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

void centreOnScreen(QWidget& window, const QScreen* screen)
{
    screen = screenFor(window, screen);
    if (onWayland() || !screen)
        return;
    const QRect area = screen->geometry();
    // Uses the window's size without its frame. For example, an 800 by 600 window on a 1920 by
    // 1080 screen at 0,0 moves to 560,240.
    window.move(area.left() + (area.width() - window.width()) / 2,
                area.top() + (area.height() - window.height()) / 2);
}

void centreInAvailableArea(QWidget& window, const QScreen* screen)
{
    screen = screenFor(window, screen);
    if (onWayland() || !screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

CloseWhenIdle::CloseWhenIdle(QWidget& window) : m_window(window) {}

bool CloseWhenIdle::defer(QCloseEvent* event, bool busy)
{
    if (!busy)
        return false;
    event->ignore();
    m_pending = true;
    return true;
}

bool CloseWhenIdle::pending() const
{
    return m_pending;
}

void CloseWhenIdle::idle()
{
    if (!m_pending)
        return;
    // The flag is cleared before the close is queued, so a second call to idle() queues no second
    // close.
    m_pending = false;
    QTimer::singleShot(0, &m_window, &QWidget::close);
}

} // namespace korvo
