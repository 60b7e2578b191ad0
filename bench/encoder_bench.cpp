/*
 * Times RunEncoder turning a generated 60-second stereo WAV into an MP3 against running lame
 * directly with the same -V0 arguments on the same files. writeTone builds the input once. Each of
 * the five runs first times RunEncoder, with a progress hook that counts updates, and then times a
 * plain QProcess running lame until it ends. The medians of both are printed with their ratio, and
 * any failure ends the program with 1.
 */
#include "benchstats.h"
#include "mp3/runencoder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>

#include <cstdio>

// Encoding a 60 s stereo WAV into an MP3 with RunEncoder (event loop, progress parsing, fresh
// name and rename) against running lame on the same file and waiting for it.
namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kRuns = 5;

bool writeTone(const QString& path)
{
    // 44100 × 60 = 2,646,000 frames of two 16-bit channels at 4 bytes each, so the data is
    // 10,584,000 bytes, well within quint32.
    const quint32 frames = kRate * kSeconds;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus the data bytes.
    out << quint32(36 + frames * 4);
    out.writeRawData("WAVEfmt ", 8);
    // PCM format 1, 2 channels, byte rate 44100 × 4 = 176,400, block align 4, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(2) << quint32(kRate) << quint32(kRate * 4)
        << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 4);
    for (quint32 i = 0; i < frames; ++i) {
        // A gliding tone, so that lame has some work to do.
        const double t = double(i) / kRate;
        // The left channel's frequency rises with t (300 Hz at the start, 2700 Hz at 60 s), the
        // right stays at 523 Hz, and the amplitude 9000 keeps every sample inside qint16.
        out << qint16(9000 * qSin(2 * M_PI * (300 + 40 * t) * t))
            << qint16(9000 * qSin(2 * M_PI * 523 * t));
    }
    return out.status() == QDataStream::Ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = folder.filePath(QStringLiteral("tone.mp3"));
    if (!writeTone(wav)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
        return 1;
    }
    const QString lame = korvo::findLameProgram();
    if (lame.isEmpty()) {
        std::fprintf(stderr, "lame is not installed\n");
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        int updates = 0;
        korvo::EncoderHooks hooks;
        hooks.showProgress = [&](int, const QString&) {
            ++updates;
        };
        const korvo::EncoderResult result = korvo::RunEncoder(
            {QStringLiteral("-V0"), wav, mp3}, 1024, std::chrono::seconds(10000), hooks);
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!result.succeeded) {
            std::fprintf(stderr, "RunEncoder failed: %s\n", qPrintable(result.status));
            return 1;
        }

        clock.restart();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(lame, {QStringLiteral("-V0"), wav, mp3});
        // A timeout of -1 waits however long lame takes.
        process.waitForFinished(-1);
        peer.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "lame failed\n");
            return 1;
        }
        // Printed for the first run only, since every run encodes the same file.
        if (run == 0)
            std::printf("progress updates shown: %d\n", updates);
    }
    const double oursMs = korvo::bench::median(ours);
    const double peerMs = korvo::bench::median(peer);
    std::printf("RunEncoder: %.0f ms, lame alone: %.0f ms (medians of %d)\n", oursMs, peerMs,
                kRuns);
    // For example, 2100 ms against 2000 ms prints 1.050, the share that RunEncoder adds to lame's
    // own time.
    std::printf("ratio RunEncoder / lame alone: %.3f\n", oursMs / peerMs);
    return 0;
}
