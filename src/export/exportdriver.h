#pragma once

#include "core/exportsettings.h"
#include "export/renderers.h"
#include "export/smistyle.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace korvo {

class ExportVoice;
class HeldMessages;
class ParallelEncoder;
class ProgressDisplay;
class SystemShutdown;

// What the export command needs of the main window.
class ExportHost
{
public:
    virtual ~ExportHost();

    // Parent of the dialogs and messages.
    virtual QWidget* exportWindow() = 0;
    // The text area's text.
    virtual QString exportText() const = 0;
    // The voice list's entries in order, and the selected one.
    virtual QStringList voiceEntries() const = 0;
    virtual QString selectedVoiceEntry() const = 0;
    // The window's voice object (objVoice); nullptr when there is none.
    virtual ExportVoice* exportVoice() = 0;
    // The reading's pitch value, and the store of its pitch mark-up.
    virtual qint16 exportPitchValue() const = 0;
    virtual void setExportPitchMarkup(const QString& markup) = 0;
    // Ends a reading in progress.
    virtual void CancelReading() = 0;
    // Off: the voice's sentence events leave the text area's selection alone.
    virtual void setSentenceHighlight(bool on) = 0;
    virtual ProgressDisplay& progressDisplay() = 0;
    virtual ExportSettings& exportSettings() = 0;
    virtual SmiStyle& smiStyle() = 0;
    // The folder of the last export target, kept for the run.
    virtual QString& exportFolder() = 0;
    // Asked for only when the computer is to be turned off.
    virtual SystemShutdown& systemShutdown() = 0;
};

// Shows the export options dialog modally; it writes the outcome into the settings.
using ExportOptionsDialog = std::function<void(ExportSettings& settings, SmiStyle& smiStyle,
                                               const QStringList& voiceNames, QWidget* parent)>;
// frmFormat.
void showExportOptions(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
                       QWidget* parent);

// "(*.mp3)|*.mp3|(*.wav)|*.wav" after an MP3 export, the WAV filter first otherwise.
QString exportFilter(qint16 outputMp3);
// The first character of the text without outer spaces is one the text may not start with.
bool startsWithPunctuation(const QString& text);
// The message of a text that cannot be exported (empty, or starting with a sentence mark);
// 0 for one that can.
qint32 exportTextProblem(const QString& text);

// The convert command: checks the text, asks for the target and the options, renders the
// WAV file (with its subtitles), encodes an MP3 target, reports the outcome or turns the
// computer off.
class ExportDriver
{
public:
    enum class Outcome { Succeeded, Failed, Stopped };

    explicit ExportDriver(ExportHost& host);

    // The command handler.
    void ExportAudio();
    // The export into target with the settings as they are, after the dialogs (also the
    // command line's): renders, encodes an MP3 target, reports the outcome.
    Outcome exportTo(const QString& target);
    // The last export failed in the MP3 encoder (or for want of it).
    bool encoderFailed() const;
    // The MP3 stage for a target chosen and set up by ExportAudio: fails at once without the
    // encoder; otherwise the WAV and its subtitles are made under fresh names, the subtitles
    // moved beside the target with its base name; a WAV the encoder could not turn into the
    // target is kept. Reports like ExportAudio.
    Outcome ExportMp3(const QString& targetPath, qint16 exportLrc);

    // Replacements for tests.
    void setOptionsDialog(ExportOptionsDialog dialog);
    void setVoiceSources(ExportContext::VoiceFactory newVoice, ExportContext::VoiceLookup find);
    void setEncoderTimeLimit(std::chrono::milliseconds limit);
    // How many encoders an MP3 export runs at once (default: one per core, at most 8).
    void setEncoderParts(int parts);
    // How many render worker processes speak a long text side by side (default: one per core,
    // at most 8, and none on one core: the text is spoken here).
    void setRenderWorkers(int workers);

private:
    // The renderer of the settings (subtitled or not, one or two voices) into wavPath.
    Outcome renderWav(const QString& wavPath, qint16 exportLrc);
    Outcome renderAndEncode(const QString& targetPath, qint16 exportLrc);
    Outcome encodeMp3(ParallelEncoder& encoder);
    void showEncoderFailure(const QString& status);
    void keepWav(const QString& wavPath, const QString& folder, const QString& baseName);
    // The outcome's message; with shutdown asked for, the computer is turned off instead and
    // a failure noted in the system journal, unless the system refuses: then the user is told
    // everything that was held back, and why the computer is still on.
    void report(Outcome outcome, qint32 successMessage, qint32 failureMessage);
    void hideProgress();

    ExportHost& m_host;
    ExportOptionsDialog m_optionsDialog;
    ExportContext::VoiceFactory m_newVoice;
    ExportContext::VoiceLookup m_findVoice;
    std::chrono::milliseconds m_encoderTimeLimit;
    int m_encoderParts;
    int m_renderWorkers;
    // Where the pieces of the last rendering end, in sample frames.
    std::vector<qint64> m_pieceEnds;
    // The MP3 encoders of an MP3 export, which start while the WAV is made.
    ParallelEncoder* m_encoder = nullptr;
    // The messages of an export that ends in a shutdown, held back until it is done.
    HeldMessages* m_held = nullptr;
    QString m_target;
    bool m_encoderFailed = false;
};

} // namespace korvo
