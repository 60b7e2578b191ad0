#include "recorder/recordersession.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/fs.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/workfolder.h"
#include "mp3/runencoder.h"
#include "platform/waveinrecorder.h"
#include "recorder/recordermessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvo {

namespace {

constexpr int kLastBufferStart = 1024;
const QString kMp3Quality = QStringLiteral("-V0");
constexpr int kEncoderReadSize = 1024;
constexpr std::chrono::seconds kEncoderTimeLimit{10000};
constexpr qint64 kBytesPerSecond =
    qint64(RecorderSession::kSamplerate) * RecorderSession::kChannels * 2;
// A program that dies leaves a WAV that plays up to about this long before.
constexpr qint64 kHeaderRefreshBytes = kBytesPerSecond;

bool endsWith(const QString& path, const char* extension)
{
    return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

QStringList namesOf(int count, const std::function<QString(int)>& name)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(name(i));
    return names;
}

} // namespace

RecorderSession::RecorderSession(std::unique_ptr<CaptureBackend> backend, QObject* parent)
    : QObject(parent), m_recorder(backend ? std::make_unique<WaveInRecorder>(std::move(backend))
                                          : std::make_unique<WaveInRecorder>()),
      m_lastBuffer(kLastBufferStart, 0)
{
    m_effects.setSamplerate(kSamplerate);
    m_effects.setChannels(kChannels);
    connect(m_recorder.get(), &WaveInRecorder::GotData, this, &RecorderSession::gotData);
    connect(m_recorder.get(), &WaveInRecorder::RecordingLost, this,
            &RecorderSession::recordingLost);
    connect(m_recorder.get(), &WaveInRecorder::DevicesChanged, this,
            &RecorderSession::sourcesChanged);
}

RecorderSession::~RecorderSession()
{
    m_ending = true;
    if (m_state == State::Recording) {
        // Everything captured so far goes into the file, as far as it takes it.
        m_finishing = true;
        m_recorder->StopRecord();
        m_encoder.Encoder_EncoderClose();
        if (m_writeFailed)
            trimAfterWriteError();
    }
    // An MP3 that was not made (it waited for another operation) keeps its WAV.
    if (m_state != State::Idle && m_mp3) {
        QString kept;
        keepWav(kept);
    }
}

void RecorderSession::setMessageDisplay(std::function<void(const QString&)> display)
{
    m_display = std::move(display);
}

RecorderSession::State RecorderSession::state() const
{
    return m_state;
}

bool RecorderSession::isRecording() const
{
    return m_recorder->IsRecording();
}

WaveInRecorder& RecorderSession::recorder()
{
    return *m_recorder;
}

EncoderWAV& RecorderSession::encoder()
{
    return m_encoder;
}

const clsDSP& RecorderSession::effects() const
{
    return m_effects;
}

const std::vector<qint16>& RecorderSession::lastBuffer() const
{
    return m_lastBuffer;
}

QStringList RecorderSession::deviceNames()
{
    const QStringList names = namesOf(m_recorder->DeviceCount(),
                                      [this](int index) { return m_recorder->DeviceName(index); });
    reportStuckServer(false);
    m_chosenDevice = m_recorder->SelectedDevice();
    // Never another device in its place: the user chooses again.
    if (m_state == State::Idle && m_recorder->selectedDeviceGone()) {
        m_recorder->deselectDevice();
        showMessage(kMsgChosenDeviceGone);
    }
    return names;
}

bool RecorderSession::chooseDevice(int index)
{
    if (m_recorder->SelectDevice(index)) {
        m_chosenDevice = index;
        return true;
    }
    m_chosenDevice = -1;
    if (!reportStuckServer(true))
        showMessage(kMsgCannotSelectDevice);
    return false;
}

int RecorderSession::chosenDevice() const
{
    return m_chosenDevice;
}

QStringList RecorderSession::lineNames()
{
    return namesOf(m_recorder->MixerLineCount(),
                   [this](int index) { return m_recorder->MixerLineName(index); });
}

int RecorderSession::selectedLine()
{
    return m_recorder->SelectedMixerLine();
}

int RecorderSession::chooseLine(int index)
{
    if (!m_recorder->SelectMixerLine(index) && !reportStuckServer(true))
        showMessage(kMsgCannotSelectLine);
    // Only the slider sets the volume: choosing must not turn down a source above 100 %.
    const int percent = percentForVolume(m_recorder->MixerLineVolume());
    reportStuckServer(false);
    return percent;
}

void RecorderSession::setVolumePercent(int percent)
{
    m_recorder->setMixerLineVolume(volumeForPercent(percent));
    reportStuckServer(false);
}

int RecorderSession::percentForVolume(int volume)
{
    return int(roundHalfEven(volume * 100.0 / 65535.0));
}

int RecorderSession::volumeForPercent(int percent)
{
    return int(roundHalfEven(percent * 65535.0 / 100.0));
}

QString RecorderSession::wavPathFor(const QString& target)
{
    return endsWith(target, ".wav") ? target : target + QStringLiteral(".wav");
}

QString RecorderSession::keptWavName(const QString& mp3Target)
{
    return mp3Target.left(mp3Target.size() - 4) + QStringLiteral(".wav");
}

QString RecorderSession::wavPath() const
{
    return m_wavPath;
}

void RecorderSession::recordOrStop(const QString& target)
{
    switch (m_state) {
    case State::Idle:
        start(target);
        break;
    case State::Recording:
        finish();
        break;
    case State::Converting:
        // The WAV being converted must not be recorded over.
        break;
    }
}

void RecorderSession::stop()
{
    if (m_state == State::Recording)
        finish();
}

QString RecorderSession::createTemporaryWav(const QString& target)
{
    const QFileInfo info(target);
    return Fs::createFreeFile(info.absolutePath(),
                              info.completeBaseName() + QStringLiteral(".rec-XXXXXX.wav"));
}

void RecorderSession::start(const QString& target)
{
    // Too short a name has no extension to go by; a folder is no file.
    const QFileInfo info(target);
    if (target.size() < 5 || info.fileName().isEmpty() || info.isDir()) {
        showMessage(kMsgNoOutputFile);
        return;
    }
    if (m_chosenDevice < 0) {
        if (!reportStuckServer(true))
            showMessage(m_recorder->serverReachable() ? kMsgNoDevice : kMsgNoServer);
        return;
    }
    // What a killed export or recording left in this folder goes now.
    WorkFolder::removeStale(info.absolutePath());
    const bool mp3 = isMp3Target(target);
    const QString wav = mp3 ? createTemporaryWav(target) : wavPathFor(target);
    if (wav.isEmpty() || m_encoder.Encoder_EncoderInit(kSamplerate, kChannels, wav) != 0) {
        if (mp3 && !wav.isEmpty())
            QFile::remove(wav);
        showMessage(kMsgEncoderFailed);
        return;
    }
    m_effects.setSamplerate(kSamplerate);
    m_effects.setChannels(kChannels);
    if (!m_recorder->StartRecord(kSamplerate, kChannels)) {
        m_encoder.Encoder_EncoderClose();
        if (mp3)
            QFile::remove(wav);
        if (!reportStuckServer(true))
            showMessage(m_recorder->serverReachable() ? kMsgCannotStart : kMsgNoServer);
        return;
    }
    m_target = target;
    m_wavPath = wav;
    m_mp3 = mp3;
    m_writeFailed = false;
    m_endReason = 0;
    m_sinceHeader = 0;
    setState(State::Recording);
}

void RecorderSession::finish(qint32 reason)
{
    // Announces what is still waiting, so the file ends where the recording did; the file may
    // fill up on the way.
    m_finishing = true;
    m_recorder->StopRecord();
    m_finishing = false;
    m_encoder.Encoder_EncoderClose();
    if (m_writeFailed)
        trimAfterWriteError();
    m_notes.clear();
    for (const qint32 why : {reason, m_endReason}) {
        if (why != 0)
            m_notes.append(LoadMessage(languageIndex, why));
    }
    if (const qint64 lost = m_recorder->lostBytes(); lost > 0)
        m_notes.append(LoadMessage(languageIndex, kMsgSoundLost)
                           .arg(QString::number(double(lost) / kBytesPerSecond, 'f', 1)));
    if (m_mp3) {
        setState(State::Converting);
        convertWhenFree();
        return;
    }
    // The window is idle again behind the message.
    setState(State::Idle);
    showText(m_notes.join(QStringLiteral("\n\n")));
}

void RecorderSession::convertWhenFree()
{
    if (m_state != State::Converting)
        return;
    // Stopped while an export or a document conversion runs: the WAV is complete, the MP3 is
    // made when that ends.
    if (LongOperation::isRunning()) {
        connect(LongOperation::notifier(), &LongOperationNotifier::ended, this,
                &RecorderSession::convertWhenFree,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    const QString outcome = convert();
    setState(State::Idle);
    if (!outcome.isEmpty())
        m_notes.append(outcome);
    showText(m_notes.join(QStringLiteral("\n\n")));
}

QString RecorderSession::convert()
{
    EncoderResult result;
    bool stopped = false;
    try {
        LongOperation guard;
        EncoderHooks hooks;
        hooks.showProgress = [this](int percent, const QString& label) {
            emit progressShown(percent, label);
        };
        hooks.hideProgress = [this] {
            emit progressHidden();
        };
        hooks.shouldStop = [] {
            return LongOperation::stopRequested();
        };
        result = RunEncoder({kMp3Quality, m_wavPath, m_target}, kEncoderReadSize, kEncoderTimeLimit,
                            hooks);
        stopped = LongOperation::stopRequested();
    } catch (const std::exception& error) {
        result = {false, describeFailure(error)};
    }
    if (result.succeeded) {
        QFile::remove(m_wavPath);
        return LoadMessage(languageIndex, kMsgMp3Done);
    }
    // The WAV is the only copy of the recording.
    QString kept;
    keepWav(kept);
    // The program is ending: nobody is there to read it.
    if (stopped)
        return {};
    QString text = LoadMessage(languageIndex, kMsgMp3Failed) + QLatin1Char('\n') + Fs::shown(kept);
    // lame's own words, as it said them.
    if (!result.status.isEmpty())
        text += QStringLiteral("\n\n") + result.status;
    return text;
}

void RecorderSession::keepWav(QString& keptAt)
{
    m_wavPath = Fs::keepBeside(m_wavPath, keptWavName(m_target));
    keptAt = m_wavPath;
}

void RecorderSession::trimAfterWriteError()
{
    // A write cut short may end inside a frame; the header must describe whole frames.
    if (!QFileInfo(m_wavPath).isFile())
        return;
    QFile file(m_wavPath);
    const QByteArray format = pcmFormatRecord(kSamplerate, kChannels);
    const qint64 headerSize = wavHeaderSize(format);
    if (!file.open(QIODevice::ReadWrite) || file.size() < headerSize)
        return;
    const qint64 frame = kChannels * 2;
    const qint64 whole = headerSize + (file.size() - headerSize) / frame * frame;
    if (whole == file.size())
        return;
    if (file.resize(whole) && file.seek(0))
        file.write(wavHeader(format, whole - headerSize));
}

void RecorderSession::gotData(const std::vector<qint16>& intBuffer, int lngLen)
{
    m_lastBuffer = intBuffer;
    m_effects.ProcessSamples(m_lastBuffer.data(), qsizetype(m_lastBuffer.size()));
    if (!m_recorder->IsRecording() || m_state != State::Recording || m_endReason != 0)
        return;
    const qint32 bytes = std::clamp<qint32>(lngLen, 0, qint32(m_lastBuffer.size() * 2));
    qint32 used = 0;
    switch (m_encoder.Encoder_Encode(m_lastBuffer.data(), bytes, used)) {
    case EncoderWAV::WriteFailed:
        m_writeFailed = true;
        endWith(kMsgWriteError);
        return;
    case EncoderWAV::FileFull:
        endWith(kMsgFileFull);
        return;
    default:
        break;
    }
    m_sinceHeader += bytes;
    if (m_sinceHeader >= kHeaderRefreshBytes) {
        m_sinceHeader = 0;
        m_encoder.refreshHeader();
    }
}

void RecorderSession::endWith(qint32 reason)
{
    m_endReason = reason;
    // During a Stop the finish under way tells it.
    if (!m_finishing)
        finish();
}

void RecorderSession::recordingLost(bool serverGone)
{
    if (m_state != State::Recording)
        return;
    // A device that went away is not chosen any more; after a server that went away, the same
    // device is chosen again once it is back.
    if (!serverGone) {
        m_recorder->deselectDevice();
        m_chosenDevice = -1;
    }
    finish(serverGone ? kMsgServerGone : kMsgDeviceGone);
}

void RecorderSession::showMessage(qint32 number)
{
    showText(LoadMessage(languageIndex, number));
}

void RecorderSession::showText(const QString& text)
{
    if (text.isEmpty() || m_ending)
        return;
    if (m_display)
        m_display(text);
    else
        dialogs().message(nullptr, text, Dialogs::Icon::Information);
}

bool RecorderSession::reportStuckServer(bool again)
{
    if (!m_recorder->serverStalled()) {
        m_stuckReported = false;
        return false;
    }
    if (!m_stuckReported || again) {
        m_stuckReported = true;
        showMessage(kMsgServerStuck);
    }
    return true;
}

void RecorderSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
    if (state == State::Idle && std::exchange(m_devicesStale, false))
        emit devicesChanged();
}

void RecorderSession::sourcesChanged()
{
    // The input choices are locked while recording: the list is made anew afterwards.
    if (m_state == State::Idle)
        emit devicesChanged();
    else
        m_devicesStale = true;
}

} // namespace korvo
