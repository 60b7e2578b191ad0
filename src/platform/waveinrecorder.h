#pragma once

#include "platform/capturebackend.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace korvo {

// The recorder's sound capture: lists the sound server's capture sources (the monitor of
// each output included), records 16-bit PCM from one of them and announces it with GotData on
// the GUI thread, in order, in the entries of a ring of BufferCount buffers of BufferSize
// bytes. Nothing captured is dropped while the GUI thread is busy: the sound waits on the
// capture side until it can be announced. Only beyond backlogLimit() of waiting sound is the
// newest sound lost; it is announced as silence of the same length, so that the recording keeps
// its timing, and counted in lostBytes(). The selected source's ports are its recording lines.
class WaveInRecorder : public QObject, private CaptureSink
{
    Q_OBJECT

public:
    // The desktop's sound server.
    explicit WaveInRecorder(QObject* parent = nullptr);
    explicit WaveInRecorder(std::unique_ptr<CaptureBackend> backend, QObject* parent = nullptr);
    ~WaveInRecorder() override;

    int BufferCount() const;
    // Takes effect at the next StartRecord.
    void setBufferCount(int count);
    int BufferSize() const;
    // Bytes per buffer, a positive even number; takes effect at the next StartRecord.
    void setBufferSize(int bytes);
    // Milliseconds of sound that may wait for the GUI thread before sound is lost (a minute by
    // default); takes effect at the next StartRecord.
    int backlogLimit() const;
    void setBacklogLimit(int milliseconds);

    // Asks the server for its sources; DeviceName and SelectDevice refer to this list, so that
    // a source added or removed since does not shift the one chosen. The selected source keeps
    // its selection under its index in the new list.
    int DeviceCount();
    // The device's description; empty for an index out of range.
    QString DeviceName(int Index);
    // False (and nothing changed) for an index out of range; false with SelectedDevice -1
    // when the listed source is gone or cannot be reached.
    bool SelectDevice(int Index);
    // -1: none selected, StartRecord records from the server's default source. Also -1 while
    // the selected source is missing from the list: StartRecord then still asks for that
    // source, never another.
    int SelectedDevice() const;
    // The selected source was not in the last list although the server answered: it is gone.
    bool selectedDeviceGone() const;
    // Forgets the selected source.
    void deselectDevice();
    // The server is there but did not answer in time the last time it was asked.
    bool serverStalled() const;
    // The server is connected now (it may still be stuck: serverStalled()).
    bool serverReachable() const;

    // False when capture could not start, when already recording or for a format other than
    // 1 or 2 channels at a positive rate.
    bool StartRecord(int samplerate, qint16 Channels);
    // Ends the capture and announces all the sound captured before it, the last buffer perhaps
    // part full. Called by a receiver of GotData, it announces nothing more. No GotData follows
    // once it returns.
    bool StopRecord();
    bool IsRecording() const;
    // Bytes of sound lost (and announced as silence) in the running or last recording.
    qint64 lostBytes();

    // Recording lines: the selected source's ports; a source without ports has one line,
    // named after the source.
    int MixerLineCount();
    QString MixerLineName(int line);
    // The Windows mixer's component type of the line (-1: the selected line); 0 without a
    // selected device.
    int MixerLineType(int line);
    int SelectedMixerLine();
    bool SelectMixerLine(int line);
    // The selected source's volume, 0..65535 (65536, full volume, and more show as 65535); 0
    // without a selected device.
    int MixerLineVolume();
    // Sets every channel; nothing without a selected device.
    void setMixerLineVolume(int Volume);

    static constexpr int kLineUndefined = 0x1000;
    static constexpr int kLineLineIn = 0x1002;
    static constexpr int kLineMicrophone = 0x1003;
    static constexpr int kLinePlayback = 0x1008;

signals:
    // intBuffer is the entry's whole array (BufferSize / 2 samples); lngLen the bytes filled.
    // Read or copy it during the call only: the entry goes back into the ring afterwards.
    void GotData(const std::vector<qint16>& intBuffer, int lngLen);
    // The source went away, or the whole server (serverGone), while recording; recording has
    // ended.
    void RecordingLost(bool serverGone);
    // Sources came or went, or the server went away or came back: the list is worth making
    // again. Told once for a burst of changes.
    void DevicesChanged();

private:
    // Captured sound waiting for the GUI thread: bytes from start to end, or a stretch of
    // silence standing for sound that was lost.
    struct Piece
    {
        std::vector<char> bytes;
        qsizetype start = 0;
        qsizetype end = 0;
        qint64 silence = 0;
    };

    void captured(const char* bytes, std::size_t count) override;
    void captureLost(bool serverGone) override;
    void stop(bool announceRest);
    // Announces the whole buffers waiting; posts itself again when it has run for a while.
    void deliverWaiting(quint64 generation);
    // Announces everything that waits, the last buffer perhaps part full.
    void deliverRest(quint64 generation);
    // With the ring locked: fills the next ring entry from the waiting sound; its index when
    // it is full, otherwise -1 (partial: the part-full entry all the same, when anything is in it).
    int fillEntry(bool partial);
    void announce(int entry, int bytes);
    void discardWaiting();
    std::optional<CaptureSource> selectedSource();

    std::unique_ptr<CaptureBackend> m_backend;
    int m_bufferCount = 5;
    int m_bufferSize = 10240;
    int m_backlogLimit = 60000;
    QList<CaptureSource> m_devices;
    bool m_devicesListed = false;
    bool m_reachable = false;
    std::atomic<bool> m_devicesChangePosted{false};
    int m_selectedDevice = -1;
    QString m_selectedSource;
    bool m_recording = false;
    int m_announcing = 0; // GotData calls in progress

    // The ring, written by the GUI thread only.
    std::vector<std::vector<qint16>> m_entries;
    int m_entryBytes = 0;
    int m_nextEntry = 0;
    qsizetype m_entryFilled = 0;

    // Shared with the capture thread.
    QMutex m_ringMutex;
    std::deque<Piece> m_waiting;
    std::vector<std::vector<char>> m_spare; // emptied pieces, used again
    qint64 m_waitingBytes = 0;              // silence included
    qint64 m_waitingSound = 0;              // without the silence
    qint64 m_backlogBytes = 0;
    qint64 m_lostBytes = 0;
    bool m_capturing = false;
    bool m_wakePosted = false;
    quint64 m_generation = 0;
};

} // namespace korvo
