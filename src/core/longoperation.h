#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace korvo {

class LongOperationNotifier;

// What ended a wait of a long operation.
enum class WaitResult { Done, TimedOut, Stopped };

// The one guard of every long operation (conversion, export, encoding, recording, office work).
// While one is alive the program shows a wait cursor, user input to its windows is dropped
// rather than queued for afterwards, and a second long operation is refused. A close request
// stops the running operation: every wait returns Stopped at once, also when the application
// is already quitting, so no nested event loop ever spins.
class LongOperation
{
public:
    // Throws Failure when another long operation is running.
    LongOperation();
    ~LongOperation();

    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    static bool isRunning();
    // Asks the running operation to stop (a close request). Without one nothing happens.
    static void requestStop();
    // True once the running operation was asked to stop, or the application is quitting.
    static bool stopRequested();
    // Emits ended() whenever a long operation has finished (queued, after it unwound).
    static LongOperationNotifier* notifier();
    // User input to control is never dropped: a control that must answer whatever else runs
    // (the recorder's Stop during an export). Its window shows no wait cursor.
    static void letThrough(QWidget* control);
};

// Runs this thread's event loop (windows stay painted) until done() holds, the time limit
// passes or a stop is requested. done() is checked at the start and whenever a signal named by
// wakeOn() fires; nothing polls.
class EventWait
{
public:
    EventWait();

    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] { m_loop.quit(); });
    }
    // Wakes the wait from any thread.
    void wake();

    // timeLimitMs < 0: no limit.
    WaitResult until(const std::function<bool()>& done, int timeLimitMs = -1);

private:
    QEventLoop m_loop;
    QTimer m_limit;
};

class LongOperationNotifier : public QObject
{
    Q_OBJECT
signals:
    void stopRequested();
    void ended();
};

} // namespace korvo
