#pragma once

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>

#include <QString>
#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace korvo {

// A private headless office on a UNO pipe, shared by the office-backed classes of this folder. The
// office starts on first use with a profile folder of its own (two offices on one profile race),
// starts again when it went away, and ends with this object.
class OfficeConnection
{
public:
    using Work = std::function<void(const css::uno::Reference<css::frame::XDesktop2>&)>;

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
    // (OperationStopped), ends the office. Throws Failure(kOfficeMissing) when the office cannot
    // be started or reached.
    void run(const Work& work, int timeLimitMs, Retry retry = Retry::OnNewOffice);

    // Starts the office without waiting for it, so that the first use finds it ready. Nothing
    // happens while one runs.
    void startInBackground();

    // Asks the office to end and waits for its process; ends it by force when it does not go
    // within a second. Nothing happens when no office runs.
    void shutDown();

    // The started office's process id (its launcher, which leads a process group holding the
    // office); 0 when none runs.
    qint64 processId() const;

    static constexpr long kOfficeMissing = 429; // "ActiveX component can't create object"
    static constexpr long kOfficeFailure = 0x80004005;

private:
    enum class Outcome { Done, Lost };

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

    QString m_program;
    QString m_pipeName;
    QString m_profileUrl;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QProcess> m_process;
    css::uno::Reference<css::bridge::XBridge> m_bridge;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;
    bool m_busy = false;
};

} // namespace korvo
