#include "platform/waveinrecorder.h"

#include "platform/pulsecapture.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace korvo {

namespace {

// How long one turn of announcing a backlog may keep the GUI thread.
constexpr qint64 kSliceMilliseconds = 20;

} // namespace

WaveInRecorder::WaveInRecorder(QObject* parent)
    : WaveInRecorder(std::make_unique<PulseCapture>(), parent)
{
}

WaveInRecorder::WaveInRecorder(std::unique_ptr<CaptureBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    m_backend->watchDevices([this] {
        // A server that restarts tells of many sources at once: one look does for them all.
        if (m_devicesChangePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_devicesChangePosted = false;
                emit DevicesChanged();
            },
            Qt::QueuedConnection);
    });
}

WaveInRecorder::~WaveInRecorder()
{
    // Nothing is posted to this object any more once the watch has ended.
    m_backend->watchDevices({});
    // Receivers may be gone already: an owner that wants the rest stops first.
    stop(false);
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

int WaveInRecorder::backlogLimit() const
{
    return m_backlogLimit;
}

void WaveInRecorder::setBacklogLimit(int milliseconds)
{
    m_backlogLimit = std::max(0, milliseconds);
}

int WaveInRecorder::DeviceCount()
{
    m_devices = m_backend->sources();
    m_devicesListed = true;
    // A stuck server lists nothing, but what it had may well be there.
    m_reachable = m_backend->reachable() && !m_backend->stalled();
    m_selectedDevice = -1;
    for (int i = 0; i < m_devices.size() && !m_selectedSource.isEmpty(); ++i) {
        if (m_devices[i].name == m_selectedSource)
            m_selectedDevice = i;
    }
    return int(m_devices.size());
}

QString WaveInRecorder::DeviceName(int Index)
{
    if (!m_devicesListed)
        DeviceCount();
    return Index >= 0 && Index < m_devices.size() ? m_devices[Index].description : QString();
}

bool WaveInRecorder::SelectDevice(int Index)
{
    if (!m_devicesListed)
        DeviceCount();
    if (Index < 0 || Index >= m_devices.size())
        return false;
    m_selectedDevice = -1;
    m_selectedSource.clear();
    // The source by its name, as listed: never whatever stands at that index now.
    if (!m_backend->source(m_devices[Index].name))
        return false;
    m_selectedDevice = Index;
    m_selectedSource = m_devices[Index].name;
    return true;
}

int WaveInRecorder::SelectedDevice() const
{
    return m_selectedDevice;
}

bool WaveInRecorder::selectedDeviceGone() const
{
    return !m_selectedSource.isEmpty() && m_selectedDevice < 0 && m_reachable;
}

void WaveInRecorder::deselectDevice()
{
    m_selectedDevice = -1;
    m_selectedSource.clear();
}

bool WaveInRecorder::serverReachable() const
{
    return m_backend->reachable();
}

bool WaveInRecorder::serverStalled() const
{
    return m_backend->stalled();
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

    // The ring is allocated here once; what waits is copied into its entries.
    m_entries.assign(size_t(m_bufferCount), std::vector<qint16>(size_t(m_bufferSize / 2)));
    m_entryBytes = m_bufferSize;
    m_nextEntry = 0;
    m_entryFilled = 0;
    {
        QMutexLocker lock(&m_ringMutex);
        discardWaiting();
        m_backlogBytes = qint64(samplerate) * Channels * 2 * m_backlogLimit / 1000;
        m_lostBytes = 0;
        m_capturing = true;
        ++m_generation;
    }
    // A selected source that is missing now is asked for all the same: the server refuses
    // rather than recording another.
    if (!m_backend->startCapture(m_selectedSource, samplerate, Channels, this)) {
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
    // A receiver that stops (a write error) wants nothing more.
    stop(m_announcing == 0);
    return true;
}

void WaveInRecorder::stop(bool announceRest)
{
    if (!m_recording)
        return;
    m_backend->stopCapture();
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_ringMutex);
        m_capturing = false;
        generation = m_generation;
    }
    if (announceRest)
        deliverRest(generation);
    m_recording = false;
    QMutexLocker lock(&m_ringMutex);
    discardWaiting();
    m_spare.clear();
    m_spare.shrink_to_fit();
    ++m_generation;
}

bool WaveInRecorder::IsRecording() const
{
    return m_recording;
}

qint64 WaveInRecorder::lostBytes()
{
    QMutexLocker lock(&m_ringMutex);
    return m_lostBytes;
}

// With the ring locked.
void WaveInRecorder::discardWaiting()
{
    for (Piece& piece : m_waiting) {
        if (!piece.bytes.empty())
            m_spare.push_back(std::move(piece.bytes));
    }
    m_waiting.clear();
    m_waitingBytes = 0;
    m_waitingSound = 0;
    m_wakePosted = false;
}

// On the capture thread: the sound waits in pieces of a ring entry's size until the GUI
// thread takes it.
void WaveInRecorder::captured(const char* bytes, std::size_t count)
{
    QMutexLocker lock(&m_ringMutex);
    if (!m_capturing || count == 0)
        return;
    if (m_waitingSound >= m_backlogBytes) {
        // The GUI thread has not come for a long time: the newest sound is lost, but its
        // length is kept.
        if (m_waiting.empty() || m_waiting.back().silence == 0)
            m_waiting.push_back(Piece{});
        m_waiting.back().silence += qint64(count);
        m_waitingBytes += qint64(count);
        m_lostBytes += qint64(count);
    } else {
        const qsizetype size = m_entryBytes;
        m_waitingBytes += qint64(count);
        m_waitingSound += qint64(count);
        while (count > 0) {
            if (m_waiting.empty() || m_waiting.back().silence != 0 ||
                m_waiting.back().end == size) {
                std::vector<char> storage;
                if (!m_spare.empty()) {
                    storage = std::move(m_spare.back());
                    m_spare.pop_back();
                }
                storage.resize(size_t(size));
                m_waiting.push_back(Piece{std::move(storage), 0, 0, 0});
            }
            Piece& tail = m_waiting.back();
            const std::size_t piece = std::min<std::size_t>(count, std::size_t(size - tail.end));
            // No bytes: a stretch of silence the server reports.
            if (bytes) {
                std::memcpy(tail.bytes.data() + tail.end, bytes, piece);
                bytes += piece;
            } else {
                std::memset(tail.bytes.data() + tail.end, 0, piece);
            }
            tail.end += qsizetype(piece);
            count -= piece;
        }
    }
    if (!m_wakePosted && m_waitingBytes + m_entryFilled >= m_entryBytes) {
        m_wakePosted = true;
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this, [this, generation] { deliverWaiting(generation); }, Qt::QueuedConnection);
    }
}

void WaveInRecorder::captureLost(bool serverGone)
{
    QMutexLocker lock(&m_ringMutex);
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, serverGone] {
            if (generation != m_generation || !m_recording)
                return;
            // What came before the loss is kept.
            StopRecord();
            emit RecordingLost(serverGone);
        },
        Qt::QueuedConnection);
}

int WaveInRecorder::fillEntry(bool partial)
{
    auto* target = reinterpret_cast<char*>(m_entries[size_t(m_nextEntry)].data());
    while (m_entryFilled < m_entryBytes && !m_waiting.empty()) {
        Piece& front = m_waiting.front();
        const qsizetype room = m_entryBytes - m_entryFilled;
        qsizetype taken = 0;
        if (front.silence > 0) {
            taken = qsizetype(std::min<qint64>(front.silence, room));
            std::memset(target + m_entryFilled, 0, size_t(taken));
            front.silence -= taken;
        } else {
            taken = std::min(front.end - front.start, room);
            std::memcpy(target + m_entryFilled, front.bytes.data() + front.start, size_t(taken));
            front.start += taken;
            m_waitingSound -= taken;
        }
        m_waitingBytes -= taken;
        m_entryFilled += taken;
        // A piece the capture thread is still filling may go too: it starts a new one.
        if (front.silence == 0 && front.start == front.end) {
            if (!front.bytes.empty())
                m_spare.push_back(std::move(front.bytes));
            m_waiting.pop_front();
        }
    }
    if (m_entryFilled == 0 || (m_entryFilled < m_entryBytes && !partial))
        return -1;
    std::memset(target + m_entryFilled, 0, size_t(m_entryBytes - m_entryFilled));
    const int entry = m_nextEntry;
    m_nextEntry = (m_nextEntry + 1) % int(m_entries.size());
    return entry;
}

void WaveInRecorder::announce(int entry, int bytes)
{
    ++m_announcing;
    emit GotData(m_entries[size_t(entry)], bytes);
    --m_announcing;
}

void WaveInRecorder::deliverWaiting(quint64 generation)
{
    QElapsedTimer running;
    running.start();
    while (generation == m_generation && m_recording) {
        int entry = -1;
        qsizetype bytes = 0;
        {
            QMutexLocker lock(&m_ringMutex);
            entry = fillEntry(false);
            if (entry < 0) {
                // The capture thread posts again once a whole buffer waits.
                m_wakePosted = false;
                return;
            }
            bytes = m_entryFilled;
            m_entryFilled = 0;
        }
        announce(entry, int(bytes));
        // A long backlog goes out in slices, with the window's own events in between.
        if (running.elapsed() >= kSliceMilliseconds) {
            QMetaObject::invokeMethod(
                this, [this, generation] { deliverWaiting(generation); }, Qt::QueuedConnection);
            return;
        }
    }
}

void WaveInRecorder::deliverRest(quint64 generation)
{
    while (generation == m_generation && m_recording) {
        int entry = -1;
        qsizetype bytes = 0;
        {
            QMutexLocker lock(&m_ringMutex);
            entry = fillEntry(true);
            if (entry < 0)
                return;
            bytes = m_entryFilled;
            m_entryFilled = 0;
        }
        announce(entry, int(bytes));
    }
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
