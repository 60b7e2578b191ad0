/*
 * Converts LRC subtitles into a SAMI (SMI) file. A CSS head is built from the style, and each
 * timed LRC line becomes a "<sync start=ms>" caption. ConvertLrcToSmi reads the LRC file, builds
 * the SMI text, picks an East Asian character set from the font face, and replaces characters that
 * set lacks with "?" before saving. Any Failure thrown along the way is passed to runGuarded,
 * which reports it in the window.
 */
#include "export/subtitles/smiconverter.h"

#include "core/failure.h"
#include "documents/textencoding.h"
#include "export/subtitles/cstringbuilder.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace korvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString colourText(quint32 value, const char* systemText)
{
    if (isSystemColour(value))
        return QLatin1String(systemText);
    // The low byte is red, then green, then blue. For example, 0x00FF8040 gives "rgb(64,128,255".
    // The closing parenthesis is left off here because SmiHead appends it with the text that
    // follows, and it does the same for the system fallback.
    return QStringLiteral("rgb(%1,%2,%3")
        .arg(value % 256)
        .arg(value / 256 % 256)
        .arg(value / 65536 % 256);
}

QString pointSizeText(double size)
{
    // For example, 12.5 gives "12.5000", then "12.5", and 12.0 gives "12.0000", then "12.", then
    // "12".
    QString text = QString::number(size, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

qint64 timeNumber(const QString& field, const QString& line)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    if (!ok)
        throw Failure(
            FailureNumber::kTypeMismatch,
            QStringLiteral("The subtitle line \"%1\" has a time that is not a number.").arg(line));
    return value;
}

// The converter behind a character-set name, as the text layer maps it.
QByteArray converterName(const QString& charset)
{
    if (charset.compare(QLatin1String("GB2312"), Qt::CaseInsensitive) == 0)
        return "GBK";
    if (charset.compare(QLatin1String("ks_c_5601-1987"), Qt::CaseInsensitive) == 0)
        return "windows-949";
    return charset.toLatin1();
}

} // namespace

QString SmiCharsetForFace(const QString& faceName)
{
    // Matching is by substring and ignores case, so "MS Gothic" gives Shift_JIS. Any face that
    // matches neither test gets GB2312.
    const QString face = faceName.toLower();
    if (face.contains(QLatin1String("gulim")) || face.contains(QLatin1String("gungsuh")))
        return QStringLiteral("ks_c_5601-1987");
    if (face.contains(QLatin1String("gothic")) || face.contains(QLatin1String("mincho")))
        return QStringLiteral("Shift_JIS");
    return QStringLiteral("GB2312");
}

QString SmiPathFor(const QString& lrcPath)
{
    // For example, "song.lrc" becomes "song.smi". The last four characters are dropped whatever
    // they are.
    return lrcPath.left(lrcPath.size() - 4) + QStringLiteral(".smi");
}

QString SmiHead(const SmiStyle& style)
{
    CStringBuilder head;
    head.Append(QStringLiteral("<SAMI>\r\n<head>\r\n<style type=\"text/css\"><!--\r\n"));
    head.Append(QStringLiteral("p {background-color: "));
    // When isSystemColour accepts the value, the given fallback text is written in place of the
    // numbers.
    head.Append(colourText(style.backColor, "rgb(0,0,0"));
    head.Append(QStringLiteral("); color: "));
    head.Append(colourText(style.textColor, "rgb(255,255,255"));
    head.Append(QStringLiteral("); text-align: center; font-size: "));
    head.Append(pointSizeText(style.pointSize));
    head.Append(QStringLiteral("pt; font-family: "));
    head.Append(style.faceName);
    head.Append(QStringLiteral("; font-weight: "));
    head.Append(style.bold ? QStringLiteral("bold") : QStringLiteral("none"));
    head.Append(QStringLiteral("; text-decoration: "));
    // With both underline and strike-out set this gives "underline line-through", and with neither
    // it gives only the space between them.
    head.Append(style.underline ? QStringLiteral("underline") : QString());
    head.Append(QStringLiteral(" "));
    head.Append(style.strikeOut ? QStringLiteral("line-through") : QString());
    head.Append(QStringLiteral("; font-style: "));
    head.Append(style.italic ? QStringLiteral("italic") : QStringLiteral("normal"));
    head.Append(QStringLiteral(";}"));
    head.Append(QStringLiteral("\r\n.korvo {name: arial; lang: en; sami_type: CC;}\r\n"
                               "--></style>\r\n</head>\r\n<body>\r\n\r\n"));
    return head.toString();
}

QString SmiCaptionLine(const QString& lrcLine)
{
    static const QRegularExpression timed(QStringLiteral("\\d\\d:\\d\\d\\.\\d\\d"));
    // Only spaces are trimmed, as the LRC writer pads nothing else.
    qsizetype first = 0;
    qsizetype last = lrcLine.size();
    while (first < last && lrcLine.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && lrcLine.at(last - 1) == QLatin1Char(' '))
        --last;
    const QString line = lrcLine.mid(first, last - first);
    // Lines without a "dd:dd.dd" stretch, such as header tags, give no caption and are skipped by
    // LrcToSmiText.
    if (!line.contains(timed))
        return QString();

    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char(']'), open + 1);
    // The search for "]" starts after the first "[", so a "]" that comes before it is not taken as
    // the end of the tag.
    if (close < 0)
        throw Failure(
            FailureNumber::kTypeMismatch,
            QStringLiteral("The subtitle line \"%1\" has no time tag in brackets.").arg(line));
    QString time = line.mid(open + 1, close - open - 1);
    time.remove(QLatin1Char(' '));
    const qsizetype colon = time.indexOf(QLatin1Char(':'));
    if (colon < 0 || time.size() < 6)
        throw Failure(
            FailureNumber::kTypeMismatch,
            QStringLiteral("The subtitle line \"%1\" has a time that is not a number.").arg(line));
    // The time must end in "ss.mmm". For example, "[01:23.456]Hi" gives minutes "01", seconds "23"
    // (the first two of the last six characters) and milliseconds "456", so start = 60000 + 23000
    // + 456 = 83456.
    const qint64 minutes = timeNumber(time.left(colon), line);
    const qint64 seconds = timeNumber(time.right(6).left(2), line);
    const qint64 milliseconds = timeNumber(time.right(3), line);
    // Bounding the minutes keeps minutes * 60000 well inside qint64.
    if (minutes > 1000000000 || minutes < -1000000000)
        throw Failure(
            FailureNumber::kOverflow,
            QStringLiteral("The subtitle line \"%1\" has a time out of range.").arg(line));
    const qint64 start = minutes * 60000 + seconds * 1000 + milliseconds;

    // The caption runs from the tag to the next "]" (to the end of an LRC line).
    const qsizetype captionEnd = line.indexOf(QLatin1Char(']'), close + 1);
    const QString caption =
        captionEnd < 0 ? line.mid(close + 1) : line.mid(close + 1, captionEnd - close - 1);
    // The caption is put in as it stands, without escaping, and the line keeps the CR LF ending.
    return QStringLiteral("<sync start=%1><p class=korvo>%2\r\n").arg(start).arg(caption);
}

QString LrcToSmiText(const QString& lrcText, const SmiStyle& style, const SmiProgress& progress)
{
    const QStringList lines = lrcText.split(kCrLf);
    const int lastLine = int(lines.size()) - 1;
    // Fewer than two lines are refused. This also keeps lastLine at 1 or more, so a progress share
    // of line / lastLine never divides by zero.
    if (lastLine < 1)
        throw Failure(FailureNumber::kDivisionByZero,
                      QStringLiteral("The subtitle file holds no spoken lines, so no SMI "
                                     "subtitles were made."));

    const QString head = SmiHead(style);
    CStringBuilder captions;
    for (int i = 0; i <= lastLine; ++i) {
        // Progress is reported for every line, including those that give no caption.
        if (progress)
            progress(i, lastLine);
        const QString caption = SmiCaptionLine(lines.at(i));
        if (!caption.isEmpty())
            captions.Append(caption);
    }
    QString text = head + captions.toString() + QStringLiteral("</body></SAMI>");
    // Reset releases the caption pieces before the joined text is returned.
    captions.Reset();
    return text;
}

QString RestrictToCharset(const QString& text, const QString& charset)
{
    const QByteArray converter = converterName(charset);
    QStringEncoder whole(converter.constData(), QStringConverter::Flag::Stateless);
    if (!whole.isValid())
        return text; // the save reports the unknown name
    const QByteArray probe = whole.encode(text);
    // When the whole text encodes without error, it is returned as it is and nothing is checked
    // per character.
    if (!whole.hasError())
        return text;

    // Some converters write a stray byte pair for a character they lack; each character is
    // tried alone and must come back unchanged.
    QHash<char32_t, bool> held;
    // Results are cached per code point, so each distinct character is encoded and decoded at most
    // once, however often it occurs.
    const auto holds = [&](const QString& character) {
        const char32_t code = character.size() == 2
                                  ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                  : character.at(0).unicode();
        const auto known = held.constFind(code);
        if (known != held.constEnd())
            return *known;
        QStringEncoder encoder(converter.constData(), QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(character);
        QStringDecoder decoder(converter.constData(), QStringConverter::Flag::Stateless);
        // A character counts as held only if encoding reports no error and decoding gives the same
        // character back.
        const bool ok = !encoder.hasError() && QString(decoder.decode(bytes)) == character;
        held.insert(code, ok);
        return ok;
    };

    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // ASCII units are copied without a check, since they never go through holds.
        if (unit.unicode() < 0x80) {
            result += unit;
            continue;
        }
        // A surrogate pair is checked as one character. A lone surrogate is checked by itself and
        // is usually replaced.
        const bool pair =
            unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        result += holds(character) ? character : QStringLiteral("?");
    }
    return result;
}

bool ConvertLrcToSmi(const QString& lrcPath, const SmiStyle& style, QWidget* window,
                     const SmiProgress& progress)
{
    return runGuarded(window, Dialogs::Icon::Information, [&] {
        TextEncoding encoding = TextEncoding::Detect;
        const QString lrcText = ReadTextFile(lrcPath, encoding);
        // If ReadTextFile leaves the encoding at Detect, this is taken to mean the file could not
        // be read.
        if (encoding == TextEncoding::Detect)
            throw Failure(FailureNumber::kStreamCannotOpen,
                          QStringLiteral("Cannot read the subtitle file %1.").arg(lrcPath));
        const QString smiText = LrcToSmiText(lrcText, style, progress);
        const QString charset = SmiCharsetForFace(style.faceName);
        // The text is restricted before it is saved, so the save in that character set meets no
        // character the set lacks. Nothing is saved if a Failure is thrown earlier.
        SaveTextWithCharset(SmiPathFor(lrcPath), RestrictToCharset(smiText, charset), charset);
    });
}

} // namespace korvo
