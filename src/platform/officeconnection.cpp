#include "platform/officeconnection.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "platform/officestrings.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <exception>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace korvo {

namespace {

// The office is normally up in well under a second; these only end a hang.
constexpr int kStartLimitMs = 60000;
constexpr int kRetryIntervalMs = 25;
constexpr int kExitLimitMs = 15000;
// At the program's close the office has no work of the user's: it may not hold the close up.
constexpr int kCloseLimitMs = 1000;
// soffice.bin asks its launcher for a restart when it has just made a new profile.
constexpr int kRestartRequested = 81;

// LibreOffice's soffice is a launcher (a script, then oosplash) around soffice.bin. Started
// directly, soffice.bin is our own child and can be told to die with us; the launcher would
// leave it running when we are killed.
QString officeBinary(const QFileInfo& program)
{
    if (program.fileName() != QLatin1String("soffice"))
        return program.absoluteFilePath();
    const QFileInfo binary(
        QFileInfo(program.canonicalFilePath()).dir().filePath(QStringLiteral("soffice.bin")));
    return binary.isExecutable() ? binary.absoluteFilePath() : program.absoluteFilePath();
}

QString installAdvice()
{
    return QStringLiteral("Install the package libreoffice-writer-nogui "
                          "(libreoffice-calc-nogui for workbooks).");
}

// The UNO runtime of this process. Bootstrapped once and kept until the process ends: releasing it
// during static destruction races the runtime's own teardown.
css::uno::Reference<css::uno::XComponentContext> localContext()
{
    static const auto* context = [] {
        // Without it the runtime finds no type library and Desktop::create crashes.
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                            toOfficeString(QStringLiteral("vnd.sun.star.pathname:%1/fundamentalrc")
                                               .arg(QStringLiteral(KORVO_OFFICE_PROGRAM_DIR))));
        return new css::uno::Reference<css::uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext());
    }();
    return *context;
}

// Runs work; office errors are no std::exception, so they become failures where they happen. A
// lost office is told apart: the caller decides whether a new one may take the work.
void runWork(const OfficeConnection::Work& work,
             const css::uno::Reference<css::frame::XDesktop2>& desktop, std::exception_ptr& error,
             bool& lost)
{
    try {
        work(desktop);
    } catch (const css::lang::DisposedException&) {
        lost = true;
    } catch (const css::uno::Exception& officeError) {
        error = std::make_exception_ptr(Failure(
            FailureNumber::kComponentFailure,
            QStringLiteral("LibreOffice failed: %1").arg(fromOfficeString(officeError.Message))));
    } catch (...) {
        error = std::current_exception();
    }
}

Failure notFinished(int timeLimitMs)
{
    return Failure(FailureNumber::kComponentFailure,
                   QStringLiteral("LibreOffice did not finish within %1 seconds and was ended.")
                       .arg(timeLimitMs / 1000));
}

void disposeQuietly(const css::uno::Reference<css::uno::XInterface>& object)
{
    try {
        const css::uno::Reference<css::lang::XComponent> component(object, css::uno::UNO_QUERY);
        if (component.is())
            component->dispose();
    } catch (const css::uno::Exception&) {
    }
}

} // namespace

OfficeConnection::OfficeConnection(const QString& program)
    : m_program(program), m_events(std::make_unique<QObject>()),
      m_postedLimit(std::make_unique<QTimer>())
{
    m_postedLimit->setSingleShot(true);
    QObject::connect(m_postedLimit.get(), &QTimer::timeout, m_events.get(), [this] {
        // Ending the office makes the pending call fail, which frees the worker.
        m_currentTimedOut = true;
        killOffice();
        disposeQuietly(m_bridge);
    });
}

OfficeConnection::~OfficeConnection()
{
    shutDown();
    abandonPosted();
}

qint64 OfficeConnection::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

bool OfficeConnection::isRunning() const
{
    if (!m_process)
        return false;
    // Lets QProcess notice an exit that its event handling has not seen yet.
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(0);
    return m_process->state() != QProcess::NotRunning;
}

void OfficeConnection::run(const Work& work, int timeLimitMs, Retry retry)
{
    if (m_inRun)
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("LibreOffice is still busy with a document."));
    m_inRun = true;
    struct Idle
    {
        OfficeConnection& connection;
        ~Idle()
        {
            connection.m_inRun = false;
            connection.m_busy = false;
            // Work posted meanwhile waited for this.
            OfficeConnection* const owner = &connection;
            if (!owner->m_posted.empty())
                QMetaObject::invokeMethod(
                    owner->m_events.get(), [owner] { owner->startPosted(); }, Qt::QueuedConnection);
        }
    } idle{*this};
    waitForPostedWork();
    m_busy = true;

    const bool wasRunning = m_desktop.is() && isRunning();
    Outcome outcome = attempt(work, desktop(), timeLimitMs);
    if (outcome == Outcome::Lost && wasRunning && retry == Retry::OnNewOffice) {
        // The office went away while nobody used it: once more with a new one.
        discard();
        outcome = attempt(work, desktop(), timeLimitMs);
    }
    if (outcome == Outcome::Done)
        return;
    throw Failure(FailureNumber::kComponentFailure, endLostOffice());
}

QString OfficeConnection::endLostOffice()
{
    const QString report =
        waitForOfficeExit(kExitLimitMs) ? exitReport() : QStringLiteral("connection lost");
    discard();
    return QStringLiteral("LibreOffice ended unexpectedly (%1).").arg(report);
}

void OfficeConnection::post(Work work, int timeLimitMs, QObject* context, Done done)
{
    if (!QCoreApplication::instance()) {
        // Nothing would report back: the work runs here and now.
        std::exception_ptr error;
        try {
            run(work, timeLimitMs, Retry::Never);
        } catch (...) {
            error = std::current_exception();
        }
        if (done)
            done(error);
        return;
    }
    m_posted.push_back(Posted{std::move(work), timeLimitMs, context, std::move(done)});
    // Queued: the caller has returned before any outcome is told.
    QMetaObject::invokeMethod(
        m_events.get(), [this] { startPosted(); }, Qt::QueuedConnection);
}

void OfficeConnection::startPosted()
{
    while (!m_current && !m_busy && !m_posted.empty()) {
        auto posted = std::make_unique<Posted>(std::move(m_posted.front()));
        m_posted.pop_front();
        if (!m_desktop.is() || !isRunning()) {
            // Posted work belongs to what the office holds; a new office would not have it.
            if (posted->context && posted->done)
                posted->done(std::make_exception_ptr(
                    Failure(FailureNumber::kComponentFailure,
                            QStringLiteral("LibreOffice is not running."))));
            continue;
        }
        m_current = std::move(posted);
        m_currentError = nullptr;
        m_currentLost = false;
        m_currentTimedOut = false;
        const quint64 serial = ++m_postedSerial;
        m_worker = std::thread([this, serial, work = m_current->work, desktop = m_desktop] {
            runWork(work, desktop, m_currentError, m_currentLost);
            QMetaObject::invokeMethod(
                m_events.get(), [this, serial] { finishPosted(serial); }, Qt::QueuedConnection);
        });
        m_postedLimit->start(m_current->timeLimitMs);
    }
    if (m_idleWait && !m_current && m_posted.empty())
        m_idleWait->wake();
}

void OfficeConnection::finishPosted(quint64 serial)
{
    // Work cut off by abandonPosted() was finished there.
    if (!m_current || serial != m_postedSerial)
        return;
    m_postedLimit->stop();
    m_worker.join();
    std::exception_ptr error = m_currentError;
    if (m_currentTimedOut) {
        discard();
        error = std::make_exception_ptr(notFinished(m_current->timeLimitMs));
    } else if (m_currentLost) {
        error = std::make_exception_ptr(Failure(FailureNumber::kComponentFailure, endLostOffice()));
    }
    const std::unique_ptr<Posted> finished = std::move(m_current);
    if (finished->context && finished->done)
        finished->done(error);
    startPosted();
}

void OfficeConnection::waitForPostedWork()
{
    if (!m_current && m_posted.empty())
        return;
    if (!QCoreApplication::instance()) {
        abandonPosted();
        return;
    }
    EventWait wait;
    EventWait* const outer = m_idleWait;
    m_idleWait = &wait;
    const WaitResult result = wait.until([this] { return !m_current && m_posted.empty(); });
    m_idleWait = outer;
    if (result == WaitResult::Stopped)
        throw OperationStopped();
}

// For the end: work still running is cut off with its office, waiting work fails.
void OfficeConnection::abandonPosted()
{
    if (m_current) {
        m_postedLimit->stop();
        killOffice();
        disposeQuietly(m_bridge);
        m_worker.join();
        const std::unique_ptr<Posted> cut = std::move(m_current);
        m_posted.push_front(std::move(*cut));
    }
    const auto closed = std::make_exception_ptr(
        Failure(FailureNumber::kComponentFailure, QStringLiteral("LibreOffice was closed.")));
    while (!m_posted.empty()) {
        const Posted posted = std::move(m_posted.front());
        m_posted.pop_front();
        if (posted.context && posted.done)
            posted.done(closed);
    }
}

css::uno::Reference<css::frame::XDesktop2> OfficeConnection::desktop()
{
    if (m_process && !isRunning())
        discard();
    if (!m_desktop.is()) {
        if (!m_process)
            start();
        connect();
    }
    return m_desktop;
}

void OfficeConnection::start()
{
    // The bridge writes to the office's pipe with plain writes: an office that dies in the
    // middle of a call must give this program an error, not end it with SIGPIPE.
    static const bool brokenPipesIgnored = [] {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    Q_UNUSED(brokenPipesIgnored);
    const QFileInfo program(m_program);
    if (!program.isFile() || !program.isExecutable())
        throw Failure(FailureNumber::kCannotCreateObject,
                      QStringLiteral("LibreOffice was not found (%1). %2")
                          .arg(QDir::toNativeSeparators(m_program), installAdvice()));
    auto profile =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvo-office-XXXXXX"));
    if (!profile->isValid())
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("Cannot create a profile folder for LibreOffice: %1")
                          .arg(profile->errorString()));
    m_pipeName = QStringLiteral("korvo-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString profileUrl = QUrl::fromLocalFile(profile->path()).toString(QUrl::FullyEncoded);
    const QStringList arguments = {
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("-env:UserInstallation=") + profileUrl,
        QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipeName),
    };

    auto process = std::make_unique<QProcess>();
    process->setProgram(officeBinary(program));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A group of their own lets a hung office be ended with any children it started; the death
    // signal ends it with this program, also when this program is killed or crashes.
    process->setChildProcessModifier([] {
        // An ignored signal would stay ignored in the office.
        ::signal(SIGPIPE, SIG_DFL);
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    QProcess* started = process.get();
    QObject::connect(started, &QProcess::finished, started,
                     [started](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode == kRestartRequested)
                             started->start();
                     });
    process->start();
    if (!process->waitForStarted())
        throw Failure(
            FailureNumber::kCannotCreateObject,
            QStringLiteral("LibreOffice could not be started (%1: %2). %3")
                .arg(QDir::toNativeSeparators(m_program), process->errorString(), installAdvice()));
    m_profile = std::move(profile);
    m_profileUrl = profileUrl;
    m_process = std::move(process);

    // This process's own runtime boots while the office does.
    try {
        localContext();
    } catch (const css::uno::Exception& error) {
        discard();
        throw Failure(FailureNumber::kCannotCreateObject,
                      QStringLiteral("LibreOffice's UNO runtime cannot start: %1 %2")
                          .arg(fromOfficeString(error.Message), installAdvice()));
    }
}

void OfficeConnection::connect()
{
    QElapsedTimer clock;
    clock.start();
    // The office opens its pipe only when it is ready; until then each attempt fails at once.
    while (!tryConnect()) {
        if (m_process->state() == QProcess::NotRunning) {
            const QString report = exitReport();
            discard();
            throw Failure(FailureNumber::kCannotCreateObject,
                          QStringLiteral("LibreOffice ended before it could be used (%1). %2")
                              .arg(report, installAdvice()));
        }
        if (clock.elapsed() > kStartLimitMs) {
            discard();
            throw Failure(FailureNumber::kComponentFailure,
                          QStringLiteral("LibreOffice did not answer within %1 seconds.")
                              .arg(kStartLimitMs / 1000));
        }
        if (QCoreApplication::instance()) {
            EventWait pause;
            pause.wakeOn(m_process.get(), &QProcess::finished);
            if (pause.until([] { return false; }, kRetryIntervalMs) == WaitResult::Stopped) {
                // The program is closing: the office is not left behind.
                discard();
                throw OperationStopped();
            }
        } else {
            m_process->waitForFinished(kRetryIntervalMs);
        }
    }
}

void OfficeConnection::startInBackground()
{
    if (m_process && isRunning())
        return;
    discard();
    start();
}

bool OfficeConnection::tryConnect()
{
    css::uno::Reference<css::bridge::XBridge> bridge;
    try {
        const auto context = localContext();
        const auto connection = css::connection::Connector::create(context)->connect(
            toOfficeString(QStringLiteral("pipe,name=") + m_pipeName));
        bridge = css::bridge::BridgeFactory::create(context)->createBridge(
            rtl::OUString(), rtl::OUString("urp"), connection, nullptr);
        const css::uno::Reference<css::uno::XComponentContext> remote(
            bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")),
            css::uno::UNO_QUERY_THROW);
        m_desktop = css::frame::Desktop::create(remote);
        m_bridge = bridge;
        return true;
    } catch (const css::connection::NoConnectException&) {
    } catch (const css::uno::Exception&) {
        // The pipe is there but the office does not serve yet.
        disposeQuietly(bridge);
    }
    return false;
}

OfficeConnection::Outcome OfficeConnection::attempt(
    const Work& work, const css::uno::Reference<css::frame::XDesktop2>& desktop, int timeLimitMs)
{
    std::exception_ptr error;
    bool lost = false;
    WaitResult result = WaitResult::Done;
    if (!QCoreApplication::instance()) {
        runWork(work, desktop, error, lost);
    } else {
        std::atomic<bool> done{false};
        EventWait wait;
        std::thread worker([&] {
            runWork(work, desktop, error, lost);
            done = true;
            wait.wake();
        });
        result = wait.until([&] { return done.load(); }, timeLimitMs);
        if (result != WaitResult::Done) {
            // Ending the office makes the pending call fail, which frees the worker.
            killOffice();
            disposeQuietly(m_bridge);
        }
        worker.join();
    }

    if (result != WaitResult::Done) {
        discard();
        if (result == WaitResult::Stopped)
            throw OperationStopped();
        throw notFinished(timeLimitMs);
    }
    if (error)
        std::rethrow_exception(error);
    return lost ? Outcome::Lost : Outcome::Done;
}

void OfficeConnection::shutDown()
{
    // What was asked of the office before still reaches it.
    try {
        waitForPostedWork();
    } catch (const OperationStopped&) {
        abandonPosted();
    }
    if (!m_process)
        return;
    if (m_desktop.is() && isRunning()) {
        bool ending = false;
        try {
            const auto terminate =
                [&ending](const css::uno::Reference<css::frame::XDesktop2>& desktop) {
                    ending = desktop->terminate();
                };
            // The office may drop the connection before its answer arrives: it is going.
            if (attempt(terminate, m_desktop, kCloseLimitMs) == Outcome::Lost)
                ending = true;
        } catch (const std::exception&) {
        }
        if (m_process && ending)
            waitForOfficeExit(kCloseLimitMs);
    }
    discard();
}

void OfficeConnection::discard()
{
    disposeQuietly(m_bridge);
    m_bridge.clear();
    m_desktop.clear();
    if (!m_process)
        return;
    killOffice();
    waitForOfficeExit(kExitLimitMs);
    m_process.reset();
    // Only now: the office writes into its profile until it is gone.
    m_profile.reset();
    // An office that did not end normally leaves its pipes behind: ours, and the one it keeps
    // for a single instance per profile.
    QFile::remove(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(m_pipeName));
    QFile::remove(instancePipePath(m_profileUrl));
}

QString OfficeConnection::instancePipePath(const QString& profileUrl)
{
    // Named after the MD5 of the profile's URL in UTF-16, each byte in hex without padding (the
    // office's own naming).
    const QByteArray url(reinterpret_cast<const char*>(profileUrl.utf16()),
                         profileUrl.size() * qsizetype(sizeof(char16_t)));
    QString digest;
    for (const char byte : QCryptographicHash::hash(url, QCryptographicHash::Md5))
        digest += QString::number(static_cast<unsigned char>(byte), 16);
    return QStringLiteral("/tmp/OSL_PIPE_%1_SingleOfficeIPC_%2").arg(::getuid()).arg(digest);
}

void OfficeConnection::killOffice()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(-m_process->processId()), SIGKILL);
    m_process->kill();
}

bool OfficeConnection::waitForOfficeExit(int timeLimitMs)
{
    if (m_process->state() == QProcess::NotRunning)
        return true;
    if (!QCoreApplication::instance())
        return m_process->waitForFinished(timeLimitMs);
    EventWait wait;
    wait.wakeOn(m_process.get(), &QProcess::finished);
    // A closing program spins no event loop, but still reaps the office it ended.
    if (wait.until([this] { return m_process->state() == QProcess::NotRunning; }, timeLimitMs) ==
        WaitResult::Stopped)
        return m_process->waitForFinished(timeLimitMs);
    return m_process->state() == QProcess::NotRunning;
}

QString OfficeConnection::exitReport() const
{
    QString report = m_process->exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("crashed")
                         : QStringLiteral("exit code %1").arg(m_process->exitCode());
    const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
    if (!output.isEmpty())
        report += QStringLiteral(": ") + output.right(300);
    return report;
}

} // namespace korvo
