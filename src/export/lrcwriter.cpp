#include "export/lrcwriter.h"

#include "core/failure.h"
#include "documents/textencoding.h"
#include "export/bilingualsplit.h"
#include "export/exportvoice.h"
#include "export/renderers.h"
#include "export/subtitles/cuewriter.h"
#include "export/subtitles/smiconverter.h"
#include "export/subtitles/subtitlepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace korvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kUtf8 = QStringLiteral("UTF-8");
constexpr char16_t kFullWidthComma = 0xFF0C;

QString withoutLeadingZeros(const QString& digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

// Whether the ANSI code page can write a character; asked once per character.
class AnsiCheck
{
public:
    explicit AnsiCheck(const QByteArray& codePage)
        : m_encoder(codePage.constData(), QStringConverter::Flag::Stateless),
          m_decoder(codePage.constData(), QStringConverter::Flag::Stateless)
    {
    }

    bool canWrite(char32_t character)
    {
        if (character < 0x80)
            return true;
        const auto known = m_known.constFind(character);
        if (known != m_known.constEnd())
            return *known;
        const QString text = QString::fromUcs4(&character, 1);
        bool result = false;
        if (m_encoder.isValid() && m_decoder.isValid()) {
            const QByteArray bytes = m_encoder.encode(text);
            const QString back = m_decoder.decode(bytes);
            result = !m_encoder.hasError() && !m_decoder.hasError() && back == text;
        }
        m_known.insert(character, result);
        return result;
    }

private:
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
    QHash<char32_t, bool> m_known;
};

char32_t codePointBefore(const QString& text, qsizetype i)
{
    if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], text[i - 1]);
    return text[i - 1].unicode();
}

// Copies a finished file over target, which stays as it was until the copy is complete.
void replaceWith(const QString& source, const QString& target)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot read %1: %2")
                          .arg(QDir::toNativeSeparators(source), in.errorString()));
    const QByteArray bytes = in.readAll();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot write %1: %2")
                          .arg(QDir::toNativeSeparators(target), out.errorString()));
}

// The pieces spoken so far and where in the audio each one started.
class SpokenTimeline
{
public:
    explicit SpokenTimeline(qint32 bytesPerSecond) : m_bytesPerSecond(bytesPerSecond) {}

    // A piece has been spoken; the audio now ends at position.
    void add(const ExportPiece& piece, qint64 position)
    {
        m_starts.push_back(m_previous);
        m_texts.append(piece.line);
        m_cues.append(piece.cue);
        m_previous = position;
    }

    // A line per piece, then the end line with or without its line break.
    QString lrc(qint64 end, bool endLineBreak) const
    {
        QString text;
        for (size_t i = 0; i < m_starts.size(); ++i)
            text += lrcTimeTag(m_starts[i], m_bytesPerSecond) + m_texts[qsizetype(i)] + kCrLf;
        text += lrcTimeTag(end, m_bytesPerSecond);
        if (endLineBreak)
            text += kCrLf;
        return collapseBlankLines(text);
    }

    std::vector<TimedText> timed() const
    {
        std::vector<TimedText> pieces;
        for (size_t i = 0; i < m_starts.size(); ++i)
            pieces.push_back(
                {positionMilliseconds(m_starts[i], m_bytesPerSecond), m_cues[qsizetype(i)]});
        return pieces;
    }

    qint64 milliseconds(qint64 position) const
    {
        return positionMilliseconds(position, m_bytesPerSecond);
    }

private:
    qint32 m_bytesPerSecond;
    std::vector<qint64> m_starts;
    QStringList m_texts;
    QStringList m_cues;
    qint64 m_previous = 0;
};

// The SMI file is made from the LRC text by the converter, which writes beside the LRC file it
// is given.
void saveSmi(ExportContext& context, const QString& lrc, bool lrcWritten, const QString& wavPath)
{
    const QString lrcPath = subtitlePath(wavPath, SubtitleKind::Lrc);
    const QString smiPath = subtitlePath(wavPath, SubtitleKind::Smi);
    if (lrcWritten && SmiPathFor(lrcPath) == smiPath) {
        context.convertLrcToSmi(lrcPath);
        return;
    }
    // Otherwise the LRC it is made from goes where it cannot replace a file of the user's, and
    // the SMI is copied to its place.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot create a temporary folder for the subtitles: %1")
                          .arg(folder.errorString()));
    const QString temporaryLrc = folder.filePath(QFileInfo(lrcPath).fileName());
    SaveTextWithCharset(temporaryLrc, lrc, kUtf8);
    context.convertLrcToSmi(temporaryLrc);
    const QString temporarySmi = SmiPathFor(temporaryLrc);
    // No SMI file: the converter has told the user why.
    if (QFileInfo::exists(temporarySmi))
        replaceWith(temporarySmi, smiPath);
}

// The empty text after the last piece, whose end is the end of the audio.
ExportPiece endPiece(int part)
{
    ExportPiece end;
    end.part = part;
    end.prefixed = false;
    return end;
}

// Writes the subtitle files the settings ask for.
void saveSubtitles(ExportContext& context, const ExportSettings& settings,
                   const SpokenTimeline& timeline, qint64 end, bool endLineBreak,
                   const QString& wavPath)
{
    const QString lrc = timeline.lrc(end, endLineBreak);
    const bool lrcWanted = subtitleWanted(settings, SubtitleKind::Lrc);
    if (lrcWanted)
        SaveTextWithCharset(subtitlePath(wavPath, SubtitleKind::Lrc), lrc, kUtf8);
    if (subtitleWanted(settings, SubtitleKind::Smi) && context.convertLrcToSmi)
        saveSmi(context, lrc, lrcWanted, wavPath);
    const bool srt = subtitleWanted(settings, SubtitleKind::Srt);
    const bool vtt = subtitleWanted(settings, SubtitleKind::Vtt);
    if (!srt && !vtt)
        return;
    const std::vector<TimedText> pieces = timeline.timed();
    const qint64 audioMs = timeline.milliseconds(end);
    if (srt)
        SaveTextWithCharset(subtitlePath(wavPath, SubtitleKind::Srt), srtText(pieces, audioMs),
                            kUtf8);
    if (vtt)
        SaveTextWithCharset(subtitlePath(wavPath, SubtitleKind::Vtt), webVttText(pieces, audioMs),
                            kUtf8);
}

// Speaks the pieces into the file, timing each timed one, and writes the subtitles.
void speakTimed(RenderSession& session, const std::vector<ExportPiece>& pieces,
                SpokenTimeline& timeline, ExportContext& context, const ExportRequest& job,
                bool endLineBreak, const QString& wavPath)
{
    qint64 end = 0;
    session.speakPieces(pieces, [&](const ExportPiece& piece, qint64 position) {
        if (piece.timed)
            timeline.add(piece, position);
        end = position;
    });
    session.finish();
    saveSubtitles(context, job.settings, timeline, end, endLineBreak, wavPath);
}

} // namespace

DecimalDivision DivideDecimalString(const QString& digits, qint32 divisor)
{
    if (divisor < 1)
        throw Failure(
            FailureNumber::kInvalidArgument,
            QStringLiteral("Cannot divide by %1: the divisor must be positive.").arg(divisor));
    DecimalDivision result;
    if (digits.isEmpty())
        return result;
    result.quotient.reserve(digits.size());
    qint64 carry = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            throw Failure(FailureNumber::kInvalidArgument,
                          QStringLiteral("\"%1\" is not a number of decimal digits.").arg(digits));
        const qint64 value = carry * 10 + (digit.unicode() - u'0');
        result.quotient += QChar(u'0' + int(value / divisor));
        carry = value % divisor;
    }
    result.remainder = QString::number(carry);
    return result;
}

qint64 positionMilliseconds(qint64 position, qint32 bytesPerSecond)
{
    const DecimalDivision seconds = DivideDecimalString(QString::number(position), bytesPerSecond);
    const qint64 scaled = seconds.remainder.toLongLong() * 1000;
    qint64 milliseconds = scaled / bytesPerSecond;
    const qint64 rest = scaled % bytesPerSecond;
    if (2 * rest > bytesPerSecond || (2 * rest == bytesPerSecond && milliseconds % 2 == 1))
        ++milliseconds;
    // 999.5 ms and more is the next second, not a four-digit field.
    return seconds.quotient.toLongLong() * 1000 + milliseconds;
}

QString lrcTimeTag(qint64 position, qint32 bytesPerSecond)
{
    const qint64 milliseconds = positionMilliseconds(position, bytesPerSecond);
    const DecimalDivision minutes = DivideDecimalString(QString::number(milliseconds / 1000), 60);
    return QStringLiteral("[%1:%2.%3]")
        .arg(withoutLeadingZeros(minutes.quotient).rightJustified(2, u'0'))
        .arg(minutes.remainder.rightJustified(2, u'0'))
        .arg(QString::number(milliseconds % 1000).rightJustified(3, u'0'));
}

namespace {

// A text being changed into the LRC's form, each of its UTF-16 units knowing which unit of the
// source it came from.
class TracedText
{
public:
    void append(QChar unit, qsizetype source)
    {
        m_text.append(unit);
        m_sources.append(source);
    }

    QString m_text;
    QList<qsizetype> m_sources;
};

// A mark that opens the next sentence rather than closing this one.
bool opensSentence(const QString& text, qsizetype i)
{
    const QChar c = text[i];
    if (QStringView(u"\u201C\u2018\u300C\u300E\uFF08(\u300A\u3010[\u00AB").contains(c))
        return true;
    return (c == u'"' || c == u'\'') && i > 0 && text[i - 1].isSpace();
}

// Between two sentences stand only marks and spaces. The first sentence takes those on its
// own line up to a mark that opens the next one.
qsizetype closingMarksEnd(const QString& text, qsizetype from, qsizetype to)
{
    qsizetype end = from;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n' || opensSentence(text, i))
            break;
        if (!text[i].isSpace())
            end = i + 1;
    }
    return end;
}

// The end of the code point that starts at i.
qsizetype codePointEnd(const QString& text, qsizetype i)
{
    return i + (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                    ? 2
                    : 1);
}

} // namespace

QList<LrcSentence> cutSubtitleSentences(const QString& input, const QByteArray& codePage)
{
    const QString source = withCrLf(input);
    const QChar comma(kFullWidthComma);

    // Line ends and sentence marks become the full-width comma; double quotation marks go.
    TracedText marked;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') {
            marked.append(comma, i++);
        } else if (QStringView(u"\u3002\uFF1F?\uFF01!").contains(c)) {
            marked.append(comma, i);
        } else if (c != u'\u201C' && c != u'\u201D' && c != u'"') {
            marked.append(c, i);
        }
    }
    // A full stop and a space become one comma; then the whole text goes to lower case.
    TracedText lower;
    for (qsizetype i = 0; i < marked.m_text.size();) {
        const qsizetype from = marked.m_sources[i];
        if (marked.m_text[i] == u'.' && i + 1 < marked.m_text.size() &&
            marked.m_text[i + 1] == u' ') {
            lower.append(comma, from);
            i += 2;
            continue;
        }
        const QChar c = marked.m_text[i];
        if (c.unicode() < 0x80) {
            lower.append(c.toLower(), from);
            ++i;
            continue;
        }
        // Case mapping has no context, so a code point at a time gives what the whole text would.
        const qsizetype end = codePointEnd(marked.m_text, i);
        for (const QChar unit : marked.m_text.mid(i, end - i).toLower())
            lower.append(unit, from);
        i = end;
    }
    QString& text = lower.m_text;

    // A full stop after a letter ends a sentence ("mr.smith"); so does one after CJK text or
    // a character the code page cannot write. After a digit it is a decimal point.
    AnsiCheck ansi(codePage);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'.')
            continue;
        const char32_t before = codePointBefore(text, i);
        if ((before >= U'a' && before <= U'z') || isDoubleByteCharacter(before) ||
            !ansi.canWrite(before))
            text[i] = comma;
    }
    lower.append(u'\r', source.size());
    lower.append(u'\n', source.size());

    // The sentences, and where each one's words lie in the source.
    QList<LrcSentence> sentences;
    QList<std::pair<qsizetype, qsizetype>> spans;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(comma, start);
        if (end < 0)
            end = text.size();
        const QStringView sentence = trimSpaces(all.mid(start, end - start));
        if (!sentence.isEmpty() && sentence != kCrLf) {
            const qsizetype first = sentence.data() - all.data();
            qsizetype last = first + sentence.size() - 1;
            while (last > first && (text[last] == u'\r' || text[last] == u'\n'))
                --last;
            sentences.append({sentence.toString(), QString()});
            spans.append(
                {lower.m_sources[first],
                 codePointEnd(source, std::min(lower.m_sources[last], source.size() - 1))});
        }
        start = end + 1;
    }
    // As written: each sentence from where the one before it ended, with the marks and closing
    // quotation marks that follow it on its line.
    qsizetype writtenStart = 0;
    for (qsizetype k = 0; k < sentences.size(); ++k) {
        const qsizetype nextStart = k + 1 < spans.size() ? spans[k + 1].first : source.size();
        const qsizetype end = closingMarksEnd(source, std::max(spans[k].second, writtenStart),
                                              std::max(nextStart, spans[k].second));
        sentences[k].written = source.mid(writtenStart, end - writtenStart).trimmed();
        writtenStart = end;
    }
    return sentences;
}

QStringList cutLrcSentences(const QString& input, const QByteArray& codePage)
{
    QStringList texts;
    for (const LrcSentence& sentence : cutSubtitleSentences(input, codePage))
        texts.append(sentence.lrc);
    return texts;
}

QString collapseBlankLines(QString text)
{
    return text.replace(QStringLiteral("\r\n\r\n"), kCrLf);
}

bool WriteLrcOneVoice(ExportContext& context, const ExportRequest& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        SpokenTimeline timeline(session.bytesPerSecond());
        session.useMainVoiceForOneVoice();
        const QList<LrcSentence> sentences = cutSubtitleSentences(job.text);
        std::vector<ExportPiece> pieces;
        for (qsizetype j = 0; j < sentences.size(); ++j) {
            pieces.push_back(session.piece(0, sentences[j].lrc));
            pieces.back().timed = true;
            pieces.back().line = sentences[j].lrc;
            pieces.back().cue = sentences[j].written;
            pieces.back().done = j + 1;
            pieces.back().total = sentences.size();
        }
        pieces.push_back(endPiece(0));
        session.showProgressStart();
        speakTimed(session, pieces, timeline, context, job, false, wavPath);
    });
}

bool WriteLrcTwoVoices(ExportContext& context, const ExportRequest& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        SpokenTimeline timeline(session.bytesPerSecond());
        session.useTwoVoices();
        std::vector<ExportPiece> pieces;
        const int turn = session.linePieces(pieces);
        pieces.push_back(endPiece(turn));
        // Blank lines at the end have no piece to show their progress.
        pieces.back().done = 1;
        pieces.back().total = 1;
        session.showFrame();
        speakTimed(session, pieces, timeline, context, job, true, wavPath);
    });
}

} // namespace korvo
