// The recorder's work per captured buffer of 10240 bytes (2560 stereo frames at 44100 Hz,
// 58 ms of sound), against that buffer's own duration: the path from the capture to the file
// (copy, effects chain switched off, WAV encoder writing to a file) and one meter refresh
// (waveform, 1024-point spectrum, two level bars drawn into pictures of the window's size).
// Prints the medians and the slowest hundredth as shares of the 58 ms.

#include "benchstats.h"
#include "recorder/clsdraw.h"
#include "recorder/clsdsp.h"
#include "recorder/clssmooth.h"
#include "recorder/encoderwav.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace korvo;

using korvo::bench::median;

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = 5120;
constexpr int kRounds = 3000;
constexpr double kBufferMs = 1000.0 * kSamples / 2 / kRate;

// A few tones and some noise, different in every buffer.
QVector<qint16> captureBuffer(int index)
{
    QRandomGenerator random{quint32(index)};
    QVector<qint16> samples(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(index * kSamples / 2 + i / 2) / kRate;
        const double value = 6000 * std::sin(2 * M_PI * 220 * t) +
                             3000 * std::sin(2 * M_PI * 1375 * t) +
                             1500 * std::sin(2 * M_PI * 5200 * t) + random.bounded(2000) - 1000;
        samples[i] = qint16(std::lround(value));
    }
    return samples;
}

// Time this thread ran, which leaves out the waits while the shared cores serve others.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double slowestHundredth(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 99 / 100];
}

void report(const char* what, const std::vector<double>& times, const std::vector<double>& cpu,
            double targetMs)
{
    const double typical = median(times);
    std::printf("%s: median %.4f ms = %.2f%% of the buffer's %.1f ms (target %.0f ms = %.2f%%)\n"
                "    slowest hundredth %.4f ms = %.2f%% (thread time %.4f ms = %.2f%%)\n",
                what, typical, 100.0 * typical / kBufferMs, kBufferMs, targetMs,
                100.0 * targetMs / kBufferMs, slowestHundredth(times),
                100.0 * slowestHundredth(times) / kBufferMs, slowestHundredth(cpu),
                100.0 * slowestHundredth(cpu) / kBufferMs);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    std::vector<QVector<qint16>> captured;
    for (int i = 0; i < 16; ++i)
        captured.push_back(captureBuffer(i));

    // Capture to file, as the recorder's buffer handler does it.
    EncoderWAV encoder;
    clsDSP effects;
    effects.setSamplerate(kRate);
    effects.setChannels(2);
    if (encoder.Encoder_EncoderInit(kRate, 2, folder.filePath(QStringLiteral("take.wav"))) != 0) {
        std::fprintf(stderr, "cannot start the encoder\n");
        return 1;
    }
    QVector<qint16> lastBuffer(1024, 0);
    std::vector<double> path;
    std::vector<double> pathCpu;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        const QVector<qint16>& buffer = captured[size_t(round) % captured.size()];
        const double cpuStart = threadCpuMs();
        timer.start();
        lastBuffer = buffer;
        lastBuffer.detach();
        effects.ProcessSamples(lastBuffer.data(), lastBuffer.size());
        qint32 used = 0;
        const qint32 result = encoder.Encoder_Encode(lastBuffer.constData(), kSamples * 2, used);
        path.push_back(double(timer.nsecsElapsed()) / 1e6);
        pathCpu.push_back(threadCpuMs() - cpuStart);
        if (result != 0) {
            std::fprintf(stderr, "encoding failed with %d\n", result);
            return 1;
        }
    }
    encoder.Encoder_EncoderClose();

    // One meter refresh at the window's picture sizes (inner pixels at 96 dpi).
    clsDraw draw;
    clsSmooth left;
    clsSmooth right;
    left.SmoothNew(3);
    right.SmoothNew(3);
    QImage amplitudes(91, 18, QImage::Format_RGB32);
    QImage frequencies(91, 18, QImage::Format_RGB32);
    QImage leftBar(287, 9, QImage::Format_RGB32);
    QImage rightBar(287, 9, QImage::Format_RGB32);
    std::vector<double> refresh;
    std::vector<double> refreshCpu;
    for (int round = 0; round < kRounds; ++round) {
        const QVector<qint16>& buffer = captured[size_t(round) % captured.size()];
        const double cpuStart = threadCpuMs();
        timer.start();
        draw.DrawAmplitudes(buffer.constData(), buffer.size(), amplitudes);
        draw.DrawFrequencies(buffer.constData(), buffer.size(), frequencies);
        const ChannelPeaks peaks = channelPeaks(buffer.constData(), buffer.size(), true);
        left.SmoothAdd(float(peaks.left == 0 ? 1 : peaks.left));
        right.SmoothAdd(float(peaks.right == 0 ? 1 : peaks.right));
        drawLevelBar(leftBar, left.SmoothGetMax() / 32768.0);
        drawLevelBar(rightBar, right.SmoothGetMax() / 32768.0);
        refresh.push_back(double(timer.nsecsElapsed()) / 1e6);
        refreshCpu.push_back(threadCpuMs() - cpuStart);
    }

    report("buffer to file (copy, effects off, WAV encode)", path, pathCpu, 1.0);
    report("meter refresh (waveform, spectrum, two level bars)", refresh, refreshCpu, 2.0);
    return 0;
}
