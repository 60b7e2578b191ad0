/*
 * Helpers for the recorder tests. They build stereo test tones and fake capture sources, and feed
 * sound into a FakeCaptureBackend. They also parse and check the WAV files a recorder writes,
 * estimate the pitch of recorded sound, wait on a WaveInRecorder's signals with a time limit, and
 * set an environment variable for one scope.
 */
#include "recordertesting.h"

#include "mp3/runencoder.h"
#include "platform/waveinrecorder.h"
#include "support/fakecapturebackend.h"
#include "support/recordingdialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <cmath>

namespace korvo::test {

// Makes interleaved 16-bit samples at 44100 Hz with the same value on both channels. firstFrame
// continues the phase, so tones made in pieces join smoothly. Example: 441 frames at 1000 Hz hold
// 10 cycles. The amplitude must stay within the qint16 range.
std::vector<qint16> stereoTone(int frames, double hertz, double amplitude, int firstFrame)
{
    std::vector<qint16> samples;
    samples.reserve(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto value = qint16(
            std::lround(amplitude * std::sin(2 * M_PI * hertz * (firstFrame + i) / 44100.0)));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

// Copies the samples' in-memory bytes, so the byte order is the host's.
QByteArray bytesOf(const std::vector<qint16>& samples)
{
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      qsizetype(samples.size() * sizeof(qint16)));
}

CaptureSource fakeSource(const QString& name, QList<CapturePort> ports, const QString& active,
                         quint32 volume)
{
    CaptureSource source;
    source.name = name;
    source.description = name + QStringLiteral(" input");
    source.ports = ports;
    source.activePort = active;
    // Every fake source has two channels.
    source.channels = 2;
    source.volume = volume;
    return source;
}

// A mic with two ports, the line port active and volume 1000, and a usb source built with default
// arguments.
QList<CaptureSource> fakeSources()
{
    return {fakeSource(QStringLiteral("mic"),
                       {{QStringLiteral("analog-input-mic"), QStringLiteral("Mic")},
                        {QStringLiteral("analog-input-line"), QStringLiteral("Line")}},
                       QStringLiteral("analog-input-line"), 1000),
            fakeSource(QStringLiteral("usb"))};
}

QStringList shownTexts(const RecordingDialogs& dialogs)
{
    QStringList texts;
    for (const auto& shown : dialogs.shown)
        texts.append(shown.text);
    return texts;
}

void feed(FakeCaptureBackend& backend, const std::vector<qint16>& samples)
{
    backend.feed(bytesOf(samples));
    // Processes pending events so the handlers of the fed data run before feed returns.
    QCoreApplication::processEvents();
}

WavFile readWav(const QString& path)
{
    WavFile wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        wav.problem = QStringLiteral("cannot open ") + path;
        return wav;
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const auto u32 = [&](int at) {
        return qFromLittleEndian<quint32>(data + at);
    };
    const auto u16 = [&](int at) {
        return qFromLittleEndian<quint16>(data + at);
    };
    // Accepts only a 46-byte header: RIFF, then WAVE with its fmt record, then the data chunk at
    // offset 38 with its size at 42.
    if (bytes.size() < 46 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " ||
        bytes.mid(38, 4) != "data") {
        wav.problem = QStringLiteral("no RIFF/WAVE header of 46 bytes");
        return wav;
    }
    // The RIFF size must be the file size minus 8, the fmt record 18 bytes, the format PCM (1) and
    // 16 bits a sample. Example: 1000 stereo frames give 4000 data bytes, a 4046-byte file and a
    // RIFF size of 4038.
    if (u32(4) != quint32(bytes.size() - 8) || u32(16) != 18 || u16(20) != 1 || u16(34) != 16) {
        wav.problem = QStringLiteral("RIFF size or format record wrong");
        return wav;
    }
    wav.channels = u16(22);
    wav.samplerate = int(u32(24));
    const quint32 dataSize = u32(42);
    // The data must fill the rest of the file and hold whole frames of 2 bytes per channel.
    if (dataSize != quint32(bytes.size() - 46) || dataSize % (2 * wav.channels) != 0) {
        wav.problem = QStringLiteral("data size %1 for %2 bytes of sound")
                          .arg(dataSize)
                          .arg(bytes.size() - 46);
        return wav;
    }
    wav.samples.resize(dataSize / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = qFromLittleEndian<qint16>(data + 46 + 2 * i);
    wav.ok = true;
    return wav;
}

// Counts sign changes between consecutive left-channel samples (every other value); a sine crosses
// zero twice a cycle. Example: 44100 frames of a 1000 Hz tone give about 2000 crossings in 1
// second, so 1000 Hz. No samples gives 0.
double leftFrequency(const std::vector<qint16>& samples, int samplerate)
{
    int crossings = 0;
    for (size_t i = 2; i < samples.size(); i += 2)
        crossings += (samples[i - 2] < 0) != (samples[i] < 0);
    const double seconds = double(samples.size() / 2) / samplerate;
    return seconds > 0 ? crossings / 2.0 / seconds : 0;
}

// Runs an event loop until done() holds or the given seconds pass. done() is checked on each
// GotData or RecordingLost of a WaveInRecorder; for any other object only the guard timer ends the
// wait. The result is done() as it stands after the wait.
bool waitForSound(QObject* recorder, const std::function<bool()>& done, int seconds)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    if (auto* capture = qobject_cast<WaveInRecorder*>(recorder)) {
        QObject::connect(capture, &WaveInRecorder::GotData, &loop, check, Qt::QueuedConnection);
        QObject::connect(capture, &WaveInRecorder::RecordingLost, &loop, check,
                         Qt::QueuedConnection);
    }
    guard.start(seconds * 1000);
    // Skipping the loop when already done avoids waiting out the guard for a signal that came
    // earlier.
    if (!done())
        loop.exec();
    return done();
}

// Records whether the variable was set at all, so the destructor can tell unset from empty.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

bool haveTestServer()
{
    // A non-empty PULSE_SERVER shows that a sound server was set up for the tests.
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

bool haveLame()
{
    return !findLameProgram().isEmpty();
}

} // namespace korvo::test
