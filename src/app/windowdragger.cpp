/*
 * Drags a window by the handles it watches. A press starts a drag, each move shifts the window by
 * the pointer's global movement since the previous event, and a release ends the drag. On Wayland
 * the press instead hands the move to the compositor through startSystemMove.
 */
#include "app/windowdragger.h"

#include "gui/windowhelpers.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace korvo {

WindowDragger::WindowDragger(QWidget& window) : m_window(window) {}

void WindowDragger::watch(QWidget* handle)
{
    handle->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onWayland() && m_window.windowHandle()) {
            m_window.windowHandle()->startSystemMove();
            return true;
        }
        m_dragging = true;
        m_dragStart = static_cast<QMouseEvent*>(event)->globalPosition();
        return true;
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPointF now = static_cast<QMouseEvent*>(event)->globalPosition();
            // The start point is reset after each step: a pointer going from (100, 50) to (103,
            // 48) moves the window by (3, -2).
            m_window.move(m_window.pos() + (now - m_dragStart).toPoint());
            m_dragStart = now;
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace korvo
