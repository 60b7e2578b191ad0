#pragma once

#include "export/exportrequest.h"
#include "export/renderers.h"

#include <QString>

#include <chrono>
#include <vector>

class QWidget;

namespace korvo {

class ExportVoice;
class HeldMessages;
class ParallelEncoder;
class ProgressDisplay;
class SystemShutdown;

// What only the running program can do for an export: lend its voice object, show the
// progress, turn the computer off, and, with a window, be the parent of the messages and keep
// its reading out of the way. Without a window there is nothing to do for the latter.
class ExportHost
{
public:
    virtual ~ExportHost();

    // The program's voice object (objVoice), which reads a one-voice export; nullptr when
    // there is none.
    virtual ExportVoice* exportVoice() = 0;
    virtual ProgressDisplay& progressDisplay() = 0;
    // Asked for only when the computer is to be turned off.
    virtual SystemShutdown& systemShutdown() = 0;

    // Parent of the messages; none by default.
    virtual QWidget* exportWindow();
    // The export starts (a reading in progress ends, and the voice's sentences stop moving the
    // text area's selection while it speaks into the file) or has ended.
    virtual void setExporting(bool exporting);
    // The reading's pitch mark-up, rebuilt before each piece.
    virtual void setPitchMarkup(const QString& markup);
};

// Makes the file an export request names: renders the WAV (with its subtitles), encodes an MP3
// target, puts every result where it belongs (the subtitles beside the target, the WAV an
// encoder could not take under a free name), reports the outcome or turns the computer off.
class ExportDriver
{
public:
    enum class Outcome { Succeeded, Failed, Stopped };

    explicit ExportDriver(ExportHost& host);

    // The export of every caller.
    Outcome run(const ExportRequest& request);
    // The last export failed in the MP3 encoder (or for want of it).
    bool encoderFailed() const;
    // Where the last export kept the WAV its encoder could not take; empty when it kept none.
    QString keptWav() const;

    // Replacements for tests.
    void setVoiceSources(ExportContext::VoiceFactory newVoice, ExportContext::VoiceLookup find);
    void setEncoderTimeLimit(std::chrono::milliseconds limit);
    // How many encoders an MP3 export runs at once (default: one per core, at most 8).
    void setEncoderParts(int parts);
    // How many render worker processes speak a long text side by side (default: one per core,
    // at most 8, and none on one core: the text is spoken here).
    void setRenderWorkers(int workers);

private:
    // The request into wavPath with its subtitles beside it; an MP3 target's WAV is that
    // of soundPath, which the encoders make.
    Outcome make(const QString& wavPath, const QString& soundPath);
    // The MP3 stage: the WAV and its subtitles are made in work, the subtitles moved beside
    // the target, the WAV encoded into soundPath.
    Outcome ExportMp3(const QString& wavPath, const QString& soundPath);
    // The renderer of the request's settings (subtitled or not, one or two voices).
    Outcome renderWav(const QString& wavPath);
    Outcome encodeMp3(ParallelEncoder& encoder);
    // Subtitles made beside from take their places beside the target; false when one cannot.
    bool placeSubtitles(const QString& from);
    void showEncoderFailure(const QString& status);
    // The outcome's message; with shutdown asked for, the computer is turned off instead and
    // a failure noted in the system journal, unless the system refuses: then the user is told
    // everything that was held back, and why the computer is still on.
    void report(Outcome outcome);

    ExportHost& m_host;
    ExportContext::VoiceFactory m_newVoice;
    ExportContext::VoiceLookup m_findVoice;
    std::chrono::milliseconds m_encoderTimeLimit;
    int m_encoderParts;
    int m_renderWorkers;
    // The export under way.
    const ExportRequest* m_request = nullptr;
    // Where the pieces of the last rendering end, in sample frames.
    std::vector<qint64> m_pieceEnds;
    // The MP3 encoders of an MP3 export, which start while the WAV is made.
    ParallelEncoder* m_encoder = nullptr;
    // The messages of an export that ends in a shutdown, held back until it is done.
    HeldMessages* m_held = nullptr;
    bool m_encoderFailed = false;
    QString m_keptWav;
};

} // namespace korvo
