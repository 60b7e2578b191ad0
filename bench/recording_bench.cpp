// A long recording in the recorder window, meters running, while a busy thread keeps the other
// core occupied. The WAV file must hold every frame the recording lasted, within one capture
// buffer (2560 frames): a buffer lost because the GUI thread fell behind shows as a shortfall.
// Recorded from a 440 Hz tone played into the test server's null output (its monitor hands
// over sound every few milliseconds), then briefly from the server's sine source, which hands
// over its sound in blocks of two seconds. Prints the frames written against the frames of the
// recording's duration and their ratio.
//   recording_bench [seconds]   (600 by default)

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
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace korvo;

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 2560;
constexpr qint64 kHeaderBytes = 46;
constexpr int kFrameBytes = 4;

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Records seconds from the device of that name; false when it could not.
bool recordFrom(const QString& device, int seconds)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("long.wav"));
    RememberedFolders folders;
    frmRec window(folders);
    window.show();
    auto* devices = window.findChild<QComboBox*>(QStringLiteral("cboDev"));
    const int index = devices->findText(device);
    if (index < 0) {
        std::fprintf(stderr, "no device \"%s\" on the test server\n", qPrintable(device));
        return false;
    }
    devices->setCurrentIndex(index);
    emit devices->activated(index);
    window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(target);

    qint64 buffers = 0;
    QElapsedTimer clock;
    qint64 firstBufferNs = -1;
    QObject::connect(&window.session().recorder(), &WaveInRecorder::GotData, [&] {
        if (++buffers == 1)
            firstBufferNs = clock.nsecsElapsed();
    });
    auto* record = window.findChild<QToolButton*>(QStringLiteral("cmdDo"));
    clock.start();
    record->click();
    if (!window.session().isRecording()) {
        std::fprintf(stderr, "the recording did not start\n");
        return false;
    }
    double elapsedSeconds = 0;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &window, [&] {
        elapsedSeconds = double(clock.nsecsElapsed()) / 1e9;
        record->click();
        loop.quit();
    });
    loop.exec();

    const qint64 frames = (QFileInfo(target).size() - kHeaderBytes) / kFrameBytes;
    const double expected = elapsedSeconds * kRate;
    // From the first buffer on, leaving out what the server held back or dropped at the start.
    const double steadySeconds = elapsedSeconds - double(firstBufferNs) / 1e9;
    const double steadyExpected = steadySeconds * kRate + kBufferFrames;
    std::printf("%s, %.1f s: %lld frames written in %lld buffers, %.0f expected (difference "
                "%+.2f buffers, ratio %.5f); from the first buffer on %.1f s: %.0f expected "
                "(difference %+.2f buffers, ratio %.5f)\n",
                qPrintable(device), elapsedSeconds, static_cast<long long>(frames),
                static_cast<long long>(buffers), expected,
                (double(frames) - expected) / kBufferFrames, double(frames) / expected,
                steadySeconds, steadyExpected, (double(frames) - steadyExpected) / kBufferFrames,
                double(frames) / steadyExpected);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;

    bench::PrivateSoundServer server;
    if (!server.isRunning())
        return 1;

    // The other core stays busy for the whole run.
    std::atomic<bool> busy{true};
    std::thread spinner([&busy] {
        volatile double sink = 0;
        while (busy.load(std::memory_order_relaxed))
            sink = sink + std::sqrt(sink + 1.0);
    });

    const QString tone =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
               QStringLiteral("sink=korvo_test_sink"), QStringLiteral("frequency=440")});
    bool recorded = recordFrom(QStringLiteral("Monitor of Null Output"), seconds);
    if (!tone.isEmpty())
        pactl({QStringLiteral("unload-module"), tone});
    recorded =
        recordFrom(QStringLiteral("Sine source at 440 Hz"), std::min(seconds, 20)) && recorded;

    busy = false;
    spinner.join();
    return recorded ? 0 : 1;
}
