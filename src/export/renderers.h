#pragma once

#include "core/exportsettings.h"
#include "export/exportrequest.h"
#include "speech/speechfilestream.h"
#include "speech/speechvoicetoken.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace korvo {

class ExportVoice;
class ProgressDisplay;
struct PortableVoice;

// Shorter texts are spoken in this process: starting workers would take longer.
constexpr qsizetype kShortestParallelText = 4000;
// A text with a longer piece is too: a worker hands back a whole piece at once.
constexpr qsizetype kLongestParallelPiece = 20000;

// The parts of the program an export works with; the main window fills them in.
struct ExportContext
{
    using VoiceFactory = std::function<std::unique_ptr<ExportVoice>()>;
    using VoiceLookup = std::function<std::optional<SpeechVoiceToken>(const QString& name)>;

    // Defaults: new SpeechVoice objects, FindVoiceToken, no pitch mark-up store, no stop, no
    // SMI conversion.
    ExportContext(ExportVoice& mainVoice, ProgressDisplay& progress);

    // The main window's voice object.
    ExportVoice& mainVoice;
    ProgressDisplay& progress;
    // Parent of the error messages.
    QWidget* window = nullptr;
    // Extra voice objects for two-voice exports, released when the export ends.
    VoiceFactory newVoice;
    // Tells the user itself when a voice is missing.
    VoiceLookup findVoice;
    // Receives the pitch prefix before each piece (the reading's pitch mark-up).
    std::function<void(const QString& markup)> setPitchMarkup;
    // Asked before each piece; true ends the export there, leaving a valid shorter file.
    std::function<bool()> shouldStop;
    // Turns an LRC file into an SMI file of the same name beside it.
    std::function<void(const QString& lrcPath)> convertLrcToSmi;
    // Told the audio bytes in the file after each piece spoken (a pause follows there) and the
    // share of the pieces done.
    std::function<void(qint64 audioBytes, double share)> pieceEnded;
    // Render worker processes that speak a text of at least shortestParallelText UTF-16 units,
    // side by side; 0 speaks every text here.
    int renderWorkers = 0;
    qsizetype shortestParallelText = kShortestParallelText;
};

// The voice objects reading the two parts of a bilingual text.
struct AssignedVoices
{
    ExportVoice* part1 = nullptr;
    ExportVoice* part2 = nullptr;
    int rate1 = 0;
    int rate2 = 0;
    std::vector<std::unique_ptr<ExportVoice>> created;
};

// One piece of an export, in speaking order.
struct ExportPiece
{
    // Who speaks it: 0 the main voice of a one-voice export, 1 or 2 the parts' voices.
    int part = 0;
    // As handed to the voice: the pitch prefix and the piece, or a plain text.
    QString text;
    bool prefixed = true;
    // Its line in the LRC, and its text in the cues of the other subtitle kinds; pieces that
    // are not timed have neither.
    bool timed = false;
    QString line;
    QString cue;
    // The progress shown once it is in the file; done < 0 shows none.
    qint64 done = -1;
    qint64 total = 0;
};

// A one-voice export speaks pieces of at most this many UTF-16 units.
constexpr qsizetype kPieceLength = 512;

// Where the piece of text starting at start ends, no more than kPieceLength after it and never
// inside a mark-up tag: at the last end of a sentence or line, else at the last word boundary
// (white space, a sentence mark, a CJK character); a stretch without one is cut at kPieceLength.
qsizetype pieceEnd(QStringView text, qsizetype start);

// text with every line break (CR LF, LF or CR alone) as CR LF.
QString withCrLf(const QString& text);

// "<pitch middle='n'/>"
QString pitchPrefix(qint16 pitchValue);

// Which voice objects read the two parts: the main voice where its current voice is the
// part's, new ones otherwise (one shared when both parts name the same voice). Rates are
// set. Nothing when a voice is not installed (the lookup has told the user).
std::optional<AssignedVoices> AssignTwoVoices(ExportContext& context,
                                              const ExportSettings& settings);

// Render the job's text into a WAV file at wavPath with the main voice, or with two voices
// line by line. True when the file is complete; false after a reported failure, a missing
// voice or a stop request.
bool RenderOneVoice(ExportContext& context, const ExportRequest& job, const QString& wavPath);
bool RenderTwoVoices(ExportContext& context, const ExportRequest& job, const QString& wavPath);

// One export run: the output stream, the voices speaking into it, the progress display and
// the clean-up every way out of a renderer needs.
class RenderSession
{
public:
    RenderSession(ExportContext& context, const ExportRequest& job);
    // Sends the voices back to the sound card, restores the main voice's rate, completes the
    // WAV file and enables the window.
    ~RenderSession();

    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Runs a renderer's body: a failure is shown with an error icon, a missing voice or a stop
    // request ends it quietly; each gives false.
    bool run(const std::function<void()>& body);

    // Disables the window and creates the WAV file in the job's format.
    void open(const QString& wavPath);
    // Bytes per second of the file's format.
    int bytesPerSecond() const;
    // Audio bytes written so far.
    qint64 position();

    // The voice of the voice list, priority 2, speaking into the file.
    void useMainVoiceForOneVoice();
    // The two parts' voices, speaking into the file.
    AssignedVoices& useTwoVoices();

    // A piece of text for a part's voice (0: the main voice), behind the pitch prefix.
    ExportPiece piece(int part, const QString& text) const;
    // The job's text for two voices, line by line. Top-down, each non-blank line goes to the
    // part whose turn it is, spoken as it stands; left-right, each line that SplitBilingualLine
    // cuts gives part 1 its left and part 2 its right half. Each piece is timed with its text
    // without outer spaces, and the last piece of a line shows the line's progress. Returns
    // the part whose turn is next.
    int linePieces(std::vector<ExportPiece>& pieces) const;
    // Speaks the pieces into the file in order: in render workers when the context has them
    // and the text is long enough, else here, turning the event loop before each piece. written is
    // told of each piece once it is in the file, with the audio bytes then in it.
    using PieceWritten = std::function<void(const ExportPiece& piece, qint64 position)>;
    void speakPieces(const std::vector<ExportPiece>& pieces, const PieceWritten& written = {});

    // Frame, bar at width 1 and "0% [wav]".
    void showProgressStart();
    void showFrame();
    // Bar and label at done / total.
    void showProgress(qint64 done, qint64 total);
    void hideProgress();

    // Sends the voices back to the sound card and completes the WAV file; throws a Failure
    // when the disk refuses. The window stays disabled until the session ends.
    void finish();

private:
    void releaseVoices();
    void enableWindow();
    void useVoice(ExportVoice& voice);
    bool stopRequested() const;
    // Lets pending events other than user input run; ends the run when a stop is requested.
    void nextPiece();
    // The voice of a piece's part, at the part's rate.
    ExportVoice& voiceFor(int part);
    // Speaks text as it is and waits.
    void speakPlain(ExportVoice& voice, const QString& text);
    // A piece is in the file.
    void pieceWritten(const ExportPiece& piece, double share, const PieceWritten& written);
    // The pieces in render workers; false when none could start.
    bool speakInWorkers(const std::vector<ExportPiece>& pieces, const PieceWritten& written);
    std::optional<PortableVoice> portableVoice(int part) const;

    ExportContext& m_context;
    const ExportRequest& m_job;
    std::unique_ptr<SpeechFileStream> m_stream;
    std::vector<ExportVoice*> m_speaking;
    std::optional<AssignedVoices> m_voices;
    std::vector<double> m_shares;
    int m_mainRate = 0;
    bool m_restoreMainRate = false;
    bool m_windowDisabled = false;
};

} // namespace korvo
