#pragma once

#include "platform/capturebackend.h"
#include "recorder/clsdsp.h"
#include "recorder/encoderwav.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvo {

class WaveInRecorder;

// The recorder's work behind its window: device, line and volume choices, Record/Stop with
// its file rules, the captured buffers going through the effects chain into the WAV file, and
// the MP3 conversion after a recording.
class RecorderSession : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Recording, Converting };

    static constexpr int kSamplerate = 44100;
    static constexpr qint16 kChannels = 2;

    // Without a backend the desktop's sound server is used.
    explicit RecorderSession(std::unique_ptr<CaptureBackend> backend = nullptr,
                             QObject* parent = nullptr);
    // A recording still running is finished into a complete WAV file (an MP3 target keeps
    // its WAV): the program may be ending.
    ~RecorderSession() override;

    // Shows the session's messages; by default a message box through dialogs().
    void setMessageDisplay(std::function<void(const QString&)> display);

    State state() const;
    bool isRecording() const;
    WaveInRecorder& recorder();
    EncoderWAV& encoder();
    const clsDSP& effects() const;
    // The latest captured buffer after the effects chain; 1024 zero samples at first.
    const std::vector<qint16>& lastBuffer() const;

    // Lists the devices anew; the chosen one stays chosen under its place in the new list.
    // Message 144 when the sound server does not answer. A chosen device that the server no
    // longer has is no longer chosen, with message 146 (while idle; a recording that loses its
    // device says so itself); while the server is away the choice waits for it to come back.
    QStringList deviceNames();
    // The source listed at index in the last deviceNames(). Message 26 when it cannot be
    // selected (it is gone): then no device counts as chosen, so that no other source is
    // recorded in its place.
    bool chooseDevice(int index);
    // The list index of the chosen device, -1 when none is chosen or it is not in the list.
    int chosenDevice() const;
    QStringList lineNames();
    // -1 without a selected device.
    int selectedLine();
    // Message 27 when the line cannot be selected. Returns the slider position (0..100) for
    // the line's volume; the volume itself is left as it is (it may be above 100 %).
    int chooseLine(int index);
    // Writes the volume of the selected line; nothing without a selected device.
    void setVolumePercent(int percent);

    static int percentForVolume(int volume);
    static int volumeForPercent(int percent);

    // The WAV of any other target: the target itself for a .wav name (any case), otherwise the
    // target with ".wav" appended, so no file the user did not name is overwritten.
    static QString wavPathFor(const QString& target);
    // Where the WAV of an MP3 target is kept when the conversion does not succeed.
    static QString keptWavName(const QString& mp3Target);

    // Record/Stop.
    void recordOrStop(const QString& target);
    // Ends a running recording as Record/Stop does (with the MP3 conversion). While another
    // window's long operation runs, the WAV is finished at once and the MP3 made after it.
    void stop();

    // A captured buffer (the recorder's GotData).
    void gotData(const std::vector<qint16>& intBuffer, int lngLen);

    // The WAV being written or last written.
    QString wavPath() const;

signals:
    void stateChanged(State state);
    // Sources came or went, or the server: the list is worth making anew with deviceNames().
    // Told while idle; a change during a recording is told when it has ended.
    void devicesChanged();
    void progressShown(int percent, const QString& label);
    void progressHidden();

private:
    void start(const QString& target);
    // Ends the recording; reason (a message number, 0 for none) heads the message that tells
    // how it went.
    void finish(qint32 reason = 0);
    // The file cannot take more: the recording ends, and reason is told.
    void endWith(qint32 reason);
    // Makes the MP3 once no other long operation runs, then tells how it all went.
    void convertWhenFree();
    // The message that tells how it went; empty when the program is ending.
    QString convert();
    void keepWav(QString& keptAt);
    void trimAfterWriteError();
    void recordingLost(bool serverGone);
    void sourcesChanged();
    void showMessage(qint32 number);
    void showText(const QString& text);
    // True when the server stopped answering: message 144, the first time or again.
    bool reportStuckServer(bool again);
    void setState(State state);
    QString createTemporaryWav(const QString& target);

    std::unique_ptr<WaveInRecorder> m_recorder;
    EncoderWAV m_encoder;
    clsDSP m_effects;
    std::vector<qint16> m_lastBuffer;
    std::function<void(const QString&)> m_display;
    State m_state = State::Idle;
    int m_chosenDevice = -1;
    QString m_target;
    QString m_wavPath;
    bool m_mp3 = false;
    bool m_temporaryWav = false;
    bool m_writeFailed = false;
    qint32 m_endReason = 0; // the message of a file that could take no more
    bool m_finishing = false;
    qint64 m_sinceHeader = 0; // bytes written since the header was last brought up to date
    QStringList m_notes;      // what the message after the conversion says first
    bool m_stuckReported = false;
    bool m_ending = false;       // in the destructor: nobody is left to read a message
    bool m_devicesStale = false; // sources changed during a recording
};

} // namespace korvo
