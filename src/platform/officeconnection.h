#pragma once

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>

#include <QPointer>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QProcess;
class QTemporaryDir;
class QTimer;

namespace korvo {

class EventWait;

// A private headless office on a UNO pipe, shared by the office-backed classes of this folder. The
// office starts on first use with a profile folder of its own (two offices on one profile race),
// starts again when it went away, and ends with this object. Work runs one piece at a time on a
// worker thread, in the order it was asked for.
class OfficeConnection
{
public:
    using Work = std::function<void(const css::uno::Reference<css::frame::XDesktop2>&)>;
    // Gets the failure of posted work, or null when it went well.
    using Done = std::function<void(std::exception_ptr)>;

    // program: the office's start program (a path).
    explicit OfficeConnection(const QString& program);
    ~OfficeConnection();

    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    // Whether work may run again on a new office when the office died while idle: not when it
    // uses what the old one held (an open document).
    enum class Retry { OnNewOffice, Never };

    // Starts the office when needed and runs work with its desktop on a worker thread, while this
    // thread's event loop keeps the windows painted (user input waits). Office errors and anything
    // work throws come back as Failure. An office that died while idle is replaced and work runs
    // once more, as retry allows. Work that outlasts timeLimitMs, or is stopped by a close request
    // (OperationStopped), ends the office. Throws Failure(FailureNumber::kCannotCreateObject) when
    // the office cannot be started or reached. Work posted before runs first.
    void run(const Work& work, int timeLimitMs, Retry retry = Retry::OnNewOffice);

    // Queues work for the running office and returns at once; the caller's thread never waits
    // for it. done gets the outcome on this thread afterwards, unless context is gone by then.
    // Without a running office the work fails (asynchronously too). Work that outlasts
    // timeLimitMs ends the office.
    void post(Work work, int timeLimitMs, QObject* context, Done done);
    // Waits with the event loop running until all posted work has run. Throws OperationStopped
    // when the program is closing meanwhile.
    void waitForPostedWork();

    // Starts the office without waiting for it, so that the first use finds it ready. Nothing
    // happens while one runs.
    void startInBackground();

    // Asks the office to end and waits for its process; ends it by force when it does not go
    // within a second. Nothing happens when no office runs.
    void shutDown();

    // The started office's process id (its launcher, which leads a process group holding the
    // office); 0 when none runs.
    qint64 processId() const;

    // The file of the pipe through which an office with this profile keeps a single instance; a
    // live office listens on it.
    static QString instancePipePath(const QString& profileUrl);

private:
    enum class Outcome { Done, Lost };

    struct Posted
    {
        Work work;
        int timeLimitMs;
        QPointer<QObject> context;
        Done done;
    };

    css::uno::Reference<css::frame::XDesktop2> desktop();
    Outcome attempt(const Work& work, const css::uno::Reference<css::frame::XDesktop2>& desktop,
                    int timeLimitMs);
    void start();
    void connect();
    bool tryConnect();
    bool isRunning() const;
    void discard();
    void killOffice();
    bool waitForOfficeExit(int timeLimitMs);
    QString exitReport() const;
    void startPosted();
    void finishPosted(quint64 serial);
    void abandonPosted();
    QString endLostOffice();

    QString m_program;
    QString m_pipeName;
    QString m_profileUrl;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QProcess> m_process;
    css::uno::Reference<css::bridge::XBridge> m_bridge;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;
    bool m_inRun = false;
    bool m_busy = false;

    // Posted work: waiting, and the one running on m_worker.
    std::unique_ptr<QObject> m_events;
    std::unique_ptr<QTimer> m_postedLimit;
    std::deque<Posted> m_posted;
    std::unique_ptr<Posted> m_current;
    quint64 m_postedSerial = 0;
    std::thread m_worker;
    std::exception_ptr m_currentError;
    bool m_currentLost = false;
    bool m_currentTimedOut = false;
    EventWait* m_idleWait = nullptr;
};

} // namespace korvo
