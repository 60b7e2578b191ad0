/*
 * Turns an export request's text into a WAV file spoken by one voice or by two alternating voices.
 * The text is first cut into pieces, by pieceEnd for one voice or by line for two, and each piece
 * carries a pitch mark-up prefix. RenderSession opens the file stream, attaches the voices to it
 * and speaks the pieces, either through ParallelRender workers when every voice is portable and
 * the text is long enough, or one by one here. After each piece it reports the file position and
 * the text share. run wraps the whole body so that a stop ends quietly and any other error
 * restores the voices and the window before the message is shown.
 */
#include "export/renderers.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "export/bilingualsplit.h"
#include "export/exportvoice.h"
#include "export/progressdisplay.h"
#include "export/workers/parallelrender.h"
#include "speech/speechvoice.h"
#include "speech/voicelookup.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace korvo {

namespace {

// Follows the percentage on the progress label, so a quarter done reads "25% [wav]".
const QString kWavTag = QStringLiteral("% [wav]");
// The interval, in milliseconds, at which speakPlain looks for a stop request while a voice is
// still speaking.
constexpr int kStopCheckMs = 100;
const QString kCrLf = QStringLiteral("\r\n");

// Ends a run quietly: the user asked to stop, or was already told (a missing voice).
struct QuietEnd
{
};

// The punctuation after which isBoundary allows a cut, but only when neither a letter nor a digit
// follows.
bool isSentenceMark(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u';':
    case u':':
    case u',':
        return true;
    default:
        return false;
    }
}

// Needs i >= 1; a low surrogate preceded by its high surrogate is joined into one code point.
char32_t codePointBefore(QStringView text, qsizetype i)
{
    if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], text[i - 1]);
    return text[i - 1].unicode();
}

// A high surrogate at i is joined with a low surrogate at i + 1; a lone surrogate is returned as
// it stands.
char32_t codePointAt(QStringView text, qsizetype i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Whether a piece may end before text[i] (0 < i < size).
bool isBoundary(QStringView text, qsizetype i)
{
    const QChar before = text[i - 1];
    const QChar after = text[i];
    // Neither half of a surrogate pair nor of a CR LF pair is ever separated into two pieces.
    if (before.isHighSurrogate() && after.isLowSurrogate())
        return false;
    if (before == u'\r' && after == u'\n')
        return false;
    // A space on either side always allows a cut, and so does a character that
    // isDoubleByteCharacter accepts, even when no space is present.
    if (before.isSpace() || after.isSpace())
        return true;
    if (isDoubleByteCharacter(codePointBefore(text, i)) ||
        isDoubleByteCharacter(codePointAt(text, i)))
        return true;
    // "end.Next" stays whole, "3.14" too.
    return isSentenceMark(before) && !after.isLetterOrNumber();
}

// Whether a boundary before text[i] also ends a sentence or a line.
bool isSentenceEnd(QStringView text, qsizetype i)
{
    // Line breaks and the full-width stops always end a sentence; ".", "!" and "?" end one only
    // when a space follows.
    const QChar before = text[i - 1];
    switch (before.unicode()) {
    case u'\n':
    case u'\r':
    case u'。':
    case u'！':
    case u'？':
        return true;
    case u'.':
    case u'!':
    case u'?':
        return text[i].isSpace();
    default:
        return false;
    }
}

// part is 1 or 2; any value other than 1 selects part2.
ExportVoice& voiceOf(AssignedVoices& voices, int part)
{
    return *(part == 1 ? voices.part1 : voices.part2);
}

std::unique_ptr<ExportVoice> newSpeechVoice()
{
    return std::make_unique<SpeechExportVoice>(std::make_unique<SpeechVoice>());
}

} // namespace

// By default, new voices are SpeechExportVoice objects and voice names are looked up with
// FindVoiceToken.
ExportContext::ExportContext(ExportVoice& mainVoice, ProgressDisplay& progress)
    : mainVoice(mainVoice), progress(progress), newVoice(newSpeechVoice),
      findVoice([](const QString& name) { return FindVoiceToken(name); })
{
}

// Returns the end of the piece that begins at start, at most kPieceLength characters later. The
// last sentence end in that window wins, then the last boundary, then the limit itself. Candidate
// cuts run from start + 1 to limit, and limit < size holds past the first return, so both text[i +
// 1] and text[limit] stay in range.
qsizetype pieceEnd(QStringView text, qsizetype start)
{
    const qsizetype size = text.size();
    if (size - start <= kPieceLength)
        return size;
    const qsizetype limit = start + kPieceLength;
    qsizetype best = -1;
    qsizetype bestSentence = -1;
    // Tracks whether the scan is between "<" and ">"; only a tag that opens at or after start is
    // seen.
    bool inTag = false;
    for (qsizetype i = start; i < limit; ++i) {
        if (text[i] == u'<')
            inTag = true;
        else if (text[i] == u'>')
            inTag = false;
        // A cut before text[i + 1]; inside "<pitch middle='1'/>" it would break the mark-up.
        if (!inTag && isBoundary(text, i + 1)) {
            best = i + 1;
            if (isSentenceEnd(text, i + 1))
                bestSentence = i + 1;
        }
    }
    // Whole sentences sound as they do when read, and a voice run as a program is started
    // once for several of them rather than again in the middle of one.
    if (bestSentence > start)
        return bestSentence;
    if (best > start)
        return best;
    // No boundary at all: cut at the limit, but not inside a surrogate pair.
    if (text[limit - 1].isHighSurrogate() && text[limit].isLowSurrogate())
        return limit - 1;
    return limit;
}

// Turns a lone "\r", a lone "\n" and "\r\n" each into "\r\n", so "a\nb\rc\r\nd" becomes
// "a\r\nb\r\nc\r\nd". Text with no line break is returned unchanged. The reserve adds a sixteenth
// for the inserted characters.
QString withCrLf(const QString& text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result += kCrLf;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            result += kCrLf;
        } else {
            result += c;
        }
    }
    return result;
}

// For example, a pitch value of -3 gives "<pitch middle='-3'/>".
QString pitchPrefix(qint16 pitchValue)
{
    return QStringLiteral("<pitch middle='%1'/>").arg(pitchValue);
}

// The main voice serves at most one part, the one whose name matches its current voice; every
// other part gets a new object kept in voices.created. Returns nullopt as soon as a name is not
// found. Equal names share one object.
std::optional<AssignedVoices> AssignTwoVoices(ExportContext& context,
                                              const ExportSettings& settings)
{
    AssignedVoices voices;
    voices.rate1 = settings.voice1Rate;
    voices.rate2 = settings.voice2Rate;
    const QString current = context.mainVoice.voiceName();
    // A voice object given the voice named; the main one when it is to serve.
    const auto given = [&](ExportVoice* voice, const QString& name) -> ExportVoice* {
        const std::optional<SpeechVoiceToken> token = context.findVoice(name);
        if (!token)
            return nullptr;
        if (!voice) {
            voices.created.push_back(context.newVoice());
            voice = voices.created.back().get();
        }
        voice->setVoice(*token);
        return voice;
    };
    const QString& name1 = settings.voice1Name;
    const QString& name2 = settings.voice2Name;
    if (name1 != name2) {
        ExportVoice* main = &context.mainVoice;
        voices.part1 = given(name1 == current ? main : nullptr, name1);
        if (!voices.part1)
            return std::nullopt;
        // Once part1 has taken the main voice, part2 must not take it too, so it gets the main
        // voice only when part1 did not.
        voices.part2 = given(name1 != current && name2 == current ? main : nullptr, name2);
        if (!voices.part2)
            return std::nullopt;
    } else {
        voices.part1 = given(name1 == current ? &context.mainVoice : nullptr, name1);
        if (!voices.part1)
            return std::nullopt;
        voices.part2 = voices.part1;
    }
    // A shared object receives rate1 here, and voiceFor switches it to each piece's part rate in
    // turn.
    voices.part1->setRate(voices.rate1);
    if (voices.part2 != voices.part1)
        voices.part2->setRate(voices.rate2);
    return voices;
}

// The main voice's rate is recorded before any part can change it, so that releaseVoices can
// restore it.
RenderSession::RenderSession(ExportContext& context, const ExportRequest& job)
    : m_context(context), m_job(job), m_mainRate(context.mainVoice.Rate())
{
}

// Voices are detached from the stream before the stream is destroyed; the window is enabled last.
RenderSession::~RenderSession()
{
    releaseVoices();
    m_stream.reset();
    enableWindow();
}

// Undoes only what open did, so a session that never opened the stream leaves the window
// untouched.
void RenderSession::enableWindow()
{
    if (m_windowDisabled) {
        m_windowDisabled = false;
        m_context.progress.setWindowEnabled(true);
    }
}

// Exceptions are swallowed so that the method can run in the destructor and in run's handler. A
// second call finds nothing left to do. Resetting m_voices destroys the voices the session
// created. Only the main voice's rate is restored, not its voice.
void RenderSession::releaseVoices()
{
    for (ExportVoice* voice : m_speaking) {
        try {
            voice->setAudioOutputStream(nullptr);
        } catch (const std::exception&) {
            // The voice is being let go of; nothing more can be done with it.
        }
    }
    m_speaking.clear();
    // The reading's speed slider owns the main voice's rate, whichever part it read.
    if (m_restoreMainRate) {
        m_restoreMainRate = false;
        try {
            m_context.mainVoice.setRate(m_mainRate);
        } catch (const std::exception&) {
            // It was a valid rate when it was read.
        }
    }
    m_voices.reset();
}

bool RenderSession::run(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const QuietEnd&) {
        return false;
    } catch (const std::exception& error) {
        // What was written stays a valid WAV file.
        releaseVoices();
        m_stream.reset();
        enableWindow();
        dialogs().message(m_context.window, describeFailure(error), Dialogs::Icon::Critical);
        return false;
    }
}

void RenderSession::open(const QString& wavPath)
{
    // The window is disabled before the stream is created; if Open throws, the destructor enables
    // it again.
    m_context.progress.setWindowEnabled(false);
    m_windowDisabled = true;
    m_stream = std::make_unique<SpeechFileStream>();
    m_stream->Format().setType(m_job.settings.wavFormat + SpeechAudioFormat::kFirstType);
    m_stream->Open(wavPath, SpeechFileStream::kCreateForWrite);
}

int RenderSession::bytesPerSecond() const
{
    return m_stream->Format().AvgBytesPerSec();
}

qint64 RenderSession::position()
{
    // A seek of zero from the current position, with origin 1, reports the write offset without
    // moving it.
    return m_stream->Seek(0, 1);
}

void RenderSession::useVoice(ExportVoice& voice)
{
    // m_speaking holds no duplicates, so a voice shared by both parts is attached once and
    // detached once.
    if (std::find(m_speaking.begin(), m_speaking.end(), &voice) == m_speaking.end())
        m_speaking.push_back(&voice);
    voice.setAudioOutputStream(m_stream.get());
}

void RenderSession::useMainVoiceForOneVoice()
{
    const std::optional<SpeechVoiceToken> token = m_context.findVoice(m_job.voiceName);
    // A voice name that cannot be found ends the run quietly.
    if (!token)
        throw QuietEnd();
    ExportVoice& voice = m_context.mainVoice;
    voice.setVoice(*token);
    voice.setPriority(2);
    useVoice(voice);
}

AssignedVoices& RenderSession::useTwoVoices()
{
    // The flag is set before the assignment because AssignTwoVoices may change the main voice's
    // rate.
    m_restoreMainRate = true;
    m_voices = AssignTwoVoices(m_context, m_job.settings);
    if (!m_voices)
        throw QuietEnd();
    useVoice(*m_voices->part1);
    useVoice(*m_voices->part2);
    return *m_voices;
}

bool RenderSession::stopRequested() const
{
    return m_context.shouldStop && m_context.shouldStop();
}

void RenderSession::nextPiece()
{
    // The display keeps painting and stop requests still arrive, while user input stays excluded;
    // a stop is checked between pieces.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (stopRequested())
        throw QuietEnd();
}

ExportVoice& RenderSession::voiceFor(int part)
{
    // Part 0 is the one-voice case; parts 1 and 2 need useTwoVoices to have run first.
    if (part == 0)
        return m_context.mainVoice;
    ExportVoice& voice = voiceOf(*m_voices, part);
    // One voice object reading both parts takes each part's rate in turn.
    if (m_voices->part1 == m_voices->part2)
        voice.setRate(part == 1 ? m_voices->rate1 : m_voices->rate2);
    return voice;
}

void RenderSession::speakPlain(ExportVoice& voice, const QString& text)
{
    voice.Speak(text, ExportVoice::kSpeakAsyncWithMarkup);
    // A voice's program may take long over a piece: a stop request is looked at this often
    // meanwhile. Stopped, what is in the file stays valid.
    while (!voice.WaitUntilDone(kStopCheckMs)) {
        if (stopRequested() || LongOperation::stopRequested())
            throw QuietEnd();
    }
}

ExportPiece RenderSession::piece(int part, const QString& text) const
{
    ExportPiece piece;
    piece.part = part;
    piece.text = pitchPrefix(m_job.pitchValue) + text;
    return piece;
}

// Splits the trimmed CRLF text into count lines. In the left-right layout, each line that splits
// gives a part 1 piece and a part 2 piece. Otherwise each non-empty line alternates between parts,
// beginning with part 1. The last piece of each line carries done = line number and total = count.
// For "A\r\n\r\nB", count is 3: A is part 1 with done 1, and B is part 2 with done 3. Returns the
// part the next line would get.
int RenderSession::linePieces(std::vector<ExportPiece>& pieces) const
{
    const ExportSettings& settings = m_job.settings;
    const QString text = withCrLf(trimSpaces(m_job.text).toString());
    const QStringView all(text);
    const qsizetype count = text.count(kCrLf) + 1;
    const auto add = [&](int part, const QString& spoken, const QString& line) {
        ExportPiece next = piece(part, spoken);
        next.timed = true;
        next.line = line;
        next.cue = line;
        pieces.push_back(next);
    };
    int turn = 1;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= count; ++i) {
        qsizetype end = text.indexOf(kCrLf, start);
        if (end < 0)
            end = text.size();
        const QStringView line = all.mid(start, end - start);
        start = end + kCrLf.size();
        const QStringView trimmed = trimSpaces(line);
        const size_t before = pieces.size();
        if (!trimmed.isEmpty()) {
            if (settings.leftRightLayout) {
                QString left;
                QString right;
                if (SplitBilingualLine(line, settings.separator, left, right)) {
                    add(1, left, left);
                    add(2, right, right);
                }
            } else {
                // The spoken text keeps the line's own spaces, while the line and the cue are
                // trimmed.
                add(turn, line.toString(), trimmed.toString());
                turn = 3 - turn;
            }
        }
        if (pieces.size() > before) {
            pieces.back().done = i;
            pieces.back().total = count;
        }
    }
    return turn;
}

void RenderSession::pieceWritten(const ExportPiece& piece, double share,
                                 const PieceWritten& written)
{
    // The byte position after the piece, given both to pieceEnded and to written; pieces with a
    // negative done update no progress.
    const qint64 end = position();
    if (m_context.pieceEnded)
        m_context.pieceEnded(end, share);
    if (written)
        written(piece, end);
    if (piece.done >= 0)
        showProgress(piece.done, piece.total);
}

void RenderSession::speakPieces(const std::vector<ExportPiece>& pieces, const PieceWritten& written)
{
    // The share of the text in the file after each piece.
    m_shares.clear();
    // Lengths include the pitch prefix. Pieces of 30, 10 and 60 characters give shares of 0.3, 0.4
    // and 1.0; with no text at all, every share is 1.0.
    qsizetype text = 0;
    for (const ExportPiece& piece : pieces)
        text += piece.text.size();
    qsizetype done = 0;
    for (const ExportPiece& piece : pieces) {
        done += piece.text.size();
        m_shares.push_back(text > 0 ? double(done) / double(text) : 1.0);
    }
    // The workers are tried first; when they decline, the pieces are spoken here, one at a time.
    if (speakInWorkers(pieces, written))
        return;
    const QString prefix = pitchPrefix(m_job.pitchValue);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ExportPiece& piece = pieces[i];
        nextPiece();
        ExportVoice& voice = voiceFor(piece.part);
        // setPitchMarkup receives the prefix only for pieces marked prefixed.
        if (piece.prefixed && m_context.setPitchMarkup)
            m_context.setPitchMarkup(prefix);
        speakPlain(voice, piece.text);
        pieceWritten(piece, m_shares[i], written);
    }
}

std::optional<PortableVoice> RenderSession::portableVoice(int part) const
{
    if (part == 0)
        return m_context.mainVoice.portable();
    if (!m_voices)
        return std::nullopt;
    const ExportVoice* partVoice = part == 1 ? m_voices->part1 : m_voices->part2;
    std::optional<PortableVoice> voice = partVoice->portable();
    // The part's rate comes from the assignment, because a shared object's own rate may be the
    // other part's.
    if (voice)
        voice->rate = part == 1 ? m_voices->rate1 : m_voices->rate2;
    return voice;
}

bool RenderSession::speakInWorkers(const std::vector<ExportPiece>& pieces,
                                   const PieceWritten& written)
{
    // Returns false, meaning "speak here", unless there are workers, at least two pieces, no piece
    // longer than kLongestParallelPiece, at least shortestParallelText characters, and a portable
    // voice for every part used.
    if (m_context.renderWorkers < 1 || pieces.size() < 2)
        return false;
    qsizetype characters = 0;
    for (const ExportPiece& piece : pieces) {
        if (piece.text.size() > kLongestParallelPiece)
            return false;
        characters += piece.text.size();
    }
    if (characters < m_context.shortestParallelText)
        return false;
    // Only voices that a worker can stand in for.
    std::optional<PortableVoice> voices[3];
    std::vector<RenderRequest> requests;
    requests.reserve(pieces.size());
    for (const ExportPiece& piece : pieces) {
        std::optional<PortableVoice>& voice = voices[piece.part];
        if (!voice && !(voice = portableVoice(piece.part)))
            return false;
        requests.push_back({*voice, piece.text});
    }

    ParallelRender render(m_context.renderWorkers, requests);
    const auto stop = [this] {
        return stopRequested();
    };
    // A start that fails because of a stop ends quietly; any other failure falls back to speaking
    // here.
    if (!render.start(stop)) {
        if (stopRequested())
            throw QuietEnd();
        return false;
    }
    const QString prefix = pitchPrefix(m_job.pitchValue);
    const bool completed = render.run(
        [&](quint32 index, const RenderReply& spoken) {
            if (stopRequested())
                throw QuietEnd();
            const ExportPiece& piece = pieces[index];
            if (piece.prefixed && m_context.setPitchMarkup)
                m_context.setPitchMarkup(prefix);
            // The file stream converts the engine's samples as it does those of a voice
            // speaking into it, so the file is the same as if they had been spoken here.
            m_stream->writeSamples(spoken.samples(), spoken.sampleCount, spoken.sampleRate);
            m_stream->flush();
            pieceWritten(piece, m_shares[index], written);
        },
        stop);
    // A run that does not complete is treated as a stop.
    if (!completed)
        throw QuietEnd();
    return true;
}

void RenderSession::showProgressStart()
{
    m_context.progress.show(1, QStringLiteral("0") + kWavTag);
}

void RenderSession::showFrame()
{
    m_context.progress.showFrame();
}

void RenderSession::showProgress(qint64 done, qint64 total)
{
    // For example, a full width of 300 with done 1 and total 4 gives a width of 75 and "25%
    // [wav]". A total of 0 or less shows a full bar. The width is at least 1.
    const qint64 full = m_context.progress.fullBarWidth();
    const qint64 width = total > 0 ? full * done / total : full;
    const qint64 percent = total > 0 ? done * 100 / total : 100;
    m_context.progress.show(int(std::max<qint64>(width, 1)), QString::number(percent) + kWavTag);
}

void RenderSession::hideProgress()
{
    m_context.progress.hide();
}

void RenderSession::finish()
{
    // Voices are detached first so that none writes into the closed stream.
    releaseVoices();
    m_stream->Close();
}

bool RenderOneVoice(ExportContext& context, const ExportRequest& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        session.useMainVoiceForOneVoice();
        const QString& text = job.text;
        const qsizetype n = text.size();
        std::vector<ExportPiece> pieces;
        qsizetype start = 0;
        // The do-while yields at least one piece, an empty one for empty text. done and total
        // count characters of the original text, so progress follows characters rather than
        // pieces.
        do {
            const qsizetype end = pieceEnd(text, start);
            pieces.push_back(session.piece(0, text.mid(start, end - start)));
            pieces.back().done = end;
            pieces.back().total = n;
            start = end;
        } while (start < n);
        session.showProgressStart();
        session.speakPieces(pieces);
        session.finish();
        session.hideProgress();
    });
}

bool RenderTwoVoices(ExportContext& context, const ExportRequest& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        session.useTwoVoices();
        std::vector<ExportPiece> pieces;
        session.linePieces(pieces);
        // The frame is shown alone first; per-line progress then comes from pieceWritten.
        session.showFrame();
        session.speakPieces(pieces);
        // Blank lines at the end have no piece to show their progress.
        session.showProgress(1, 1);
        session.finish();
    });
}

} // namespace korvo
