#include "export/exportdriver.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "export/exportvoice.h"
#include "export/frmformat.h"
#include "export/heldmessages.h"
#include "export/lrcwriter.h"
#include "export/parallelencoder.h"
#include "export/parallelrender.h"
#include "export/progressdisplay.h"
#include "export/smiconverter.h"
#include "export/subtitlepath.h"
#include "export/wavformattable.h"
#include "export/workfolder.h"
#include "platform/systemshutdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace korvo {

namespace {

constexpr long kFileAccess = 75;
constexpr std::chrono::seconds kEncoderTimeLimit{10000};

constexpr qint32 kNoTextMessage = 12;
constexpr qint32 kLeadingPunctuationMessage = 13;
constexpr qint32 kSaveTitleMessage = 14;
constexpr qint32 kWavDoneMessage = 15;
constexpr qint32 kWavFailedMessage = 16;
constexpr qint32 kMp3DoneMessage = 17;
constexpr qint32 kMp3FailedMessage = 18;
constexpr qint32 kNotShutDownMessage = 152;

void inform(QWidget* window, qint32 message)
{
    dialogs().message(window, LoadMessage(languageIndex, message), Dialogs::Icon::Information);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Moves a finished file over target (a file the user asked for).
void moveOver(const QString& from, const QString& target)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) !=
        0)
        throw Failure(kFileAccess,
                      QStringLiteral("Cannot write %1: %2")
                          .arg(shown(target), QString::fromLocal8Bit(std::strerror(errno))));
}

// Moves a file to a name that nothing else holds; false when the name was taken.
bool moveToFreeName(const QString& from, const QString& target)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(target);
    // A hard link fails on an existing name, so no file of the user can be replaced.
    if (::link(source.constData(), destination.constData()) == 0) {
        QFile::remove(from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Folders without hard links (FAT drives): look, then move.
    if (QFileInfo::exists(target))
        return false;
    return std::rename(source.constData(), destination.constData()) == 0;
}

// Sets the stage's window and highlight back whichever way the export ends.
class ExportScope
{
public:
    explicit ExportScope(ExportHost& host) : m_host(host)
    {
        m_host.setSentenceHighlight(false);
    }
    ~ExportScope()
    {
        m_host.setSentenceHighlight(true);
        m_host.progressDisplay().setWindowEnabled(true);
    }

    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

private:
    ExportHost& m_host;
};

} // namespace

ExportHost::~ExportHost() = default;

void showExportOptions(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
                       QWidget* parent)
{
    frmFormat dialog(settings, smiStyle, voiceNames, parent);
    dialog.exec();
}

QString exportFilter(qint16 outputMp3)
{
    return outputMp3 == 1 ? QStringLiteral("(*.mp3)|*.mp3|(*.wav)|*.wav")
                          : QStringLiteral("(*.wav)|*.wav|(*.mp3)|*.mp3");
}

bool startsWithPunctuation(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    if (first == text.size())
        return false;
    static const QString marks = QStringLiteral(".。!！,，?？");
    return marks.contains(text[first]);
}

qint32 exportTextProblem(const QString& text)
{
    if (text.isEmpty())
        return kNoTextMessage;
    if (startsWithPunctuation(text))
        return kLeadingPunctuationMessage;
    return 0;
}

ExportDriver::ExportDriver(ExportHost& host)
    : m_host(host), m_optionsDialog(showExportOptions), m_encoderTimeLimit(kEncoderTimeLimit),
      m_encoderParts(std::clamp(QThread::idealThreadCount(), 1, kMostEncoderParts)),
      m_renderWorkers(QThread::idealThreadCount() > 1
                          ? std::min(QThread::idealThreadCount(), kMostRenderers)
                          : 0)
{
}

void ExportDriver::setOptionsDialog(ExportOptionsDialog dialog)
{
    m_optionsDialog = std::move(dialog);
}

void ExportDriver::setVoiceSources(ExportContext::VoiceFactory newVoice,
                                   ExportContext::VoiceLookup find)
{
    m_newVoice = std::move(newVoice);
    m_findVoice = std::move(find);
}

void ExportDriver::setEncoderTimeLimit(std::chrono::milliseconds limit)
{
    m_encoderTimeLimit = limit;
}

void ExportDriver::setEncoderParts(int parts)
{
    m_encoderParts = std::clamp(parts, 1, kMostEncoderParts);
}

void ExportDriver::setRenderWorkers(int workers)
{
    m_renderWorkers = std::clamp(workers, 0, kMostRenderers);
}

void ExportDriver::ExportAudio()
{
    QWidget* window = m_host.exportWindow();
    if (const qint32 problem = exportTextProblem(m_host.exportText())) {
        inform(window, problem);
        return;
    }
    ExportSettings& settings = m_host.exportSettings();
    QString target = Module1::ShowSave(window, exportFilter(settings.outputMp3),
                                       LoadMessage(languageIndex, kSaveTitleMessage),
                                       QStringLiteral("Untitled"), m_host.exportFolder());
    if (target.isEmpty())
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".wav");
    m_host.exportFolder() = Module1::folderOf(target);
    settings.outputMp3 = isMp3Target(target) ? 1 : 0;

    m_optionsDialog(settings, m_host.smiStyle(), m_host.voiceEntries(), window);
    if (settings.dialogCancelled == -1)
        return;
    exportTo(target);
}

ExportDriver::Outcome ExportDriver::exportTo(const QString& target)
{
    ExportSettings& settings = m_host.exportSettings();
    const bool mp3 = isMp3Target(target);
    m_encoderFailed = false;
    // The voice object is needed for the file; a reading must not go on into it.
    m_host.CancelReading();
    WorkFolder::removeStale(QFileInfo(target).absolutePath());

    // Nobody may be there to click: what goes wrong is told after the export, to the user or
    // to the system journal.
    std::optional<HeldMessages> held;
    if (settings.shutdownWhenDone != 0)
        held.emplace();
    m_held = held ? &*held : nullptr;
    m_target = target;
    const auto forget = qScopeGuard([this] { m_held = nullptr; });

    if (mp3)
        return ExportMp3(target, settings.exportLrc);
    Outcome outcome = Outcome::Failed;
    {
        LongOperation operation;
        ExportScope scope(m_host);
        outcome = renderWav(target, settings.exportLrc);
    }
    hideProgress();
    report(outcome, kWavDoneMessage, kWavFailedMessage);
    return outcome;
}

bool ExportDriver::encoderFailed() const
{
    return m_encoderFailed;
}

ExportDriver::Outcome ExportDriver::ExportMp3(const QString& targetPath, qint16 exportLrc)
{
    Outcome outcome = Outcome::Failed;
    {
        LongOperation operation;
        ExportScope scope(m_host);
        // Without lame the rendering would be work for nothing.
        const QString encoderProblem = mp3EncoderProblem(m_host.exportSettings().mp3Quality);
        if (encoderProblem.isEmpty())
            outcome = renderAndEncode(targetPath, exportLrc);
        else
            showEncoderFailure(encoderProblem);
    }
    hideProgress();
    report(outcome, kMp3DoneMessage, kMp3FailedMessage);
    return outcome;
}

ExportDriver::Outcome ExportDriver::renderAndEncode(const QString& targetPath, qint16 exportLrc)
{
    QWidget* window = m_host.exportWindow();
    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    const QString baseName = target.fileName().chopped(4);
    // The WAV and its subtitles are made in a folder of their own beside the target, so that
    // no file of the user's with those names is replaced or deleted on the way.
    WorkFolder work(folder, QLatin1String(WorkFolder::kExportPrefix));
    if (!work.isValid()) {
        dialogs().message(window,
                          QStringLiteral("Cannot write into the folder %1: %2")
                              .arg(shown(folder), work.errorString()),
                          Dialogs::Icon::Critical);
        return Outcome::Failed;
    }
    const QString wavPath = work.filePath(baseName + QStringLiteral(".wav"));
    ParallelEncoder encoder({m_host.exportSettings().mp3Quality, wavPath, targetPath},
                            m_encoderParts);
    Outcome outcome = Outcome::Failed;
    m_encoder = &encoder;
    {
        const auto forget = qScopeGuard([this] { m_encoder = nullptr; });
        outcome = renderWav(wavPath, exportLrc);
    }

    try {
        for (const SubtitleKind kind : kSubtitleKinds) {
            const QString subtitles = subtitlePath(wavPath, kind);
            if (QFileInfo::exists(subtitles))
                moveOver(subtitles, subtitlePath(targetPath, kind));
        }
    } catch (const Failure& failure) {
        dialogs().message(window, failure.description(), Dialogs::Icon::Critical);
        if (outcome == Outcome::Succeeded)
            outcome = Outcome::Failed;
    }

    if (outcome == Outcome::Succeeded)
        outcome = encodeMp3(encoder);
    if (outcome != Outcome::Succeeded && QFileInfo::exists(wavPath)) {
        // Should even that fail, the folder stays with the WAV in it, as the user's.
        work.keep();
        try {
            keepWav(wavPath, folder, baseName);
            QDir(work.path()).removeRecursively();
        } catch (const Failure& failure) {
            dialogs().message(window, failure.description(), Dialogs::Icon::Critical);
        }
    }
    return outcome;
}

ExportDriver::Outcome ExportDriver::renderWav(const QString& wavPath, qint16 exportLrc)
{
    ExportVoice* voice = m_host.exportVoice();
    if (!voice)
        throw Failure(0, QStringLiteral("There is no voice to read the text."));
    QWidget* window = m_host.exportWindow();
    ProgressDisplay& progress = m_host.progressDisplay();
    const ExportSettings& settings = m_host.exportSettings();

    ExportJob job;
    job.text = m_host.exportText();
    job.voiceName = m_host.selectedVoiceEntry();
    job.pitchValue = m_host.exportPitchValue();
    job.settings = settings;
    job.settings.exportLrc = exportLrc;

    ExportContext context(*voice, progress);
    context.window = window;
    if (m_newVoice)
        context.newVoice = m_newVoice;
    if (m_findVoice)
        context.findVoice = m_findVoice;
    context.setPitchMarkup = [this](const QString& markup) {
        m_host.setExportPitchMarkup(markup);
    };
    context.shouldStop = [] {
        return LongOperation::stopRequested();
    };
    m_pieceEnds.clear();
    const WavFormatTable::Entry format = WavFormatTable::entry(settings.wavFormat);
    context.renderWorkers = m_renderWorkers;
    context.pieceEnded = [this, format](qint64 audioBytes, double share) {
        m_pieceEnds.push_back(audioBytes / (format.channels * format.bits / 8));
        if (m_encoder) {
            m_encoder->startEarly(format.sampleRate, format.channels, format.bits);
            m_encoder->soundAdded(m_pieceEnds, share);
        }
    };
    context.convertLrcToSmi = [this, window, &progress](const QString& lrcPath) {
        ConvertLrcToSmi(lrcPath, m_host.smiStyle(), window, [&progress](int line, int lastLine) {
            const int full = progress.fullBarWidth();
            const double done = lastLine > 0 ? double(line) / lastLine : 1.0;
            progress.setFrameVisible(true);
            progress.setBarWidth(std::max(1, int(full * done)));
            progress.setBarVisible(true);
            progress.setLabelText(QString::number(std::lround(done * 100)) +
                                  QStringLiteral("% [smi]"));
            progress.setLabelVisible(true);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    };

    const bool subtitles = anySubtitleWanted(job.settings);
    const bool two = settings.twoVoices != 0;
    bool rendered = false;
    if (subtitles)
        rendered = two ? WriteLrcTwoVoices(context, job, wavPath)
                       : WriteLrcOneVoice(context, job, wavPath);
    else
        rendered =
            two ? RenderTwoVoices(context, job, wavPath) : RenderOneVoice(context, job, wavPath);
    if (LongOperation::stopRequested())
        return Outcome::Stopped;
    return rendered ? Outcome::Succeeded : Outcome::Failed;
}

ExportDriver::Outcome ExportDriver::encodeMp3(ParallelEncoder& encoder)
{
    ProgressDisplay& progress = m_host.progressDisplay();
    EncoderHooks hooks;
    hooks.showProgress = [&progress](int percent, const QString& label) {
        progress.setFrameVisible(true);
        progress.setBarWidth(std::max(1, progress.fullBarWidth() * percent / 100));
        progress.setBarVisible(true);
        progress.setLabelText(label);
        progress.setLabelVisible(true);
    };
    hooks.hideProgress = [this] {
        hideProgress();
    };
    hooks.shouldStop = [] {
        return LongOperation::stopRequested();
    };

    progress.setWindowEnabled(false);
    const EncoderResult result = encoder.finish(m_pieceEnds, m_encoderTimeLimit, hooks);
    progress.setWindowEnabled(true);
    if (LongOperation::stopRequested())
        return Outcome::Stopped;
    if (!result.succeeded) {
        showEncoderFailure(result.status);
        return Outcome::Failed;
    }
    QFile::remove(encoder.wavPath());
    return Outcome::Succeeded;
}

void ExportDriver::keepWav(const QString& wavPath, const QString& folder, const QString& baseName)
{
    // The sound made so far is the only copy: it goes beside the target, under the target's
    // name when that is free.
    const QDir dir(folder);
    if (moveToFreeName(wavPath, dir.filePath(baseName + QStringLiteral(".wav"))))
        return;
    QTemporaryFile fresh(dir.filePath(baseName + QStringLiteral("-XXXXXX.wav")));
    fresh.setAutoRemove(false);
    if (!fresh.open())
        throw Failure(kFileAccess, QStringLiteral("Cannot keep the WAV file in %1: %2")
                                       .arg(shown(folder), fresh.errorString()));
    fresh.close();
    moveOver(wavPath, fresh.fileName());
}

void ExportDriver::showEncoderFailure(const QString& status)
{
    m_encoderFailed = true;
    dialogs().message(m_host.exportWindow(),
                      QStringLiteral("The MP3 encoder failed: %1").arg(status),
                      Dialogs::Icon::Critical);
}

void ExportDriver::report(Outcome outcome, qint32 successMessage, qint32 failureMessage)
{
    // The program is closing: nobody is told, and the computer stays on.
    if (outcome == Outcome::Stopped)
        return;
    QWidget* window = m_host.exportWindow();
    const QString said =
        LoadMessage(languageIndex, outcome == Outcome::Succeeded ? successMessage : failureMessage);
    if (!m_held) {
        dialogs().message(window, said, Dialogs::Icon::Information);
        return;
    }
    m_held->release();
    SystemShutdown& shutdown = m_host.systemShutdown();
    // A problem of an export that still succeeded (the SMI file, say) is noted as well.
    if (outcome == Outcome::Failed || !m_held->held().isEmpty()) {
        QString note = said + QStringLiteral(" (") + shown(m_target) + u')';
        for (const HeldMessages::Held& message : m_held->held())
            note += u'\n' + message.text;
        shutdown.writeToJournal(note);
    }
    QString refusal;
    if (shutdown.powerOff(refusal))
        return;
    // The computer stays on: the user hears everything after all.
    for (const HeldMessages::Held& message : m_held->held())
        dialogs().message(window, message.text, message.icon);
    dialogs().message(window,
                      said + QStringLiteral("\n\n") +
                          LoadMessage(languageIndex, kNotShutDownMessage) + u'\n' + refusal,
                      Dialogs::Icon::Information);
}

void ExportDriver::hideProgress()
{
    ProgressDisplay& progress = m_host.progressDisplay();
    progress.setBarVisible(false);
    progress.setLabelVisible(false);
    progress.setFrameVisible(false);
}

} // namespace korvo
