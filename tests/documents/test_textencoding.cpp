/*
 * Tests the text-encoding layer: byte-order-mark detection and generation, the UTF-8 check,
 * reading and writing files with a detected, forced or fallback encoding, and load and save by
 * charset name, including saving in pieces. Each fixture test writes real files into its own
 * temporary folder and compares the bytes on disk as hex, so every expectation pins exact file
 * contents. The mark tests pass DetectByteOrderMark the first four bytes packed little-endian, as
 * headOf builds them. Encodings are passed by reference, so the tests check both the text returned
 * and the encoding handed back.
 */
#include "documents/textencoding.h"

#include "core/failure.h"
#include "support/qtprinters.h"
#include "support/textencodingprinter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvo;

namespace {

// Short aliases keep each row of the case tables on one line.
constexpr auto Detect = TextEncoding::Detect;
constexpr auto Ansi = TextEncoding::Ansi;
constexpr auto Utf8WithMark = TextEncoding::Utf8WithMark;
constexpr auto Utf8 = TextEncoding::Utf8;
constexpr auto Utf16LE = TextEncoding::Utf16LE;
constexpr auto Utf16BE = TextEncoding::Utf16BE;
constexpr auto Utf32LE = TextEncoding::Utf32LE;
constexpr auto Utf32BE = TextEncoding::Utf32BE;

// Casts without a range check, so tests can pass values such as 7, -2 or 9 that match no named
// encoding.
TextEncoding code(int value)
{
    return static_cast<TextEncoding>(value);
}

// The source literals hold UTF-8 bytes, so non-ASCII samples must go through fromUtf8 to become
// the intended characters.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Code units as they stand (fromUtf16 would take a leading FFFE for a mark and swap).
QString units(std::initializer_list<char16_t> values)
{
    QString result;
    for (char16_t value : values)
        result.append(QChar(value));
    return result;
}

// A one-character string holding U+FEFF, for cases where a mark has to survive as text.
const QString byteOrderMark(QChar::ByteOrderMark);

// The first four bytes of a file as the readers pass them on.
quint32 headOf(const QByteArray& bytes)
{
    // Example: "fffe41" gives 0xFF | 0xFE << 8 | 0x41 << 16 = 0x0041FEFF. Missing bytes stay zero,
    // so a lone "fffe" packs the same as "fffe0000", which is why the first table expects UTF-32LE
    // for it.
    quint32 value = 0;
    // Caps the loop at four bytes; an empty array yields 0.
    for (int i = 0; i < qMin<qsizetype>(4, bytes.size()); ++i)
        value |= quint32(uchar(bytes[i])) << (8 * i);
    return value;
}

// Each test gets a fresh QTemporaryDir, which is removed together with the fixture, so file names
// only need to be unique within one test.
class TextFiles : public ::testing::Test
{
protected:
    QString path(const QString& name) const
    {
        return m_folder.filePath(name);
    }

    // Failures are reported with EXPECT rather than ASSERT, so the test goes on and still uses the
    // returned full path.
    QString write(const QString& name, const QByteArray& content) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(content), content.size());
        return file.fileName();
    }

    // The placeholder makes a later comparison fail visibly instead of matching an expected empty
    // file.
    static QByteArray contents(const QString& filePath)
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }

    QTemporaryDir m_folder;
};

} // namespace

// Checks that the four-byte marks are tried before their two-byte prefixes: FF FE 00 00 is
// UTF-32LE, while FF FE followed by non-zero bytes is UTF-16LE. The return value is the mark's
// length in bytes; no mark gives 0 and Ansi, and a truncated UTF-8 mark or the byte-swapped 00 00
// FF FE counts as none.
TEST(ByteOrderMark, DetectionTriesUtf32BeforeUtf16)
{
    struct Case
    {
        const char* hex;
        TextEncoding encoding;
        int length;
    };
    const Case cases[] = {
        {"fffe0000", Utf32LE, 4},    {"fffe", Utf32LE, 4}, // just FF FE pads to UTF-32
        {"0000feff", Utf32BE, 4},    {"fffe4100", Utf16LE, 2},
        {"fffe41", Utf16LE, 2},      {"feff0041", Utf16BE, 2},
        {"feff", Utf16BE, 2},        {"efbbbf41", Utf8WithMark, 3},
        {"efbbbf", Utf8WithMark, 3}, {"efbb", Ansi, 0},
        {"41424344", Ansi, 0},       {"", Ansi, 0},
        {"0000fffe", Ansi, 0},
    };
    for (const Case& c : cases) {
        // Starting at Detect shows that the call overwrites the encoding even when it finds no
        // mark and sets Ansi.
        TextEncoding encoding = Detect;
        EXPECT_EQ(DetectByteOrderMark(headOf(QByteArray::fromHex(c.hex)), encoding), c.length)
            << c.hex;
        EXPECT_EQ(encoding, c.encoding) << c.hex;
    }
}

// ByteOrderMarkFor must pack the mark the same way headOf does. The first length bytes in
// little-endian order are compared with the expected hex, and the encodings without a mark (Ansi,
// Utf8, Detect and the invalid 7) must give length 0.
TEST(ByteOrderMark, MarksWrittenAreTheMarksDetected)
{
    const std::pair<TextEncoding, const char*> marks[] = {
        {Utf8WithMark, "efbbbf"},
        {Utf16LE, "fffe"},
        {Utf16BE, "feff"},
        {Utf32LE, "fffe0000"},
        {Utf32BE, "0000feff"},
        {Ansi, ""},
        {Utf8, ""},
        {Detect, ""},
        {code(7), ""},
    };
    for (const auto& [encoding, hex] : marks) {
        // With a non-zero starting value, the compared bytes come out wrong if a non-zero length
        // is returned without the mark being set.
        quint32 mark = 12345;
        const int length = ByteOrderMarkFor(encoding, mark);
        // Converting to little-endian puts the bytes in file order on any host, so the byte copy
        // can be compared with the hex.
        const quint32 little = qToLittleEndian(mark);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&little), length),
                  QByteArray::fromHex(hex))
            << qint32(encoding);
        if (length > 0) {
            // Followed by text: a lone FF FE would read as UTF-32.
            const quint32 head = length < 4 ? mark | quint32('A') << (8 * length) : mark;
            TextEncoding detected = Detect;
            EXPECT_EQ(DetectByteOrderMark(head, detected), length);
            EXPECT_EQ(detected, encoding);
        }
    }
}

// CheckUtf8 sets Utf8 only when the bytes contain non-ASCII and every lead byte is followed by as
// many continuation bytes as its leading ones require. Only this structure is checked, not the
// values. An FF lead has eight leading ones, so it needs seven continuation bytes, and six fall
// short at the end. Empty or pure ASCII input leaves Ansi.
TEST(CheckUtf8, OnlyWellFormedNonAsciiTextIsUtf8)
{
    // The runs move the deciding bytes far from the start, and in the last case put a cut-off
    // sequence at the very end.
    const QByteArray asciiRun(1000, 'a');
    const std::pair<QByteArray, TextEncoding> cases[] = {
        {"", Ansi},
        {"plain 7-bit text\r\n", Ansi},
        {text("Grüße, 中文").toUtf8(), Utf8},
        {QByteArray::fromHex("c4e3bac3"), Ansi},     // GBK: E3 is no continuation byte
        {QByteArray::fromHex("41e4b8ade4b8"), Ansi}, // cut off by the end
        {QByteArray::fromHex("4180"), Ansi},         // continuation without a lead
        {QByteArray::fromHex("c080"), Utf8},         // overlong forms are not checked
        {QByteArray::fromHex("eda080"), Utf8},       // nor surrogates
        {QByteArray::fromHex("f8808080 80"), Utf8},  // five leading ones: four more bytes
        {QByteArray::fromHex("ff80808080808080"), Utf8},
        {QByteArray::fromHex("ff808080808080"), Ansi},
        {asciiRun + text("中").toUtf8() + asciiRun, Utf8},
        {asciiRun + QByteArray::fromHex("c4e3") + asciiRun, Ansi},
        {asciiRun + QByteArray::fromHex("e4b8"), Ansi},
    };
    for (const auto& [bytes, expected] : cases) {
        TextEncoding encoding = Detect;
        CheckUtf8(bytes, encoding);
        EXPECT_EQ(encoding, expected) << bytes.left(40).toHex().constData();
    }
}

// Each case is written to its own file, read with GB18030 as the ANSI code page, and then
// DetectFileEncoding must agree with ReadTextFile. An odd trailing byte is read as U+00E9 in
// UTF-16LE but dropped in UTF-16BE. UTF-32 marks are recognized but give no text. A second UTF-8
// mark after the first stays in the text as U+FEFF.
TEST_F(TextFiles, DetectionFindsTheEncodingAndReadsTheText)
{
    struct Case
    {
        QByteArray bytes;
        TextEncoding encoding;
        QString text;
    };
    const QString sample = text("Grüße 中文\r\n");
    const Case cases[] = {
        {QByteArray::fromHex("efbbbf") + sample.toUtf8(), Utf8WithMark, sample},
        {sample.toUtf8(), Utf8, sample},
        {"plain text", Ansi, "plain text"},
        {QByteArray::fromHex("c4e3bac3"), Ansi, text("你好")}, // read in the ANSI code page
        {QByteArray::fromHex("fffe41002d4e"), Utf16LE, text("A中")},
        {QByteArray::fromHex("fffe4100e9"), Utf16LE, text("Aé")}, // last byte alone
        {QByteArray::fromHex("feff00414e2d"), Utf16BE, text("A中")},
        {QByteArray::fromHex("feff0041e9"), Utf16BE, "A"}, // last byte dropped
        {QByteArray::fromHex("fffe"), Utf32LE, ""},
        {QByteArray::fromHex("fffe000041000000"), Utf32LE, ""},
        {QByteArray::fromHex("0000feff00000041"), Utf32BE, ""},
        {"", Ansi, ""},
        {QByteArray::fromHex("efbbbf"), Utf8WithMark, ""},
        {QByteArray::fromHex("feff"), Utf16BE, ""},
        {QByteArray::fromHex("efbbbfefbbbf41"), Utf8WithMark, byteOrderMark + "A"},
    };
    // The counter gives each case a distinct file name.
    int index = 0;
    for (const Case& c : cases) {
        const QString file = write(QStringLiteral("detect%1.txt").arg(index++), c.bytes);
        TextEncoding encoding = Detect;
        EXPECT_EQ(ReadTextFile(file, encoding, "GB18030"), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(encoding, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(DetectFileEncoding(file), c.encoding) << c.bytes.toHex().constData();
    }
}

// Because the last sequence is cut off, the check fails, and the whole file, including its
// complete sequence, is decoded one byte per character in windows-1252.
TEST_F(TextFiles, TruncatedUtf8IsReadAsAnsi)
{
    const QString file = write("cut.txt", QByteArray::fromHex("41e4b8ade4b8"));
    TextEncoding encoding = Detect;
    const QString read = ReadTextFile(file, encoding, "windows-1252");
    EXPECT_EQ(encoding, Ansi);
    EXPECT_EQ(read, text("Aä¸\xc2\xad"
                         "ä¸"));
}

// The same four bytes are read under three code pages. The encoding stays Ansi each time, and only
// the decoding changes.
TEST_F(TextFiles, TheAnsiCodePageDecidesHowUnmarkedBytesRead)
{
    const QString file = write("gbk.txt", QByteArray::fromHex("c4e3bac3"));
    const std::pair<QByteArray, QString> pages[] = {
        {"GB18030", text("你好")},
        {"windows-1252", text("ÄãºÃ")},
        {"windows-1251", text("ДгєГ")},
    };
    for (const auto& [page, expected] : pages) {
        TextEncoding encoding = Detect;
        EXPECT_EQ(ReadTextFile(file, encoding, page), expected) << page.constData();
        EXPECT_EQ(encoding, Ansi);
    }
    // Without a code page argument the system locale decides (C.UTF-8 in the tests).
    TextEncoding encoding = Detect;
    EXPECT_EQ(ReadTextFile(file, encoding), text("ÄãºÃ"));
}

// A forced encoding is never replaced by detection. A matching mark is stripped, and a mismatched
// one is decoded as text, so FF FE read as UTF-16BE becomes U+FFFE. Utf8WithMark also reads
// unmarked bytes as UTF-8, Utf32LE yields empty text, and each invalid byte under Utf8 becomes a
// replacement character.
TEST_F(TextFiles, AForcedEncodingConvertsAMarkItDoesNotMatch)
{
    struct Case
    {
        const char* hex;
        TextEncoding forced;
        QString text;
    };
    const Case cases[] = {
        {"efbbbf6162", Utf8, byteOrderMark + "ab"}, // mark kept as U+FEFF
        {"efbbbf6162", Utf8WithMark, "ab"},
        {"efbbbf6162", Ansi, text("ï»¿ab")},
        {"6162", Utf8WithMark, "ab"},
        {"fffe4100", Utf16LE, "A"},
        {"fffe4100", Utf16BE, units({0xFFFE, 0x4100})},
        {"feff0041", Utf16LE, units({0xFFFE, 0x4100})},
        {"efbbbf41", Utf16LE, units({0xBBEF, 0x41BF})},
        {"61626364", Utf32LE, ""},
        {"c4e3", Utf8, QString(QChar::ReplacementCharacter) + QChar::ReplacementCharacter},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString file =
            write(QStringLiteral("forced%1.txt").arg(index++), QByteArray::fromHex(c.hex));
        TextEncoding encoding = c.forced;
        EXPECT_EQ(ReadTextFile(file, encoding, "windows-1252"), c.text)
            << c.hex << " as " << qint32(c.forced);
        EXPECT_EQ(encoding, c.forced) << "a forced encoding is handed back unchanged";
    }
}

// Every case returns a null QString and leaves the caller's encoding as it was. DetectFileEncoding
// reports Detect for paths it cannot read, which differs from the Ansi an empty readable file
// gives.
TEST_F(TextFiles, UnreadableFilesAndInvalidEncodingsGiveNoText)
{
    const QString plain = write("plain.txt", "text");
    // A path that exists but is a folder, named like a text file.
    QDir(m_folder.path()).mkdir("folder.txt");
    struct Case
    {
        QString path;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {path("missing.txt"), Detect},
        {path("no/such/folder/file.txt"), Utf8},
        {path("folder.txt"), Detect},
        {plain, code(7)},
        {plain, code(-2)},
        {QString(), Detect},
    };
    for (const Case& c : cases) {
        TextEncoding encoding = c.encoding;
        EXPECT_EQ(ReadTextFile(c.path, encoding), QString()) << qPrintable(c.path);
        EXPECT_EQ(encoding, c.encoding) << "left unchanged: " << qPrintable(c.path);
    }
    EXPECT_EQ(DetectFileEncoding(path("missing.txt")), Detect);
    EXPECT_EQ(DetectFileEncoding(path("folder.txt")), Detect);
}

// Files over 1 GiB are refused by throwing a Failure numbered 7 whose description names the native
// path and the limit. The encoding stays Detect and the file keeps its size.
TEST_F(TextFiles, FilesAboveOneGibibyteAreRefusedWithAMessage)
{
    // Sparse: takes no room on the disk.
    QFile huge(path("huge.txt"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 2 << 30 bytes is 2 GiB, twice the limit.
    ASSERT_TRUE(huge.resize(qint64(2) << 30));
    huge.close();
    // A call that returns normally becomes a test failure; exceptions other than Failure are not
    // caught here.
    const auto expectRefusal = [&](const std::function<void()>& operation) {
        try {
            operation();
            ADD_FAILURE() << "no failure for a 2 GiB file";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 7);
            EXPECT_TRUE(failure.description().contains(QDir::toNativeSeparators(huge.fileName())));
            EXPECT_TRUE(failure.description().contains("1 GiB")) << failure.what();
        }
    };
    TextEncoding encoding = Detect;
    expectRefusal([&] { ReadTextFile(huge.fileName(), encoding); });
    EXPECT_EQ(encoding, Detect);
    expectRefusal([&] { DetectFileEncoding(huge.fileName()); });
    expectRefusal([&] { LoadTextWithCharset(huge.fileName(), "UTF-8"); });
    // Appending in the file's own encoding needs its whole text; with a given one it does not.
    TextEncoding appendAs = Detect;
    expectRefusal([&] { WriteTextFile(huge.fileName(), "x", true, appendAs, Detect); });
    // The size is unchanged, so the refused append wrote nothing.
    EXPECT_EQ(QFileInfo(huge.fileName()).size(), qint64(2) << 30);
}

// Fuzzes the reader: 64 KiB of random bytes behind each mark are read under every encoding value
// from -1 to 6 and five multibyte code pages. The fixed seed makes any failure reproducible.
TEST_F(TextFiles, RandomBytesNeverBreakTheReader)
{
    QRandomGenerator random(20240601);
    QByteArray noise(1 << 16, Qt::Uninitialized);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    const QByteArray marks[] = {"", QByteArray::fromHex("efbbbf"), QByteArray::fromHex("fffe"),
                                QByteArray::fromHex("feff")};
    const QByteArray pages[] = {"GB18030", "Big5", "windows-31j", "windows-949", "windows-1258"};
    int index = 0;
    for (const QByteArray& mark : marks) {
        const QString file = write(QStringLiteral("noise%1.bin").arg(index++), mark + noise);
        for (int forced = -1; forced <= 6; ++forced) {
            for (const QByteArray& page : pages) {
                TextEncoding encoding = code(forced);
                const QString read = ReadTextFile(file, encoding, page);
                // Whatever went in, the encoding handed back must lie in 0..6, and the text can
                // hold no more code units than the file has bytes.
                EXPECT_TRUE(qint32(encoding) >= 0 && qint32(encoding) <= 6);
                EXPECT_LE(read.size(), mark.size() + noise.size());
            }
        }
    }
}

// Each encoding writes its mark, if it has one, followed by the text, with Ansi using the given
// GB18030 code page. Reading the file back with detection must return the sample and the same
// encoding, so the writer and the reader agree on every mark.
TEST_F(TextFiles, WritingPutsTheMarkBeforeTheText)
{
    const QString sample = text("A中é");
    struct Case
    {
        TextEncoding encoding;
        const char* hex;
    };
    const Case cases[] = {
        {Ansi, "41d6d0a8a6"},          {Utf8WithMark, "efbbbf41e4b8adc3a9"}, {Utf8, "41e4b8adc3a9"},
        {Utf16LE, "fffe41002d4ee900"}, {Utf16BE, "feff00414e2d00e9"},
    };
    for (const Case& c : cases) {
        // Names the file after the encoding value, so each case has its own file.
        const QString file = path(QStringLiteral("write%1.txt").arg(qint32(c.encoding)));
        TextEncoding encoding = c.encoding;
        EXPECT_TRUE(WriteTextFile(file, sample, false, encoding, Detect, "GB18030"));
        EXPECT_EQ(contents(file).toHex(), QByteArray(c.hex)) << qint32(c.encoding);

        TextEncoding detected = Detect;
        EXPECT_EQ(ReadTextFile(file, detected, "GB18030"), sample);
        EXPECT_EQ(detected, c.encoding);
    }
}

// When appending, Detect continues in the file's encoding without a second mark, while a fallback
// other than Detect wins over what the file holds. In the fifth case, UTF-8 bytes follow a
// UTF-16LE mark. A given encoding is used even on ASCII content, an empty file gets a mark, and
// the encoding argument is set to the one used.
TEST_F(TextFiles, AppendingContinuesInTheFilesEncoding)
{
    struct Case
    {
        const char* existing;
        TextEncoding encoding;
        TextEncoding fallback;
        TextEncoding used;
        const char* after;
    };
    const Case cases[] = {
        // The file's own encoding, no second mark.
        {"fffe4100", Detect, Detect, Utf16LE, "fffe41002d4e"},
        {"feff0041", Detect, Detect, Utf16BE, "feff00414e2d"},
        {"efbbbf41", Detect, Detect, Utf8WithMark, "efbbbf41e4b8ad"},
        {"c4e3", Detect, Detect, Ansi, "c4e3d6d0"},
        // The fallback comes before the file's own encoding.
        {"fffe4100", Detect, Utf8, Utf8, "fffe4100e4b8ad"},
        // A given encoding is taken as it is.
        {"41", Utf16BE, Detect, Utf16BE, "414e2d"},
        // An empty file is written like a new one, with a mark.
        {"", Utf16LE, Detect, Utf16LE, "fffe2d4e"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString file =
            write(QStringLiteral("append%1.txt").arg(index++), QByteArray::fromHex(c.existing));
        TextEncoding encoding = c.encoding;
        EXPECT_TRUE(WriteTextFile(file, text("中"), true, encoding, c.fallback, "GB18030"))
            << c.existing;
        EXPECT_EQ(encoding, c.used) << c.existing;
        EXPECT_EQ(contents(file).toHex(), QByteArray(c.after)) << c.existing;
    }

    // Appending to a file that does not exist writes it like a new one, mark first.
    TextEncoding encoding = Utf16LE;
    EXPECT_TRUE(WriteTextFile(path("new.txt"), "A", true, encoding, Detect));
    EXPECT_EQ(contents(path("new.txt")).toHex(), QByteArray("fffe4100"));
}

// Each write must return false, keep.txt and empty.txt must keep their bytes, and no file may
// appear under the missing folder. Detect is refused when not appending even with a fallback, and
// an empty file gives nothing to detect.
TEST_F(TextFiles, WritesThatCannotSucceedReportFalseAndKeepTheOldFile)
{
    const QByteArray old = "old contents";
    const QString file = write("keep.txt", old);
    const QString empty = write("empty.txt", "");
    QDir(m_folder.path()).mkdir("folder.txt");
    struct Case
    {
        QString path;
        QString text;
        bool append;
        TextEncoding encoding;
        TextEncoding fallback;
    };
    const Case cases[] = {
        {file, "x", false, Detect, Utf8},    // detection only when appending
        {file, "x", false, code(7), Detect}, // invalid
        {file, "x", true, code(-2), Detect},
        {file, "x", false, Utf32LE, Detect}, // UTF-32 is never written
        {file, "x", true, Detect, code(9)},  // invalid fallback
        {empty, "x", true, Detect, Detect},  // nothing to detect in an empty file
        {path("no/such/folder/x.txt"), "x", false, Utf8, Detect},
        {path("no/such/folder/x.txt"), "x", true, Utf8, Detect},
        {path("folder.txt"), "x", false, Utf8, Detect},
        {path("folder.txt"), "x", true, Utf8, Detect},
    };
    for (const Case& c : cases) {
        TextEncoding encoding = c.encoding;
        EXPECT_FALSE(WriteTextFile(c.path, c.text, c.append, encoding, c.fallback))
            << qPrintable(c.path) << ' ' << qint32(c.encoding);
    }
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(contents(empty), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(path("no/such/folder/x.txt")));
}

// An empty text replaces the old contents with the mark alone. Utf8 has no mark, so it leaves an
// empty file.
TEST_F(TextFiles, AnEmptyTextWritesTheMarkAlone)
{
    const std::pair<TextEncoding, const char*> cases[] = {
        {Utf8WithMark, "efbbbf"}, {Utf8, ""}, {Utf16BE, "feff"}, {Utf32LE, "fffe0000"}};
    for (const auto& [encoding, hex] : cases) {
        const QString file = write(QStringLiteral("mark%1.txt").arg(qint32(encoding)), "old");
        TextEncoding used = encoding;
        EXPECT_TRUE(WriteTextFile(file, QString(), false, used, Detect));
        EXPECT_EQ(contents(file).toHex(), QByteArray(hex));
    }
}

// Each text is saved and loaded under a named charset, with the bytes pinned. Names match
// regardless of case. GB2312 writes the wider GBK code page and KS_C_5601-1987 writes code page
// 949, as the case comments note, and UTF-8 gets no mark. An empty text makes an empty file.
TEST_F(TextFiles, CharsetRoundTrips)
{
    struct Case
    {
        const char* charset;
        QString text;
        const char* hex;
    };
    const Case cases[] = {
        {"UTF-8", text("中文 ok"), "e4b8ade69687206f6b"}, // no mark
        {"utf-8", text("é"), "c3a9"},
        {"GB2312", text("中文"), "d6d0cec4"},
        {"GB2312", text("朱镕基€"), "d6ece946bbf980"}, // the GBK code page, as Windows has it
        {"gb2312", text("A"), "41"},
        {"Shift_JIS", text("日本語ｶﾅ"), "93fa967b8ceab6c5"},
        {"ks_c_5601-1987", text("한국어"), "c7d1b1b9beee"},
        {"KS_C_5601-1987", text("똠"), "8c63"}, // beyond KS X 1001: code page 949
        {"UTF-8", QString(), ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("charset%1.txt").arg(index++));
        SaveTextWithCharset(file, c.text, c.charset);
        EXPECT_EQ(contents(file).toHex(), QByteArray(c.hex)) << c.charset;
        EXPECT_EQ(LoadTextWithCharset(file, c.charset), c.text) << c.charset;
    }
}

// Saving truncates the longer old contents, and the UTF-8 it writes is detected as unmarked Utf8.
TEST_F(TextFiles, SavedUtf8ReadsBackAsUtf8)
{
    const QString sample = text("第一行\r\nSecond line\r\n");
    const QString file = write("saved.txt", "a much longer old text that must vanish entirely");
    SaveTextWithCharset(file, sample, "UTF-8");
    TextEncoding encoding = Detect;
    EXPECT_EQ(ReadTextFile(file, encoding), sample);
    EXPECT_EQ(encoding, Utf8);
}

// The overload that takes a length and a callback fetches the text in ranges. It must produce the
// same bytes as saving the whole string, even where a surrogate pair straddles a piece boundary.
TEST_F(TextFiles, ABookSavedPieceByPieceIsTheSameFile)
{
    // A character of two code units across the first boundary of the pieces (a million code
    // units), in UTF-8 and in a national character set.
    QString book = text("Preface ");
    // (3 << 20) + 7 = 3,145,735 code units, just past three pieces of 1 << 20, so at least four
    // callback calls are expected.
    while (book.size() < (3 << 20) + 7)
        book += text("Book 书 \U0001F600 ");
    for (const char* charset : {"UTF-8", "GB2312"}) {
        const QString whole = path(QStringLiteral("whole-%1.txt").arg(charset));
        const QString pieces = path(QStringLiteral("pieces-%1.txt").arg(charset));
        SaveTextWithCharset(whole, book, charset);
        int calls = 0;
        SaveTextWithCharset(
            pieces, book.size(),
            [&](qsizetype from, qsizetype count) {
                ++calls;
                return book.mid(from, count);
            },
            charset);
        EXPECT_GE(calls, 4) << charset;
        EXPECT_EQ(contents(pieces), contents(whole)) << charset;
    }
    // Confirms the book's layout really puts a high surrogate as the last unit of the first piece;
    // without it, the comparison above would not test a split pair.
    ASSERT_TRUE(book.at((1 << 20) - 1).isHighSurrogate());
    EXPECT_EQ(LoadTextWithCharset(path("pieces-UTF-8.txt"), "UTF-8"), book);
}

// Leaves the folder readable and searchable but not writable, so no new file can be created there
// while the existing file stays writable. Both save functions must still succeed by writing into
// that file. Root ignores these permission bits, hence the skip.
TEST_F(TextFiles, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not hold for root";
    QDir(m_folder.path()).mkdir("locked");
    const QString inside = write("locked/in.txt", "old");
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
    const QString sample = text("新的 text");
    SaveTextWithCharset(inside, sample, "UTF-8");
    TextEncoding encoding = Utf8;
    EXPECT_TRUE(WriteTextFile(inside, sample + sample, false, encoding, Utf8));
    // Write permission is restored before the check so the contents can be compared and the
    // temporary folder can be removed.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(contents(inside), (sample + sample).toUtf8());
}

// With the UTF-8 charset, a leading UTF-8 mark is dropped on load.
TEST_F(TextFiles, LoadingSkipsAUtf8Mark)
{
    const QString file = write("marked.txt", QByteArray::fromHex("efbbbf") + text("中").toUtf8());
    EXPECT_EQ(LoadTextWithCharset(file, "UTF-8"), text("中"));
}

// Each failure must carry the expected number and mention its cause. An unknown or empty charset
// gives 3001 (the empty one names UTF-8), and "latin1" is refused too. A save that cannot create
// its file gives 3004 with the native path, and an unreadable load gives 3002. Afterwards, the old
// file and the folder must be untouched.
TEST_F(TextFiles, CharsetFailuresNameTheCause)
{
    const QByteArray old = "old contents";
    const QString file = write("keep.txt", old);
    QDir(m_folder.path()).mkdir("folder.txt");
    struct Case
    {
        std::function<void()> operation;
        long number;
        QString mentions;
    };
    const QString missingFolder = path("no/such/folder/x.txt");
    const Case cases[] = {
        {[&] { SaveTextWithCharset(file, "new", "Big5"); }, 3001, "Big5"},
        {[&] { SaveTextWithCharset(file, "new", ""); }, 3001, "UTF-8"},
        {[&] { LoadTextWithCharset(file, "latin1"); }, 3001, "latin1"},
        {[&] { SaveTextWithCharset(missingFolder, "new", "UTF-8"); }, 3004,
         QDir::toNativeSeparators(missingFolder)},
        {[&] { SaveTextWithCharset(path("folder.txt"), "new", "UTF-8"); }, 3004, "folder.txt"},
        {[&] { LoadTextWithCharset(missingFolder, "UTF-8"); }, 3002, "no such file"},
        {[&] { LoadTextWithCharset(path("folder.txt"), "UTF-8"); }, 3002, "folder"},
    };
    for (const Case& c : cases) {
        try {
            c.operation();
            ADD_FAILURE() << "no failure; expected " << c.number;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), c.number) << failure.what();
            EXPECT_TRUE(failure.description().contains(c.mentions)) << failure.what();
        }
    }
    EXPECT_EQ(contents(file), old);
    EXPECT_TRUE(QFileInfo(path("folder.txt")).isDir());
}
