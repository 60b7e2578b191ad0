#include "core/longoperation.h"

#include "core/failure.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace korvo {

namespace {

bool s_running = false;
bool s_stop = false;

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

// Drops user input to the program's windows instead of letting it pile up until the operation
// ends. A message box opened during the operation still takes its own input, and so do the
// controls let through.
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

InputBlocker* s_blocker = nullptr;

LongOperationNotifier& theNotifier()
{
    static auto* notifier = [] {
        auto* created = new LongOperationNotifier;
        if (QCoreApplication* application = QCoreApplication::instance()) {
            created->moveToThread(application->thread());
            QObject::connect(application, &QCoreApplication::aboutToQuit, created, [created] {
                s_stop = true;
                emit created->stopRequested();
            });
        }
        return created;
    }();
    return *notifier;
}

} // namespace

LongOperation::LongOperation()
{
    if (s_running)
        throw Failure(
            0, QStringLiteral("Another long operation is still running; wait until it ends."));
    theNotifier();
    s_running = true;
    s_stop = false;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s_blocker = new InputBlocker;
        QCoreApplication::instance()->installEventFilter(s_blocker);
        showWaitCursor(!isLive(QApplication::widgetAt(QCursor::pos())));
    }
}

LongOperation::~LongOperation()
{
    if (s_blocker) {
        showWaitCursor(false);
        delete s_blocker;
        s_blocker = nullptr;
    }
    s_running = false;
    s_stop = false;
    QMetaObject::invokeMethod(
        &theNotifier(), [] { emit theNotifier().ended(); }, Qt::QueuedConnection);
}

bool LongOperation::isRunning()
{
    return s_running;
}

void LongOperation::requestStop()
{
    if (!s_running)
        return;
    s_stop = true;
    emit theNotifier().stopRequested();
}

bool LongOperation::stopRequested()
{
    return s_stop;
}

LongOperationNotifier* LongOperation::notifier()
{
    return &theNotifier();
}

void LongOperation::letThrough(QWidget* control)
{
    control->setProperty(kLetThrough, true);
    s_letThrough.removeAll(nullptr);
    s_letThrough.append(control);
}

EventWait::EventWait()
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    QObject::connect(&theNotifier(), &LongOperationNotifier::stopRequested, &m_loop,
                     &QEventLoop::quit);
}

void EventWait::wake()
{
    QMetaObject::invokeMethod(
        &m_loop, [this] { m_loop.quit(); }, Qt::QueuedConnection);
}

WaitResult EventWait::until(const std::function<bool()>& done, int timeLimitMs)
{
    if (timeLimitMs >= 0)
        m_limit.start(timeLimitMs);
    // Outside a long operation input waits in the queue, as it always did.
    const QEventLoop::ProcessEventsFlags flags =
        s_running ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    for (;;) {
        if (done())
            return WaitResult::Done;
        if (LongOperation::stopRequested())
            return WaitResult::Stopped;
        if (timeLimitMs >= 0 && !m_limit.isActive())
            return WaitResult::TimedOut;
        // exec() refuses to run (-1) once the application has been told to quit: the program
        // is ending, so the wait stops instead of spinning.
        if (m_loop.exec(flags) == -1) {
            s_stop = true;
            return done() ? WaitResult::Done : WaitResult::Stopped;
        }
    }
}

} // namespace korvo
