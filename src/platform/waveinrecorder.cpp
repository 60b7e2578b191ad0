#include "platform/waveinrecorder.h"

#include "platform/pulsecapture.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace korvo {

WaveInRecorder::WaveInRecorder(QObject* parent)
    : WaveInRecorder(std::make_unique<PulseCapture>(), parent)
{
}

WaveInRecorder::WaveInRecorder(std::unique_ptr<CaptureBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

WaveInRecorder::~WaveInRecorder()
{
    StopRecord();
}

int WaveInRecorder::BufferCount() const
{
    return m_bufferCount;
}

void WaveInRecorder::setBufferCount(int count)
{
    m_bufferCount = count;
}

int WaveInRecorder::BufferSize() const
{
    return m_bufferSize;
}

void WaveInRecorder::setBufferSize(int bytes)
{
    m_bufferSize = bytes;
}

int WaveInRecorder::DeviceCount()
{
    return int(m_backend->sources().size());
}

QString WaveInRecorder::DeviceName(int Index)
{
    const QList<CaptureSource> sources = m_backend->sources();
    return Index >= 0 && Index < sources.size() ? sources[Index].description : QString();
}

bool WaveInRecorder::SelectDevice(int Index)
{
    const QList<CaptureSource> sources = m_backend->sources();
    if (Index < 0 || Index >= sources.size())
        return false;
    m_selectedDevice = -1;
    m_selectedSource.clear();
    if (!m_backend->source(sources[Index].name))
        return false;
    m_selectedDevice = Index;
    m_selectedSource = sources[Index].name;
    return true;
}

int WaveInRecorder::SelectedDevice() const
{
    return m_selectedDevice;
}

std::optional<CaptureSource> WaveInRecorder::selectedSource()
{
    if (m_selectedSource.isEmpty())
        return std::nullopt;
    return m_backend->source(m_selectedSource);
}

bool WaveInRecorder::StartRecord(int samplerate, qint16 Channels)
{
    // Restarting would rebuild the ring under a running capture.
    if (m_recording)
        return false;
    if (samplerate <= 0 || (Channels != 1 && Channels != 2) || m_bufferCount <= 0 ||
        m_bufferSize <= 0 || m_bufferSize % 2 != 0)
        return false;

    {
        QMutexLocker lock(&m_ringMutex);
        // The ring is allocated here once; the capture thread only copies into it.
        m_entries.assign(size_t(m_bufferCount),
                         Entry{std::vector<qint16>(size_t(m_bufferSize / 2))});
        m_entryBytes = m_bufferSize;
        m_queue.resize(size_t(m_bufferCount));
        for (int i = 0; i < m_bufferCount; ++i)
            m_queue[size_t(i)] = i;
        m_queueHead = 0;
        m_queueCount = m_bufferCount;
        m_filled = 0;
        m_capturing = true;
        ++m_generation;
    }
    if (!m_backend->startCapture(m_selectedDevice < 0 ? QString() : m_selectedSource, samplerate,
                                 Channels, this)) {
        QMutexLocker lock(&m_ringMutex);
        m_capturing = false;
        ++m_generation;
        return false;
    }
    m_recording = true;
    return true;
}

bool WaveInRecorder::StopRecord()
{
    if (m_recording) {
        m_backend->stopCapture();
        m_recording = false;
    }
    // Buffers already handed to the GUI thread but not yet announced are dropped with it.
    QMutexLocker lock(&m_ringMutex);
    m_capturing = false;
    ++m_generation;
    return true;
}

bool WaveInRecorder::IsRecording() const
{
    return m_recording;
}

// On the capture thread: regroups the server's pieces into whole ring entries.
void WaveInRecorder::captured(const char* bytes, std::size_t count)
{
    QMutexLocker lock(&m_ringMutex);
    if (!m_capturing)
        return;
    while (count > 0) {
        // Every entry is still with the GUI thread: this sound is lost, as with a full
        // device queue.
        if (m_queueCount == 0)
            return;
        const int entry = m_queue[size_t(m_queueHead)];
        char* target = reinterpret_cast<char*>(m_entries[size_t(entry)].samples.data()) + m_filled;
        const std::size_t piece =
            std::min<std::size_t>(count, std::size_t(m_entryBytes - m_filled));
        if (bytes) {
            std::memcpy(target, bytes, piece);
            bytes += piece;
        } else {
            std::memset(target, 0, piece);
        }
        m_filled += int(piece);
        count -= piece;
        if (m_filled == m_entryBytes) {
            m_filled = 0;
            m_queueHead = (m_queueHead + 1) % int(m_queue.size());
            --m_queueCount;
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this, [this, entry, generation] { deliver(entry, generation); },
                Qt::QueuedConnection);
        }
    }
}

void WaveInRecorder::captureLost()
{
    QMutexLocker lock(&m_ringMutex);
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation || !m_recording)
                return;
            StopRecord();
            emit RecordingLost();
        },
        Qt::QueuedConnection);
}

void WaveInRecorder::deliver(int entry, quint64 generation)
{
    if (generation != m_generation || !m_recording)
        return;
    emit GotData(m_entries[size_t(entry)].samples, m_entryBytes);
    // A receiver may have stopped the recording.
    if (generation != m_generation)
        return;
    QMutexLocker lock(&m_ringMutex);
    m_queue[size_t((m_queueHead + m_queueCount) % int(m_queue.size()))] = entry;
    ++m_queueCount;
}

int WaveInRecorder::MixerLineCount()
{
    const std::optional<CaptureSource> source = selectedSource();
    if (!source)
        return 0;
    return source->ports.isEmpty() ? 1 : int(source->ports.size());
}

QString WaveInRecorder::MixerLineName(int line)
{
    const std::optional<CaptureSource> source = selectedSource();
    if (!source)
        return {};
    if (source->ports.isEmpty())
        return line == 0 ? source->description : QString();
    return line >= 0 && line < source->ports.size() ? source->ports[line].description : QString();
}

int WaveInRecorder::MixerLineType(int line)
{
    const std::optional<CaptureSource> source = selectedSource();
    if (!source)
        return 0;
    if (line == -1)
        line = SelectedMixerLine();
    if (source->ports.isEmpty())
        return line == 0 ? (source->monitor ? kLinePlayback : kLineUndefined) : 0;
    if (line < 0 || line >= source->ports.size())
        return 0;
    const QString name = source->ports[line].name.toLower();
    if (name.contains(QLatin1String("mic")))
        return kLineMicrophone;
    if (name.contains(QLatin1String("line")))
        return kLineLineIn;
    return kLineUndefined;
}

int WaveInRecorder::SelectedMixerLine()
{
    const std::optional<CaptureSource> source = selectedSource();
    if (!source)
        return -1;
    if (source->ports.isEmpty())
        return 0;
    for (int i = 0; i < source->ports.size(); ++i) {
        if (source->ports[i].name == source->activePort)
            return i;
    }
    // No active port: the last line, as a selector with nothing chosen reports.
    return int(source->ports.size()) - 1;
}

bool WaveInRecorder::SelectMixerLine(int line)
{
    const std::optional<CaptureSource> source = selectedSource();
    if (!source)
        return false;
    if (source->ports.isEmpty())
        return line == 0;
    if (line < 0 || line >= source->ports.size())
        return false;
    return m_backend->setActivePort(source->name, source->ports[line].name);
}

int WaveInRecorder::MixerLineVolume()
{
    const std::optional<CaptureSource> source = selectedSource();
    return source ? int(std::min<quint32>(source->volume, 65535)) : 0;
}

void WaveInRecorder::setMixerLineVolume(int Volume)
{
    if (m_selectedSource.isEmpty())
        return;
    m_backend->setVolume(m_selectedSource, quint32(std::clamp(Volume, 0, 65535)));
}

} // namespace korvo
