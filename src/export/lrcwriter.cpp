#include "export/lrcwriter.h"

#include "core/failure.h"
#include "documents/textencoding.h"
#include "export/bilingualsplit.h"
#include "export/exportvoice.h"
#include "export/renderers.h"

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

constexpr long kInvalidArgument = 5;
constexpr long kFileAccess = 75;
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

// digits + 1, for a digit text without leading zeros.
QString incremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QLatin1Char('1') + digits;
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
        throw Failure(kFileAccess, QStringLiteral("Cannot read %1: %2")
                                       .arg(QDir::toNativeSeparators(source), in.errorString()));
    const QByteArray bytes = in.readAll();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Failure(kFileAccess, QStringLiteral("Cannot write %1: %2")
                                       .arg(QDir::toNativeSeparators(target), out.errorString()));
}

// Writes the LRC file and the SMI file made from it, as the settings ask.
void saveSubtitles(ExportContext& context, const ExportSettings& settings, const QString& lrc,
                   const QString& wavPath)
{
    const QString lrcPath = lrcPathFor(wavPath);
    const bool smi = settings.exportSmi != 0 && context.convertLrcToSmi;
    if (settings.exportLrc != 0) {
        SaveTextWithCharset(lrcPath, lrc, kUtf8);
        if (smi)
            context.convertLrcToSmi(lrcPath);
        return;
    }
    if (!smi)
        return;
    // Only the SMI file is wanted: the LRC it is made from goes where it cannot replace an
    // LRC file of the user's.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(kFileAccess,
                      QStringLiteral("Cannot create a temporary folder for the subtitles: %1")
                          .arg(folder.errorString()));
    const QString temporaryLrc = folder.filePath(QFileInfo(lrcPath).fileName());
    SaveTextWithCharset(temporaryLrc, lrc, kUtf8);
    context.convertLrcToSmi(temporaryLrc);
    const QString temporarySmi = smiPathFor(temporaryLrc);
    // No SMI file: the converter has told the user why.
    if (QFileInfo::exists(temporarySmi))
        replaceWith(temporarySmi, smiPathFor(lrcPath));
}

} // namespace

DecimalDivision DivideDecimalString(const QString& digits, qint32 divisor)
{
    if (divisor < 1)
        throw Failure(
            kInvalidArgument,
            QStringLiteral("Cannot divide by %1: the divisor must be positive.").arg(divisor));
    DecimalDivision result;
    if (digits.isEmpty())
        return result;
    result.quotient.reserve(digits.size());
    qint64 carry = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            throw Failure(kInvalidArgument,
                          QStringLiteral("\"%1\" is not a number of decimal digits.").arg(digits));
        const qint64 value = carry * 10 + (digit.unicode() - u'0');
        result.quotient += QChar(u'0' + int(value / divisor));
        carry = value % divisor;
    }
    result.remainder = QString::number(carry);
    return result;
}

QString lrcTimeTag(qint64 position, qint32 bytesPerSecond)
{
    const DecimalDivision seconds = DivideDecimalString(QString::number(position), bytesPerSecond);
    const qint64 scaled = seconds.remainder.toLongLong() * 1000;
    qint64 milliseconds = scaled / bytesPerSecond;
    const qint64 rest = scaled % bytesPerSecond;
    if (2 * rest > bytesPerSecond || (2 * rest == bytesPerSecond && milliseconds % 2 == 1))
        ++milliseconds;
    QString wholeSeconds = withoutLeadingZeros(seconds.quotient);
    // 999.5 ms and more is the next second, not a four-digit field.
    if (milliseconds == 1000) {
        milliseconds = 0;
        wholeSeconds = incremented(wholeSeconds);
    }
    const DecimalDivision minutes = DivideDecimalString(wholeSeconds, 60);
    return QStringLiteral("[%1:%2.%3]")
        .arg(withoutLeadingZeros(minutes.quotient).rightJustified(2, u'0'))
        .arg(minutes.remainder.rightJustified(2, u'0'))
        .arg(QString::number(milliseconds).rightJustified(3, u'0'));
}

QString lrcPathFor(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    const QString suffix = info.suffix();
    QString path = suffix.isEmpty()
                       ? wavPath + QStringLiteral(".lrc")
                       : wavPath.left(wavPath.size() - suffix.size()) + QStringLiteral("lrc");
    // A sound file named "x.lrc" keeps its sound.
    if (path == wavPath)
        path += QStringLiteral(".lrc");
    return path;
}

QString smiPathFor(const QString& lrcPath)
{
    return lrcPath.left(lrcPath.size() - 4) + QStringLiteral(".smi");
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

bool WriteLrcOneVoice(ExportContext& context, const ExportJob& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        const qint32 bytesPerSecond = session.bytesPerSecond();
        session.useMainVoiceForOneVoice();
        const QStringList sentences = cutLrcSentences(job.text);
        session.showProgressStart();
        QString lrc;
        qint64 previous = 0;
        for (qsizetype j = 0; j < sentences.size(); ++j) {
            session.nextPiece();
            session.speak(context.mainVoice, sentences[j]);
            const qint64 position = session.position();
            lrc += lrcTimeTag(previous, bytesPerSecond) + sentences[j] + kCrLf;
            previous = position;
            session.showProgress(j + 1, sentences.size());
        }
        session.speakPlain(context.mainVoice, QString());
        lrc += lrcTimeTag(session.position(), bytesPerSecond);
        session.finish();
        saveSubtitles(context, job.settings, collapseBlankLines(lrc), wavPath);
    });
}

bool WriteLrcTwoVoices(ExportContext& context, const ExportJob& job, const QString& wavPath)
{
    RenderSession session(context, job);
    return session.run([&] {
        session.open(wavPath);
        const qint32 bytesPerSecond = session.bytesPerSecond();
        AssignedVoices& voices = session.useTwoVoices();
        QString lrc;
        qint64 previous = 0;
        const int turn =
            session.speakLines([&](int part, const QString& piece, const QString& trimmed) {
                session.speakPart(part, piece);
                const qint64 position = session.position();
                lrc += lrcTimeTag(previous, bytesPerSecond);
                lrc += trimmed;
                lrc += kCrLf;
                previous = position;
            });
        session.speakPlain(*(turn == 1 ? voices.part1 : voices.part2), QString());
        lrc += lrcTimeTag(session.position(), bytesPerSecond) + kCrLf;
        session.finish();
        saveSubtitles(context, job.settings, collapseBlankLines(lrc), wavPath);
    });
}

} // namespace korvo
