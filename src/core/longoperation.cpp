#include "core/longoperation.h"

#include "core/failure.h"

#include <QCoreApplication>

namespace korvo {

namespace {

bool s_running = false;
bool s_stop = false;

LongOperationPresence* s_presence = nullptr;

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
            FailureNumber::kUnnumbered,
            QStringLiteral("Another long operation is still running; wait until it ends."));
    theNotifier();
    s_running = true;
    s_stop = false;
    if (s_presence)
        s_presence->operationStarted();
}

LongOperation::~LongOperation()
{
    if (s_presence)
        s_presence->operationEnded();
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

void LongOperation::setPresence(LongOperationPresence* presence)
{
    s_presence = presence;
}

LongOperationPresence::~LongOperationPresence() = default;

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
