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
    void add(const QString& text, qint64 position)
    {
        m_starts.push_back(m_previous);
        m_texts.append(text);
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
                {positionMilliseconds(m_starts[i], m_bytesPerSecond), m_texts[qsizetype(i)]});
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
            timeline.add(piece.line, position);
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

QStringList cutLrcSentences(const QString& input, const QByteArray& codePage)
{
    const QString comma(kFullWidthComma);
    QString text = withCrLf(input);
    text.replace(kCrLf, comma);
    for (const char16_t mark : {u'\u3002', u'\uFF1F', u'?', u'\uFF01', u'!'})
        text.replace(QChar(mark), QChar(kFullWidthComma));
    text.remove(QChar(u'\u201C'));
    text.remove(QChar(u'\u201D'));
    text.remove(QChar(u'"'));
    text.replace(QStringLiteral(". "), comma);
    text = text.toLower();

    // A full stop after a letter ends a sentence ("mr.smith"); so does one after CJK text or
    // a character the code page cannot write. After a digit it is a decimal point.
    AnsiCheck ansi(codePage);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'.')
            continue;
        const char32_t before = codePointBefore(text, i);
        if ((before >= U'a' && before <= U'z') || isDoubleByteCharacter(before) ||
            !ansi.canWrite(before))
            text[i] = QChar(kFullWidthComma);
    }
    text += kCrLf;

    QStringList sentences;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QChar(kFullWidthComma), start);
        if (end < 0)
            end = text.size();
        const QStringView sentence = trimSpaces(all.mid(start, end - start));
        if (!sentence.isEmpty() && sentence != kCrLf)
            sentences.append(sentence.toString());
        start = end + 1;
    }
    return sentences;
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
        const QStringList sentences = cutLrcSentences(job.text);
        std::vector<ExportPiece> pieces;
        for (qsizetype j = 0; j < sentences.size(); ++j) {
            pieces.push_back(session.piece(0, sentences[j]));
            pieces.back().timed = true;
            pieces.back().line = sentences[j];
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
