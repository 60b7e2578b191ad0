/*
 * Carries out one export. It renders the text to WAV through the host's voice and, for MP3, feeds
 * a parallel encoder as each piece ends. It then places the subtitles and reports the outcome. run
 * sets the per-run pointers m_request, m_held and m_encoder that the other methods read, and scope
 * guards clear them again. MP3 and staged exports work in a folder beside the target, and a staged
 * result is moved over the target only after it succeeded. When a shutdown is wanted, messages are
 * held and then journalled or shown.
 */
#include "export/exportdriver.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/fs.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "core/workfolder.h"
#include "export/exportvoice.h"
#include "export/heldmessages.h"
#include "export/lrcwriter.h"
#include "export/progressdisplay.h"
#include "export/subtitles/smiconverter.h"
#include "export/subtitles/subtitlepath.h"
#include "export/wavformattable.h"
#include "export/workers/parallelrender.h"
#include "mp3/parallelencoder.h"
#include "platform/systemshutdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvo {

namespace {

// Default time given to the encoder to finish; setEncoderTimeLimit replaces it.
constexpr std::chrono::seconds kEncoderTimeLimit{10000};

constexpr qint32 kWavDoneMessage = 15;
constexpr qint32 kWavFailedMessage = 16;
constexpr qint32 kMp3DoneMessage = 17;
constexpr qint32 kMp3FailedMessage = 18;
constexpr qint32 kNotShutDownMessage = 152;

void showProblem(QWidget* window, const QString& text)
{
    dialogs().message(window, text, Dialogs::Icon::Critical);
}

} // namespace

ExportHost::~ExportHost() = default;

// The default host has no window, and its setters do nothing.
QWidget* ExportHost::exportWindow()
{
    return nullptr;
}

void ExportHost::setExporting(bool) {}

void ExportHost::setPitchMarkup(const QString&) {}

// Encoder parts follow the thread count, clamped between 1 and kMostEncoderParts. Render workers
// are 0 on a single-thread machine, otherwise up to kMostRenderers.
ExportDriver::ExportDriver(ExportHost& host)
    : m_host(host), m_encoderTimeLimit(kEncoderTimeLimit),
      m_encoderParts(std::clamp(QThread::idealThreadCount(), 1, kMostEncoderParts)),
      m_renderWorkers(QThread::idealThreadCount() > 1
                          ? std::min(QThread::idealThreadCount(), kMostRenderers)
                          : 0)
{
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

bool ExportDriver::encoderFailed() const
{
    return m_encoderFailed;
}

QString ExportDriver::keptWav() const
{
    return m_keptWav;
}

ExportDriver::Outcome ExportDriver::run(const ExportRequest& request)
{
    // Points to the caller's request. It is valid only while run lasts, and the guard below resets
    // it.
    m_request = &request;
    m_encoderFailed = false;
    m_keptWav.clear();
    // The voice object is needed for the file; a reading must not go on into it.
    m_host.setExporting(true);
    const QFileInfo target(request.target);
    const QString folder = target.absolutePath();
    WorkFolder::removeStale(folder);

    // Nobody may be there to click: what goes wrong is told after the export, to the user or
    // to the system journal.
    std::optional<HeldMessages> held;
    // Held messages exist only when a shutdown is wanted. Otherwise m_held stays null and report
    // shows its message at once.
    if (request.settings.shutdownWhenDone != 0)
        held.emplace();
    m_held = held ? &*held : nullptr;
    const auto forget = qScopeGuard([this] {
        m_held = nullptr;
        m_request = nullptr;
    });

    const bool mp3 = isMp3Target(request.target);
    const bool staged = request.replaceWhenComplete;
    // Starts as Failed, so an encoder problem or an unusable work folder reports a failure.
    Outcome outcome = Outcome::Failed;
    {
        // Runs at the end of the block, even when renderWav throws, and before the progress
        // display is hidden and the outcome reported.
        const auto restore = qScopeGuard([this] {
            m_host.setExporting(false);
            m_host.progressDisplay().setWindowEnabled(true);
        });
        LongOperation operation;
        // Without lame the rendering would be work for nothing.
        const QString encoderProblem =
            mp3 ? mp3EncoderProblem(request.settings.mp3Quality) : QString();
        // An MP3's WAV and its subtitles, and every file of a staged export, are made in a
        // folder of their own beside the target, so that no file of the user's with those
        // names is replaced or deleted on the way.
        std::optional<WorkFolder> work;
        // A work folder is made only when the encoder is usable and the export is MP3 or staged.
        if (encoderProblem.isEmpty() && (mp3 || staged)) {
            work.emplace(folder, QLatin1String(WorkFolder::kExportPrefix));
            if (!work->isValid())
                showProblem(m_host.exportWindow(),
                            QStringLiteral("Cannot write into the folder %1: %2")
                                .arg(Fs::shown(folder), work->errorString()));
        }
        if (!encoderProblem.isEmpty()) {
            showEncoderFailure(encoderProblem);
        } else if (!work || work->isValid()) {
            const QString name = target.fileName();
            // An MP3 target's four-character suffix is swapped: "book.mp3" gives "book.wav".
            const QString wavName = mp3 ? name.chopped(4) + QStringLiteral(".wav") : name;
            const QString wavPath = work ? work->filePath(wavName) : request.target;
            // For a staged WAV export, wavPath and soundPath are the same file in the work folder.
            // An unstaged WAV export writes straight to the target.
            const QString soundPath = staged ? work->filePath(name) : request.target;
            outcome = mp3 ? ExportMp3(wavPath, soundPath) : renderWav(wavPath);
            if (outcome == Outcome::Succeeded && staged) {
                try {
                    Fs::moveOver(soundPath, request.target);
                } catch (const Failure& failure) {
                    showProblem(m_host.exportWindow(), failure.description());
                    outcome = Outcome::Failed;
                }
                // Subtitles follow only once the sound is in place. A failure here still reports
                // Failed, even though the target was already replaced.
                if (outcome == Outcome::Succeeded && !placeSubtitles(wavPath))
                    outcome = Outcome::Failed;
            }
            // The sound made so far is the only copy of it: an unstaged export keeps whatever
            // it made, a staged one only what the encoder could not take.
            if (mp3 && outcome != Outcome::Succeeded && QFileInfo::exists(wavPath) &&
                (!staged || m_encoderFailed)) {
                // Should even that fail, the folder stays with the WAV in it, as the user's.
                work->keep();
                try {
                    // The folder is removed only after the WAV has been moved out of it. keptWav
                    // then reports the new path.
                    m_keptWav = Fs::keepBeside(wavPath, QDir(folder).filePath(wavName));
                    QDir(work->path()).removeRecursively();
                } catch (const Failure& failure) {
                    showProblem(m_host.exportWindow(), failure.description());
                }
            }
        }
    }
    // Hidden after the restore guard has re-enabled the window.
    m_host.progressDisplay().hide();
    report(outcome);
    return outcome;
}

// The encoder exists before rendering starts so that pieceEnded can start it early. m_encoder is
// set only while rendering. For an unstaged export, placeSubtitles runs whatever the render
// outcome, and its failure only turns a success into Failed. Encoding follows only a successful
// render.
ExportDriver::Outcome ExportDriver::ExportMp3(const QString& wavPath, const QString& soundPath)
{
    ParallelEncoder encoder({m_request->settings.mp3Quality, wavPath, soundPath}, m_encoderParts);
    Outcome outcome = Outcome::Failed;
    m_encoder = &encoder;
    {
        const auto forget = qScopeGuard([this] { m_encoder = nullptr; });
        outcome = renderWav(wavPath);
    }
    // A staged export places its subtitles once the whole export is done.
    if (!m_request->replaceWhenComplete && !placeSubtitles(wavPath) &&
        outcome == Outcome::Succeeded)
        outcome = Outcome::Failed;
    if (outcome == Outcome::Succeeded)
        outcome = encodeMp3(encoder);
    return outcome;
}

// Moves each subtitle file made beside the WAV to the same kind's name beside the target, skipping
// kinds that were not made. The first Failure stops the moves and gives false.
bool ExportDriver::placeSubtitles(const QString& from)
{
    try {
        for (const SubtitleKind kind : kSubtitleKinds) {
            const QString subtitles = subtitlePath(from, kind);
            if (QFileInfo::exists(subtitles))
                Fs::moveOver(subtitles, subtitlePath(m_request->target, kind));
        }
    } catch (const Failure& failure) {
        showProblem(m_host.exportWindow(), failure.description());
        return false;
    }
    return true;
}

ExportDriver::Outcome ExportDriver::renderWav(const QString& wavPath)
{
    // A missing voice throws out of run; the guards there still restore the host.
    ExportVoice* voice = m_host.exportVoice();
    if (!voice)
        throw Failure(FailureNumber::kUnnumbered,
                      QStringLiteral("There is no voice to read the text."));
    QWidget* window = m_host.exportWindow();
    ProgressDisplay& progress = m_host.progressDisplay();
    const ExportRequest& request = *m_request;

    ExportContext context(*voice, progress);
    context.window = window;
    // The driver's voice sources replace the context's own only when they were set.
    if (m_newVoice)
        context.newVoice = m_newVoice;
    if (m_findVoice)
        context.findVoice = m_findVoice;
    context.setPitchMarkup = [this](const QString& markup) {
        m_host.setPitchMarkup(markup);
    };
    context.shouldStop = [] {
        return LongOperation::stopRequested();
    };
    // Reset for every render, since encodeMp3 hands the whole list to the encoder.
    m_pieceEnds.clear();
    const WavFormatTable::Entry format = WavFormatTable::entry(request.settings.wavFormat);
    context.renderWorkers = m_renderWorkers;
    context.pieceEnded = [this, format](qint64 audioBytes, double share) {
        // Turns the byte count into sample frames: with 2 channels of 16 bits, a frame is 4 bytes,
        // so 176400 bytes give 44100 frames.
        m_pieceEnds.push_back(audioBytes / (format.channels * format.bits / 8));
        if (m_encoder) {
            m_encoder->startEarly(format.sampleRate, format.channels, format.bits);
            m_encoder->soundAdded(m_pieceEnds, share);
        }
    };
    context.convertLrcToSmi = [&request, window, &progress](const QString& lrcPath) {
        ConvertLrcToSmi(lrcPath, request.smiStyle, window, [&progress](int line, int lastLine) {
            // With no lines, the conversion counts as done. The bar is always at least 1 wide.
            const double done = lastLine > 0 ? double(line) / lastLine : 1.0;
            progress.show(std::max(1, int(progress.fullBarWidth() * done)),
                          QString::number(std::lround(done * 100)) + QStringLiteral("% [smi]"));
            // Keeps the display painted without letting user input in during the conversion.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    };

    const bool two = request.settings.twoVoices != 0;
    bool rendered = false;
    // When subtitles are wanted, the LRC writers do the rendering as well.
    if (anySubtitleWanted(request.settings))
        rendered = two ? WriteLrcTwoVoices(context, request, wavPath)
                       : WriteLrcOneVoice(context, request, wavPath);
    else
        rendered = two ? RenderTwoVoices(context, request, wavPath)
                       : RenderOneVoice(context, request, wavPath);
    // A stop request wins over the render's result.
    if (LongOperation::stopRequested())
        return Outcome::Stopped;
    return rendered ? Outcome::Succeeded : Outcome::Failed;
}

ExportDriver::Outcome ExportDriver::encodeMp3(ParallelEncoder& encoder)
{
    ProgressDisplay& progress = m_host.progressDisplay();
    EncoderHooks hooks;
    hooks.showProgress = [&progress](int percent, const QString& label) {
        // Integer arithmetic: 37 % of a 200-wide bar gives 74. The bar is at least 1 wide.
        progress.show(std::max(1, progress.fullBarWidth() * percent / 100), label);
    };
    hooks.hideProgress = [&progress] {
        progress.hide();
    };
    hooks.shouldStop = [] {
        return LongOperation::stopRequested();
    };

    // The window stays disabled while the encoder finishes.
    progress.setWindowEnabled(false);
    const EncoderResult result = encoder.finish(m_pieceEnds, m_encoderTimeLimit, hooks);
    progress.setWindowEnabled(true);
    if (LongOperation::stopRequested())
        return Outcome::Stopped;
    if (!result.succeeded) {
        showEncoderFailure(result.status);
        return Outcome::Failed;
    }
    // The WAV is removed only after a successful encode; a failed encode leaves it for run to
    // keep.
    QFile::remove(encoder.wavPath());
    return Outcome::Succeeded;
}

void ExportDriver::showEncoderFailure(const QString& status)
{
    // run reads this to keep the WAV of a staged export.
    m_encoderFailed = true;
    showProblem(m_host.exportWindow(), QStringLiteral("The MP3 encoder failed: %1").arg(status));
}

void ExportDriver::report(Outcome outcome)
{
    // The program is closing: nobody is told, and the computer stays on.
    if (outcome == Outcome::Stopped)
        return;
    QWidget* window = m_host.exportWindow();
    const bool mp3 = isMp3Target(m_request->target);
    const bool succeeded = outcome == Outcome::Succeeded;
    const QString said =
        LoadMessage(languageIndex, mp3 ? (succeeded ? kMp3DoneMessage : kMp3FailedMessage)
                                       : (succeeded ? kWavDoneMessage : kWavFailedMessage));
    // Without held messages, the outcome is shown right away and no shutdown follows.
    if (!m_held) {
        dialogs().message(window, said, Dialogs::Icon::Information);
        return;
    }
    m_held->release();
    SystemShutdown& shutdown = m_host.systemShutdown();
    // A problem of an export that still succeeded (the SMI file, say) is noted as well.
    if (outcome == Outcome::Failed || !m_held->held().isEmpty()) {
        // The note names the target and adds every held message on a line of its own.
        QString note = said + QStringLiteral(" (") + Fs::shown(m_request->target) + u')';
        for (const HeldMessages::Held& message : m_held->held())
            note += u'\n' + message.text;
        shutdown.writeToJournal(note);
    }
    QString refusal;
    // On success nothing more is shown. Otherwise refusal is added to the message shown below.
    if (shutdown.powerOff(refusal))
        return;
    // The computer stays on: the user hears everything after all.
    for (const HeldMessages::Held& message : m_held->held())
        dialogs().message(window, message.text, message.icon);
    // The closing message says the computer was not shut down and gives refusal.
    dialogs().message(window,
                      said + QStringLiteral("\n\n") +
                          LoadMessage(languageIndex, kNotShutDownMessage) + u'\n' + refusal,
                      Dialogs::Icon::Information);
}

} // namespace korvo
