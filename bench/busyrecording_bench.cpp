// Recording while the window is busy: the recorder window records the test server's sine
// source, which hands over its sound in blocks of two seconds, while the GUI thread is kept
// busy for one second in every five; `parec` records the same source over the same time in the
// same run. Prints the samples the WAV kept against the samples parec kept (target >= 0.999),
// and the recorder's work per announced buffer as a share of the buffer's duration (target
// < 1 %), taken between buffers announced one after the other from a backlog.
//   busyrecording_bench [seconds]   (60 by default)

#include "benchstats.h"
#include "documents/filedialogs.h"
#include "platform/waveinrecorder.h"
#include "recorder/frmrec.h"
#include "speechbench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace korvo;

namespace {

constexpr qint64 kHeaderBytes = 46;
constexpr double kBytesPerSecond = 44100.0 * 4;
constexpr double kBufferMs = 1000.0 * 2560 / 44100;
constexpr int kBusyEveryMs = 5000;
constexpr int kBusyForMs = 1000;
// Sound arriving within this of the last piece belongs to the same block.
constexpr qint64 kSameBlockMs = 300;
// Starting and stopping halfway between two blocks gives both recorders the same blocks.
constexpr int kBetweenBlocksMs = 1000;

const QString kSource = QStringLiteral("korvo_test_sine");
const QString kSourceName = QStringLiteral("Sine source at 440 Hz");

QStringList parecArguments(const QString& file)
{
    QStringList arguments{QStringLiteral("--device=") + kSource, QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                          QStringLiteral("--raw")};
    if (!file.isEmpty())
        arguments.append(file);
    return arguments;
}

// Keeps the GUI thread at work, as a window that repaints or writes a slow disk does.
void keepBusy(int milliseconds)
{
    QElapsedTimer busy;
    busy.start();
    volatile double sink = 0;
    while (busy.elapsed() < milliseconds)
        sink = sink + 1.0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;

    bench::PrivateSoundServer server;
    if (!server.isRunning())
        return 1;

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("busy.wav"));
    const QString peerFile = folder.filePath(QStringLiteral("parec.raw"));
    RememberedFolders folders;
    frmRec window(folders);
    window.show();
    auto* devices = window.findChild<QComboBox*>(QStringLiteral("cboDev"));
    const int index = devices->findText(kSourceName);
    if (index < 0) {
        std::fprintf(stderr, "no device \"%s\" on the test server\n", qPrintable(kSourceName));
        return 1;
    }
    devices->setCurrentIndex(index);
    emit devices->activated(index);
    window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(target);
    auto* record = window.findChild<QToolButton*>(QStringLiteral("cmdDo"));

    // The source's blocks, timed by a listener of their own.
    QProcess clock;
    QElapsedTimer runTime;
    runTime.start();
    qint64 lastPieceMs = -kSameBlockMs;
    QProcess peer;
    QTimer busyTimer;
    busyTimer.setInterval(kBusyEveryMs);
    QObject::connect(&busyTimer, &QTimer::timeout, [] { keepBusy(kBusyForMs); });

    // Gaps between buffers announced one right after the other: the work per buffer.
    std::vector<double> gapsMs;
    QElapsedTimer sinceBuffer;
    QObject::connect(&window.session().recorder(), &WaveInRecorder::GotData, [&] {
        if (sinceBuffer.isValid())
            gapsMs.push_back(double(sinceBuffer.nsecsElapsed()) / 1e6);
        sinceBuffer.start();
    });

    // The clock's first sound is what the source held when it connected; its blocks follow.
    enum class Phase { Connecting, Waiting, Recording, Ending, Done };
    Phase phase = Phase::Connecting;
    qint64 startedMs = 0;
    QEventLoop loop;
    const auto onBlock = [&] {
        switch (phase) {
        case Phase::Connecting:
            phase = Phase::Waiting;
            break;
        case Phase::Waiting:
            phase = Phase::Recording;
            QTimer::singleShot(kBetweenBlocksMs, [&] {
                peer.start(QStringLiteral("parec"), parecArguments(peerFile));
                record->click();
                startedMs = runTime.elapsed();
                busyTimer.start();
            });
            break;
        case Phase::Recording:
            if (runTime.elapsed() - startedMs >= seconds * 1000) {
                // The last block is taken while the window is free, so it is timed right.
                busyTimer.stop();
                phase = Phase::Ending;
            }
            break;
        case Phase::Ending:
            phase = Phase::Done;
            QTimer::singleShot(kBetweenBlocksMs, [&] {
                record->click();
                peer.terminate();
            });
            break;
        case Phase::Done:
            break;
        }
    };
    QObject::connect(&clock, &QProcess::readyReadStandardOutput, [&] {
        clock.readAllStandardOutput();
        const qint64 now = runTime.elapsed();
        const bool newBlock = now - lastPieceMs > kSameBlockMs;
        lastPieceMs = now;
        if (newBlock)
            onBlock();
    });
    bool failed = false;
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        failed = true;
        loop.quit();
    };
    QObject::connect(&clock, &QProcess::errorOccurred, [&] { fail("parec did not run"); });
    QObject::connect(&peer, &QProcess::errorOccurred, [&] { fail("parec did not run"); });
    QObject::connect(&peer, &QProcess::finished, &loop, &QEventLoop::quit);
    clock.start(QStringLiteral("parec"), parecArguments({}));
    loop.exec();
    QObject::disconnect(&clock, nullptr, nullptr, nullptr);
    clock.kill();
    clock.waitForFinished(5000);
    if (failed || peer.state() != QProcess::NotRunning)
        return 1;

    const qint64 kept = QFileInfo(target).size() - kHeaderBytes;
    const qint64 peerKept = QFileInfo(peerFile).size();
    // Only gaps inside a run of buffers from one block count: the others wait for sound.
    std::vector<double> work;
    for (double gap : gapsMs) {
        if (gap < kBufferMs / 4)
            work.push_back(gap);
    }
    const double perBuffer = work.empty() ? 0 : bench::median(work);
    std::printf("%d s from a source in 2 s blocks, window busy %d ms every %d ms:\n"
                "  WAV kept %.3f s, parec kept %.3f s: ratio %.5f (target >= 0.999)\n"
                "  work per buffer (median of %zu): %.4f ms = %.3f%% of the buffer's %.1f ms "
                "(target < 1%%)\n",
                seconds, kBusyForMs, kBusyEveryMs, double(kept) / kBytesPerSecond,
                double(peerKept) / kBytesPerSecond,
                peerKept > 0 ? double(kept) / double(peerKept) : 0.0, work.size(), perBuffer,
                100.0 * perBuffer / kBufferMs, kBufferMs);
    return kept > 0 && peerKept > 0 ? 0 : 1;
}
