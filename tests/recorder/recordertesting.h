#pragma once

#include "platform/capturebackend.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace korvo::test {

class FakeCaptureBackend;

// Interleaved stereo samples of a sine tone, both channels alike.
std::vector<qint16> stereoTone(int frames, double hertz, double amplitude, int firstFrame = 0);
QByteArray bytesOf(const std::vector<qint16>& samples);

class RecordingDialogs;

// A capture source of the fake server.
CaptureSource fakeSource(const QString& name, QList<CapturePort> ports = {},
                         const QString& active = {}, quint32 volume = 65536);
// The fake server's sources: "mic" with the lines Mic and Line (Line selected, volume 1000)
// and "usb" without lines.
QList<CaptureSource> fakeSources();

// The texts of the messages shown, in order.
QStringList shownTexts(const RecordingDialogs& dialogs);

// Hands samples to the recorder as the server's thread would, then lets the GUI thread
// announce what filled up.
void feed(FakeCaptureBackend& backend, const std::vector<qint16>& samples);

// A WAV file as the recorder writes it (16-bit PCM, 46-byte header); ok is false, with the
// reason in problem, when the header does not describe the file.
struct WavFile
{
    bool ok = false;
    QString problem;
    int channels = 0;
    int samplerate = 0;
    std::vector<qint16> samples;
};
WavFile readWav(const QString& path);

// Zero crossings of the left channel, as a frequency.
double leftFrequency(const std::vector<qint16>& samples, int samplerate);

// Runs the event loop until done() holds, waking on GotData of the sound server, or until
// seconds have passed.
bool waitForSound(QObject* recorder, const std::function<bool()>& done, int seconds);

// Sets an environment variable for as long as it lives.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Everything on the sound server is there: PULSE_SERVER names the test server.
bool haveTestServer();
bool haveLame();

} // namespace korvo::test
