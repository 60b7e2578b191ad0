/*
 * Fakes for export tests. FakeExportVoice writes silence into its output stream and logs each
 * Speak call into a SpokenPiece list shared with FakeVoiceFactory, so texts, voices and byte
 * counts can be checked in order across the main and extra voices. FakeExport wires these fakes
 * and a RecordingProgress into an ExportContext that records lookups and markups, while
 * ExportTestHost stands in for the main window. readWaveSizes reads back the header sizes of the
 * file produced.
 */
#include "support/exportfakes.h"

#include "speech/speechfilestream.h"
#include "speech/speechmarkup.h"

#include <QFile>
#include <QVector>
#include <QtEndian>

namespace korvo::test {

// The log is shared, not owned, so it must outlive the voice.
FakeExportVoice::FakeExportVoice(QString label, QList<SpokenPiece>* log)
    : label(std::move(label)), m_log(log)
{
}

QString FakeExportVoice::voiceName() const
{
    return name;
}

void FakeExportVoice::setVoice(const SpeechVoiceToken& token)
{
    name = token.tail();
}

int FakeExportVoice::Rate() const
{
    return rate;
}

void FakeExportVoice::setRate(int value)
{
    rate = value;
}

void FakeExportVoice::setPriority(int value)
{
    priority = value;
}

void FakeExportVoice::setAudioOutputStream(SpeechFileStream* value)
{
    stream = value;
}

long FakeExportVoice::Speak(const QString& text, int speakFlags)
{
    flags.append(speakFlags);
    // With flag value 8 set, parseSpeechMarkup removes the mark-up first, so tags add no audio.
    const QString plain = (speakFlags & 8) ? parseSpeechMarkup(text).text : text;
    qint64 bytes = 0;
    if (stream) {
        const SpeechAudioFormat& format = stream->Format();
        const qint64 wanted = audioBytes ? audioBytes(plain) : 2 * plain.size();
        // Rounds down to whole frames. At 16-bit mono (block align 2), the default for "Hello" is
        // 10 bytes, or 5 frames; an audioBytes result of 11 also gives 5 frames and 10 bytes.
        const qint64 frames = wanted / format.blockAlign();
        // The file's own rate: written as it is, so the byte count is exact.
        const QVector<qint16> silence(frames, 0);
        stream->writeSamples(silence.constData(), silence.size(), format.sampleRate());
        stream->flush();
        bytes = frames * format.blockAlign();
    }
    // The call is logged even without a stream, with 0 bytes.
    m_log->append({label, text, rate, bytes});
    // Returns 1, 2, 3 and so on, counted per voice.
    return ++m_streams;
}

bool FakeExportVoice::WaitUntilDone(int)
{
    // Speak finishes writing before it returns, so there is never anything to wait for.
    return true;
}

FakeVoiceFactory::FakeVoiceFactory(QList<SpokenPiece>* log) : m_log(log) {}

std::unique_ptr<ExportVoice> FakeVoiceFactory::operator()()
{
    // audioBytes is copied when the voice is made, so changing it later affects only voices made
    // afterwards.
    auto voice = std::make_unique<FakeExportVoice>(QStringLiteral("new %1").arg(++created), m_log);
    voice->audioBytes = audioBytes;
    return voice;
}

WaveSizes readWaveSizes(const QString& path)
{
    QFile file(path);
    WaveSizes sizes;
    // An unreadable file leaves every size 0. A file shorter than 44 bytes sets only fileSize.
    if (!file.open(QIODevice::ReadOnly))
        return sizes;
    sizes.fileSize = file.size();
    const QByteArray header = file.read(44);
    if (header.size() < 44)
        return sizes;
    // Reads the canonical 44-byte header: RIFF size at 4, byte rate at 28 and data size at 40, all
    // little-endian. This layout holds only when the data chunk directly follows a 16-byte fmt
    // chunk.
    sizes.riffSize = qFromLittleEndian<quint32>(header.constData() + 4);
    sizes.byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    sizes.dataSize = qFromLittleEndian<quint32>(header.constData() + 40);
    return sizes;
}

SpeechVoiceToken fakeToken(const QString& name)
{
    SpeechVoiceToken token;
    token.Id = QStringLiteral("korvo\\espeak-ng\\") + name;
    token.engineVoice = name;
    return token;
}

int RecordingProgress::fullBarWidth() const
{
    return fullWidth;
}

void RecordingProgress::showFrame()
{
    frameVisible = true;
}

void RecordingProgress::show(int width, const QString& text)
{
    // Each call appends its width and text to barWidths and labels, so a test can check every
    // step, not only the last.
    frameVisible = barVisible = labelVisible = true;
    barWidth = width;
    barWidths.append(width);
    label = text;
    labels.append(text);
}

void RecordingProgress::hide()
{
    frameVisible = barVisible = labelVisible = false;
}

void RecordingProgress::setWindowEnabled(bool enabled)
{
    windowEnabled = enabled;
    windowStates.append(enabled);
}

FakeExport::FakeExport()
{
    // These lambdas capture this, so the context refers to this object's factory and lists.
    context.newVoice = [this] {
        return factory();
    };
    context.findVoice = [this](const QString& name) -> std::optional<SpeechVoiceToken> {
        lookups.append(name);
        // Every name is found, and lookups records which names were asked for.
        return fakeToken(name);
    };
    context.setPitchMarkup = [this](const QString& markup) {
        markups.append(markup);
    };
    job.settings.wavFormat = 14; // 16 kHz, 16 bit, mono: 32000 bytes a second
    job.voiceName = QStringLiteral("EN_US_English");
}

QString FakeExport::path(const QString& name) const
{
    return folder.filePath(name);
}

QStringList FakeExport::texts() const
{
    QStringList result;
    for (const SpokenPiece& piece : log) {
        QString text = piece.text;
        // Drops a leading pitch tag up to its "/>", so "<pitch middle='5'/>Hi" gives "Hi".
        if (text.startsWith(QLatin1String("<pitch middle='")))
            text = text.mid(text.indexOf(QLatin1String("/>")) + 2);
        result.append(text);
    }
    return result;
}

QStringList FakeExport::voices() const
{
    QStringList result;
    for (const SpokenPiece& piece : log)
        result.append(piece.voice);
    return result;
}

ExportTestHost::ExportTestHost(ExportVoice& voice, ProgressDisplay& progress)
    : voice(voice), progress(progress)
{
}

ExportRequest ExportTestHost::draft() const
{
    ExportRequest request;
    request.text = text;
    request.voiceName = QStringLiteral("EN_US_English");
    return request;
}

ExportRequest ExportTestHost::request(const QString& target) const
{
    ExportRequest request = draft();
    request.settings = settings;
    request.smiStyle = style;
    request.target = target;
    return request;
}

QWidget* ExportTestHost::exportWindow()
{
    // There is no window, so the export code gets nullptr.
    return nullptr;
}

ExportVoice* ExportTestHost::exportVoice()
{
    return &voice;
}

ProgressDisplay& ExportTestHost::progressDisplay()
{
    return progress;
}

void ExportTestHost::setExporting(bool exporting)
{
    // Starting an export logs "cancel reading". Highlighting is off while exporting and back on
    // afterwards.
    if (exporting)
        events.append(QStringLiteral("cancel reading"));
    highlight = !exporting;
}

void ExportTestHost::setPitchMarkup(const QString& markup)
{
    pitchMarkup = markup;
}

SystemShutdown& ExportTestHost::systemShutdown()
{
    return shutdown;
}

} // namespace korvo::test
