#include "gui/busywindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace korvo {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

const char* const kLetThrough = "korvoLetThrough";

// The widget an input event is for: the receiver itself, or, while the event is still with its
// window, the widget under the mouse or the one with the focus.
const QWidget* inputTarget(QObject* watched, QEvent* event)
{
    if (const auto* widget = qobject_cast<const QWidget*>(watched))
        return widget;
    const auto* window = qobject_cast<const QWindow*>(watched);
    if (!window)
        return nullptr;
    const QWidget* top = nullptr;
    for (const QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->windowHandle() == window)
            top = candidate;
    }
    if (!top)
        return nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return top->childAt(static_cast<const QMouseEvent*>(event)->position().toPoint());
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == top ? focus : nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

// Drops user input to the program's windows instead of letting it pile up until the operation
// ends.
class InputBlocker : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isUserInput(event->type()))
            return false;
        if (const QWidget* modal = QApplication::activeModalWidget()) {
            if (watched == modal->windowHandle())
                return false;
            if (const auto* widget = qobject_cast<const QWidget*>(watched);
                widget && widget->window() == modal)
                return false;
        }
        const QWidget* target = inputTarget(watched, event);
        return !(target && target->property(kLetThrough).toBool());
    }
};

BusyWindows::~BusyWindows()
{
    operationEnded();
}

void BusyWindows::operationStarted()
{
    if (m_blocker || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_blocker = new InputBlocker;
    QCoreApplication::instance()->installEventFilter(m_blocker);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void BusyWindows::operationEnded()
{
    if (!m_blocker)
        return;
    QApplication::restoreOverrideCursor();
    delete m_blocker;
    m_blocker = nullptr;
}

void BusyWindows::install()
{
    static BusyWindows windows;
    LongOperation::setPresence(&windows);
}

void BusyWindows::letThrough(QWidget* control)
{
    control->setProperty(kLetThrough, true);
}

} // namespace korvo
