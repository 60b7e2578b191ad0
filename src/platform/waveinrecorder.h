#pragma once

#include "platform/capturebackend.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace korvo {

// The recorder's sound capture: lists the sound server's capture sources (the monitor of
// each output included), records 16-bit PCM from one of them into a ring of BufferCount
// buffers of BufferSize bytes and announces each filled buffer with GotData on the GUI
// thread, in ring order. The selected source's ports are its recording lines.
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

    int DeviceCount();
    // The device's description; empty for an index out of range.
    QString DeviceName(int Index);
    // False (and nothing changed) for an index out of range; false with SelectedDevice -1
    // when the source cannot be reached.
    bool SelectDevice(int Index);
    // -1: none selected, StartRecord records from the server's default source.
    int SelectedDevice() const;

    // False when capture could not start, when already recording or for a format other than
    // 1 or 2 channels at a positive rate.
    bool StartRecord(int samplerate, qint16 Channels);
    // Sound not yet announced is dropped; no GotData follows once this returns.
    bool StopRecord();
    bool IsRecording() const;

    // Recording lines: the selected source's ports; a source without ports has one line,
    // named after the source.
    int MixerLineCount();
    QString MixerLineName(int line);
    // The Windows mixer's component type of the line (-1: the selected line); 0 without a
    // selected device.
    int MixerLineType(int line);
    int SelectedMixerLine();
    bool SelectMixerLine(int line);
    // The selected source's volume, 0..65535 (65536, full volume, shows as 65535); 0 without
    // a selected device.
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
    // The source went away or the server stopped while recording; recording has ended.
    void RecordingLost();

private:
    struct Entry
    {
        std::vector<qint16> samples;
    };

    void captured(const char* bytes, std::size_t count) override;
    void captureLost() override;
    void deliver(int entry, quint64 generation);
    std::optional<CaptureSource> selectedSource();

    std::unique_ptr<CaptureBackend> m_backend;
    int m_bufferCount = 5;
    int m_bufferSize = 10240;
    int m_selectedDevice = -1;
    QString m_selectedSource;
    bool m_recording = false;

    // Shared with the capture thread.
    QMutex m_ringMutex;
    std::vector<Entry> m_entries;
    int m_entryBytes = 0;
    std::vector<int> m_queue; // entries waiting to be filled, m_queueCount of them from m_queueHead
    int m_queueHead = 0;
    int m_queueCount = 0;
    int m_filled = 0; // bytes in the entry at the head of the queue
    bool m_capturing = false;
    quint64 m_generation = 0;
};

} // namespace korvo
