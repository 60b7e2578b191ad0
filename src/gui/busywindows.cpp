#include "gui/busywindows.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

QList<QPointer<QWidget>> s_letThrough;

// A window that answers while another one is busy: it holds a control let through, enabled
// (the recorder's own conversion disables its button).
bool isLive(const QWidget* widget)
{
    if (!widget)
        return false;
    const QWidget* window = widget->window();
    return std::any_of(s_letThrough.cbegin(), s_letThrough.cend(),
                       [window](const QPointer<QWidget>& control) {
                           return control && control->window() == window && control->isEnabled();
                       });
}

bool s_waitCursorShown = false;

// The wait cursor is shown over every window but the live ones.
void showWaitCursor(bool shown)
{
    if (shown == s_waitCursorShown)
        return;
    s_waitCursorShown = shown;
    if (shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace

// Drops user input to the program's windows instead of letting it pile up until the operation
// ends.
class InputBlocker : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            if (const auto* widget = qobject_cast<const QWidget*>(watched))
                showWaitCursor(!isLive(widget));
            return false;
        }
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
    showWaitCursor(!isLive(QApplication::widgetAt(QCursor::pos())));
}

void BusyWindows::operationEnded()
{
    if (!m_blocker)
        return;
    showWaitCursor(false);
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
    s_letThrough.removeAll(nullptr);
    s_letThrough.append(control);
}

} // namespace korvo
