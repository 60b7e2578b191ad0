/*
 * Tests the conversion of LRC lines into a SAMI subtitle file. SmiHead builds the style header
 * from an SmiStyle, and SmiCharsetForFace picks a charset from the font face. SmiCaptionLine turns
 * one timed LRC line into a sync line, and LrcToSmiText joins the head, these lines and the
 * closing tags while reporting progress. RestrictToCharset replaces characters a charset cannot
 * hold with "?". ConvertLrcToSmi reads an .lrc file and writes the .smi beside it in the face's
 * charset, or shows one message and writes nothing.
 */
#include "export/subtitles/smiconverter.h"

#include "core/failure.h"
#include "documents/textencoding.h"
#include "export/subtitles/smistyle.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The exact head for a default SmiStyle: black background, white text, 9.75pt, normal weight and
// style. The two spaces after text-decoration appear when neither underline nor strike-out is set.
const char kInitialHead[] =
    "<SAMI>\r\n<head>\r\n<style type=\"text/css\"><!--\r\n"
    "p {background-color: rgb(0,0,0); color: rgb(255,255,255); text-align: center; "
    "font-size: 9.75pt; font-family: MS Sans Serif; font-weight: none; text-decoration:  ; "
    "font-style: normal;}\r\n"
    ".korvo {name: arial; lang: en; sami_type: CC;}\r\n--></style>\r\n</head>\r\n<body>\r\n\r\n";

class SmiFileTest : public ::testing::Test
{
protected:
    QString path(const char* name) const
    {
        return m_folder.filePath(QString::fromLatin1(name));
    }

    // Each test gets a new empty folder, which is removed when the fixture ends.
    QTemporaryDir m_folder;
    test::RecordingDialogs m_dialogs;
};

} // namespace

TEST(SmiConverterTest, InitialStyleGivesTheDocumentedHead)
{
    EXPECT_EQ(SmiHead(SmiStyle{}), text(kInitialHead));
}

// Each case checks only a fragment of the head. Colours are 0x00BBGGRR, so 0xFF0000 prints as
// rgb(0,0,255) and 0x00336699 as rgb(153,102,51). A back colour carrying kSystemColourFlag prints
// as rgb(0,0,0). A whole size prints as 12pt and a fractional one as 10.5pt. Underline alone
// leaves a trailing space, and strike-out alone a leading one.
TEST(SmiConverterTest, StyleLineFollowsFontAndColours)
{
    struct Case
    {
        const char* name;
        SmiStyle style;
        const char* expected;
    };
    SmiStyle decorated;
    decorated.bold = decorated.underline = decorated.strikeOut = decorated.italic = true;
    SmiStyle underlined;
    underlined.underline = true;
    SmiStyle struck;
    struck.strikeOut = true;
    SmiStyle blueBack;
    blueBack.backColor = 0xFF0000; // 0x00BBGGRR
    SmiStyle systemBack;
    systemBack.backColor = kSystemColourFlag | 15;
    SmiStyle rgbText;
    rgbText.textColor = 0x00336699; // red 0x99, green 0x66, blue 0x33
    SmiStyle sized;
    sized.pointSize = 12;
    sized.faceName = text("Noto Sans CJK SC");
    SmiStyle half;
    half.pointSize = 10.5;

    const Case cases[] = {
        {"all effects", decorated,
         "font-weight: bold; text-decoration: underline line-through; font-style: italic;}"},
        {"underline only", underlined, "text-decoration: underline ; font-style"},
        {"strike-out only", struck, "text-decoration:  line-through; font-style"},
        {"blue back", blueBack, "p {background-color: rgb(0,0,255); color: "},
        {"system back colour", systemBack, "p {background-color: rgb(0,0,0); color: "},
        {"rgb text colour", rgbText, "color: rgb(153,102,51); text-align"},
        {"whole size, face as it is", sized,
         "font-size: 12pt; font-family: Noto Sans CJK SC; font-weight"},
        {"fractional size", half, "font-size: 10.5pt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SmiHead(c.style).contains(text(c.expected))) << SmiHead(c.style).toStdString();
    }
}

// An upper-case GULIM still gives the Korean charset with Gothic in the name. Any face not
// matched, the empty one included, gives GB2312.
TEST(SmiConverterTest, CharsetFollowsTheFaceName)
{
    const struct
    {
        const char* face;
        const char* charset;
    } cases[] = {
        {"MS Mincho", "Shift_JIS"},
        {"MS Gothic", "Shift_JIS"},
        {"Gulim", "ks_c_5601-1987"},
        {"GungsuhChe", "ks_c_5601-1987"},
        {"GULIM Gothic", "ks_c_5601-1987"},
        {"SimSun", "GB2312"},
        {"Arial", "GB2312"},
        {"", "GB2312"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(SmiCharsetForFace(text(c.face)), text(c.charset));
    }
}

// The start is minutes times 60000 plus the seconds in milliseconds: [01:23.456] gives 83456 and
// [100:00.000] gives 6000000. Spaces around the line or inside the brackets are ignored, and the
// text stops at the next "]". An empty line, a line without brackets or a one-digit minute gives
// an empty string.
TEST(SmiConverterTest, CaptionLinesFromLrcLines)
{
    const struct
    {
        const char* lrc;
        const char* caption;
    } cases[] = {
        {"[00:05.250]hello", "<sync start=5250><p class=korvo>hello\r\n"},
        {"[100:00.000]", "<sync start=6000000><p class=korvo>\r\n"},
        {"[01:23.456]中文 text", "<sync start=83456><p class=korvo>中文 text\r\n"},
        {"   [00:00.000]padded   ", "<sync start=0><p class=korvo>padded\r\n"},
        {"[ 00:01.000 ]spaced tag", "<sync start=1000><p class=korvo>spaced tag\r\n"},
        {"[00:02.000]a]b", "<sync start=2000><p class=korvo>a\r\n"},
        {"", ""},
        {"no time here", ""},
        {"[0:05.250]one-digit minute", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lrc);
        EXPECT_EQ(SmiCaptionLine(text(c.lrc)), text(c.caption));
    }
}

// Unlike the lines that give an empty string, these throw Failure: letters before the minutes, a
// two-digit fraction, a time without brackets and a missing closing bracket.
TEST(SmiConverterTest, BadTimesAreRefused)
{
    for (const char* line : {"[ab00:05.250]x", "[00:05.25]two-digit fraction",
                             "00:05.250 no brackets", "[00:05.250"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(SmiCaptionLine(text(line)), Failure);
    }
}

TEST(SmiConverterTest, WholeTextAndProgress)
{
    const QString lrc = text("[00:00.000]good morning\r\n[00:01.500]how are you\r\n"
                             "[00:03.000]我很好\r\n[00:05.000]");
    QList<QPair<int, int>> steps;
    // The callback gets each line index and the last index, so four LRC lines report (0,3) through
    // (3,3) in order. The trailing "[00:05.000]" with no text still produces a sync line.
    const QString smi = LrcToSmiText(lrc, SmiStyle{}, [&](int line, int last) {
        steps.append({line, last});
    });
    EXPECT_EQ(smi, text(kInitialHead) + text("<sync start=0><p class=korvo>good morning\r\n"
                                             "<sync start=1500><p class=korvo>how are you\r\n"
                                             "<sync start=3000><p class=korvo>我很好\r\n"
                                             "<sync start=5000><p class=korvo>\r\n"
                                             "</body></SAMI>"));
    EXPECT_EQ(steps, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// Each character the charset cannot hold becomes one "?". A character outside the BMP such as 😀
// also gives a single "?", not one per UTF-16 unit.
TEST(SmiConverterTest, RestrictToCharsetWritesQuestionMarks)
{
    const struct
    {
        const char* charset;
        const char* in;
        const char* out;
    } cases[] = {
        {"Shift_JIS", "日本ü€x", "日本??x"},
        {"GB2312", "中文€한😀", "中文€??"},
        {"ks_c_5601-1987", "한국ü中", "한국?中"},
        {"GB2312", "plain ascii", "plain ascii"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RestrictToCharset(text(c.in), text(c.charset)), text(c.out));
    }
}

// The head is written as Latin-1 and the captions in the face's charset. The file being there
// already does not stop the conversion: the expected bytes are the new content alone. A null
// progress callback is accepted.
TEST_F(SmiFileTest, WritesTheSmiFileInTheFacesCharset)
{
    const struct
    {
        const char* face;
        const char* caption;
        QByteArray bytes; // the caption as the file holds it
    } cases[] = {
        {"SimSun", "中文€한", QByteArray("\xD6\xD0\xCE\xC4\x80?")},
        {"MS Mincho", "日本ü", QByteArray("\x93\xFA\x96\x7B?")},
        {"Gulim", "한국ü", QByteArray("\xC7\xD1\xB1\xB9?")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const QString lrc = path("talk.lrc");
        SaveTextWithCharset(lrc, text("[00:00.000]") + text(c.caption) + text("\r\n[00:02.000]"),
                            QStringLiteral("UTF-8"));
        // An older .smi is written first so that the test checks it is replaced and not appended
        // to.
        test::writeAll(path("talk.smi"), "an older file that is replaced");
        SmiStyle style;
        style.faceName = text(c.face);

        EXPECT_TRUE(ConvertLrcToSmi(lrc, style, nullptr));

        const QByteArray expected = SmiHead(style).toLatin1() + "<sync start=0><p class=korvo>" +
                                    c.bytes + "\r\n<sync start=2000><p class=korvo>\r\n" +
                                    "</body></SAMI>";
        EXPECT_EQ(test::readAll(path("talk.smi")), expected);
        EXPECT_TRUE(m_dialogs.shown.isEmpty());
    }
}

// Each case makes the conversion return false, show one non-empty Information message and leave no
// .smi.
TEST_F(SmiFileTest, NothingSpokenOrUnreadableGivesAMessageAndNoSmi)
{
    const struct
    {
        const char* name;
        const char* lrcName;
        QByteArray content; // written unless null
    } cases[] = {
        {"single line", "one.lrc", QByteArray("[00:00.000]")},
        {"empty file", "empty.lrc", QByteArray("")},
        {"bad time", "bad.lrc", QByteArray("[x00:00.000]a\r\n[00:01.000]")},
        {"missing file", "missing.lrc", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.shown.clear();
        const QString lrc = path(c.lrcName);
        // The missing-file case uses a null QByteArray, so no file is written. The empty-file case
        // uses "", which is not null, so an empty file is written.
        if (!c.content.isNull())
            test::writeAll(lrc, c.content);

        EXPECT_FALSE(ConvertLrcToSmi(lrc, SmiStyle{}, nullptr));

        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown.at(0).icon, Dialogs::Icon::Information);
        EXPECT_FALSE(m_dialogs.shown.at(0).text.isEmpty());
        EXPECT_FALSE(QFile::exists(SmiPathFor(lrc)));
    }
}

// The new extension is always the lower-case ".smi", even for ".LRC".
TEST(SmiConverterTest, SmiPathReplacesTheExtension)
{
    EXPECT_EQ(SmiPathFor(QStringLiteral("/home/a/talk.lrc")), QStringLiteral("/home/a/talk.smi"));
    EXPECT_EQ(SmiPathFor(QStringLiteral("/x/b.LRC")), QStringLiteral("/x/b.smi"));
}
