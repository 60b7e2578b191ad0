/*
 * Checks EpubBook on archives built from the three-chapter test book with one change each. Helpers
 * edit, remove or add zip entries, or patch the written zip's headers, before each case is written
 * to its own file. refusalOf turns the Failure that textOf throws into a value, so each case's
 * message number and description can be compared. Careless but readable books must give the same
 * text. Missing, damaged, protected, oversized or path-escaping content must be refused with its
 * own message, and the fuzzer's seed files are judged the same way.
 */
#include "documents/epubbook.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "support/qtprinters.h"
#include "support/testepub.h"
#include "support/testfiles.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace korvo;
using test::ZipEntry;

namespace {

// Builds an encryption.xml that declares one file, uri, as encrypted with algorithm.
QByteArray encryptionXml(const char* algorithm, const char* uri)
{
    return QStringLiteral("<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                          "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">\n"
                          "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"%1\"/>\n"
                          "<enc:CipherData><enc:CipherReference URI=\"%2\"/></enc:CipherData>\n"
                          "</enc:EncryptedData></encryption>\n")
        .arg(QLatin1String(algorithm), QLatin1String(uri))
        .toUtf8();
}

ZipEntry& entryNamed(QList<ZipEntry>& entries, const char* name)
{
    for (ZipEntry& entry : entries)
        if (entry.name == QLatin1String(name))
            return entry;
    // An absent name throws, so a misspelled case fails instead of silently changing nothing.
    throw std::logic_error(name);
}

void removeEntry(QList<ZipEntry>& entries, const char* name)
{
    entries.removeIf([name](const ZipEntry& entry) { return entry.name == QLatin1String(name); });
}

void replaceIn(QList<ZipEntry>& entries, const char* name, const char* before, const char* after)
{
    QByteArray& bytes = entryNamed(entries, name).bytes;
    // A fatal assertion here ends only this helper; the test records the failure and goes on.
    ASSERT_TRUE(bytes.contains(before)) << name << ": " << before;
    // replace changes every occurrence of before, not just the first.
    bytes.replace(before, after);
}

// Sets the unpacked size that the local and central headers give for an entry, as a forged
// archive can.
void understateSize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    // Writes size into four bytes, least significant first, as zip headers store it.
    const auto setSize = [&zip, size](qsizetype at) {
        for (int byte = 0; byte < 4; ++byte)
            zip[at + byte] = char((size >> (8 * byte)) & 0xFF);
    };
    const auto littleEndian16 = [&zip](qsizetype at) {
        return int(quint8(zip[at])) | int(quint8(zip[at + 1])) << 8;
    };
    int patched = 0;
    // Each hit of PK is checked for a signature and a matching name, so a PK inside compressed
    // data is passed over. at is advanced by one so the search moves past each hit.
    for (qsizetype at = 0; (at = zip.indexOf("PK", at)) >= 0; ++at) {
        // In a local file header, the name length is at 26, the name at 30 and the unpacked size
        // at 22.
        if (zip.mid(at, 4) == QByteArray("PK\x03\x04", 4) &&
            zip.mid(at + 30, littleEndian16(at + 26)) == name) {
            setSize(at + 22);
            ++patched;
        } else if (zip.mid(at, 4) == QByteArray("PK\x01\x02", 4) &&
                   zip.mid(at + 46, littleEndian16(at + 28)) == name) {
            // In a central directory header, the name length is at 28, the name at 46 and the
            // unpacked size at 24.
            setSize(at + 24);
            ++patched;
        }
    }
    // One local and one central header must both have been patched.
    ASSERT_EQ(patched, 2);
}

// The failure that reading the book at path ends in; number 0 when the book reads.
Failure refusalOf(const QString& path)
{
    try {
        EpubBook::textOf(path);
    } catch (const Failure& failure) {
        return failure;
    }
    // Reached only when textOf throws nothing.
    return Failure(0, QString());
}

class EpubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages are checked in language 1, and TearDown sets it back to 0 for the tests that
        // follow.
        languageIndex = 1;
    }
    void TearDown() override
    {
        languageIndex = 0;
    }

    QString write(const QList<ZipEntry>& entries)
    {
        // Each book gets its own name, book1.epub, book2.epub and so on, so a case never
        // overwrites an earlier file.
        const QString path = dir.filePath(QStringLiteral("book%1.epub").arg(++m_books));
        // EXPECT is used rather than ASSERT, because a function that returns a value cannot use a
        // fatal assertion.
        EXPECT_TRUE(test::writeZip(path, entries));
        return path;
    }

    QTemporaryDir dir;

private:
    int m_books = 0;
};

} // namespace

TEST_F(EpubTest, ReadsTheSpineInReadingOrder)
{
    EpubBook book(write(test::threeChapterBook()));
    // The spine order 2, 1, 3 wins over the file names, and the text follows it.
    EXPECT_EQ(book.spine(), QStringList({QStringLiteral("OEBPS/chapter2.xhtml"),
                                         QStringLiteral("OEBPS/chapter1.xhtml"),
                                         QStringLiteral("OEBPS/chapter3.xhtml")}));
    EXPECT_EQ(book.text(), test::threeChapterBookText());
}

namespace {

struct BookChange
{
    const char* what;
    // Edits the three-chapter book's entries in place.
    std::function<void(QList<ZipEntry>&)> change;
};

} // namespace

TEST_F(EpubTest, CarelessButHarmlessBooksStillRead)
{
    const BookChange cases[] = {
        {"obfuscated fonts are no DRM",
         [](auto& e) {
             e.append({QStringLiteral("META-INF/encryption.xml"),
                       encryptionXml("http://www.idpf.org/2008/embedding", "OEBPS/fonts/a.otf")});
         }},
        {"a wrong media type on an .xhtml file",
         [](auto& e) {
             // A chapter is read for its .xhtml name even when its media type is wrong.
             replaceIn(e, "OEBPS/content.opf",
                       "href=\"chapter3.xhtml\" media-type=\"application/xhtml+xml\"",
                       "href=\"chapter3.xhtml\" media-type=\"text/xml\"");
         }},
        {"a name spelled in another case",
         [](auto& e) {
             // Chapter1.XHTML must still find chapter1.xhtml.
             replaceIn(e, "OEBPS/content.opf", "href=\"chapter1.xhtml", "href=\"Chapter1.XHTML");
         }},
        {"percent escapes in a name",
         [](auto& e) {
             // %32 decodes to the digit 2, so the href still names chapter2.xhtml.
             replaceIn(e, "OEBPS/content.opf", "href=\"chapter2.xhtml", "href=\"chapter%32.xhtml");
         }},
        {"a spine reference to no item",
         [](auto& e) {
             // An idref with no manifest item is skipped.
             replaceIn(e, "OEBPS/content.opf", "<spine>", "<spine><itemref idref=\"none\"/>");
         }},
        {"another rootfile before the package",
         [](auto& e) {
             // A rootfile that is not the package and is listed first is passed over for the
             // package.
             replaceIn(e, "META-INF/container.xml", "<rootfiles>",
                       "<rootfiles><rootfile full-path=\"x.pdf\" media-type=\"application/pdf\"/>");
         }},
    };
    for (const BookChange& c : cases) {
        QList<ZipEntry> entries = test::threeChapterBook();
        c.change(entries);
        const QString path = write(entries);
        // An empty description means refusalOf caught no Failure.
        EXPECT_EQ(refusalOf(path).description(), QString()) << c.what;
        EXPECT_EQ(EpubBook(path).text(), test::threeChapterBookText()) << c.what;
    }
}

TEST_F(EpubTest, ReadingKeepsTheEventLoopTurningAndStopsWhenTheProgramCloses)
{
    EpubBook book(write(test::threeChapterBook()));
    LongOperation busy;
    // The timer can fire only if text() lets the event loop turn. The stop it asks for then makes
    // text() throw OperationStopped.
    QTimer::singleShot(0, [] { LongOperation::requestStop(); });
    EXPECT_THROW(book.text(), OperationStopped);
}

namespace {

struct BrokenBook
{
    const char* what;
    std::function<void(QList<ZipEntry>&)> change;
    // The expected message number; detail, when not empty, follows the message text after one
    // space.
    qint32 message;
    // What the message names after its text.
    const char* detail = "";
};

} // namespace

TEST_F(EpubTest, BrokenProtectedOrHostileBooksGiveTheirMessage)
{
    // 16 MiB of spaces, which compress to little but unpack past the size limit.
    const QString spaces(16 * 1024 * 1024, QLatin1Char(' '));
    const QByteArray bomb =
        test::xhtml(QStringLiteral("Bomb"), QStringLiteral("<p>%1</p>").arg(spaces));
    const BrokenBook cases[] = {
        {"no container", [](auto& e) { removeEntry(e, "META-INF/container.xml"); },
         EpubBook::kNoContainer},
        {"a container without a package",
         [](auto& e) { replaceIn(e, "META-INF/container.xml", "<rootfile ", "<notroot "); },
         EpubBook::kNoContainer},
        {"no package", [](auto& e) { removeEntry(e, "OEBPS/content.opf"); }, EpubBook::kNoPackage,
         "OEBPS/content.opf"},
        {"a package that is not XML",
         [](auto& e) { entryNamed(e, "OEBPS/content.opf").bytes.chop(40); }, EpubBook::kNoPackage,
         "OEBPS/content.opf"},
        {"an empty spine", [](auto& e) { e = test::epubEntries({}); }, EpubBook::kNoChapters},
        {"a spine of images only",
         [](auto& e) {
             e = test::epubEntries({});
             // The only spine item is an SVG image, so there is no chapter to read.
             replaceIn(e, "OEBPS/content.opf", "<spine>", "<spine><itemref idref=\"cover\"/>");
             replaceIn(
                 e, "OEBPS/content.opf", "<manifest>",
                 "<manifest><item id=\"cover\" href=\"c.svg\" media-type=\"image/svg+xml\"/>");
         },
         EpubBook::kNoChapters},
        {"a missing chapter", [](auto& e) { removeEntry(e, "OEBPS/chapter3.xhtml"); },
         EpubBook::kDamagedFile, "OEBPS/chapter3.xhtml"},
        {"a chapter that is not well-formed",
         [](auto& e) { entryNamed(e, "OEBPS/chapter1.xhtml").bytes = "<html><p>open</html>"; },
         EpubBook::kDamagedFile, "OEBPS/chapter1.xhtml:1"},
        {"encrypted chapters (DRM)",
         [](auto& e) {
             e.append({QStringLiteral("META-INF/encryption.xml"),
                       encryptionXml("http://www.w3.org/2001/04/xmlenc#aes128-cbc",
                                     "OEBPS/chapter2.xhtml")});
         },
         EpubBook::kProtected},
        {"a chapter encrypted in the zip",
         [](auto& e) { entryNamed(e, "OEBPS/chapter1.xhtml").encrypted = true; },
         EpubBook::kProtected},
        {"a zip bomb", [&bomb](auto& e) { entryNamed(e, "OEBPS/chapter3.xhtml").bytes = bomb; },
         EpubBook::kTooLarge},
        {"a package climbing out",
         [](auto& e) {
             // The package path must stay inside the archive; the detail is the path as the
             // container gives it.
             replaceIn(e, "META-INF/container.xml", "full-path=\"OEBPS/", "full-path=\"../OEBPS/");
         },
         EpubBook::kOutsidePath, "../OEBPS/content.opf"},
        {"a spine document climbing out",
         [](auto& e) {
             replaceIn(e, "OEBPS/content.opf", "href=\"chapter1", "href=\"../../chapter1");
         },
         EpubBook::kOutsidePath, "../../chapter1.xhtml"},
        {"a climb hidden in percent escapes",
         [](auto& e) {
             // Percent escapes in either case decode to dots, so from OEBPS the path a/../../..
             // goes above the archive root. The detail is the undecoded href.
             replaceIn(e, "OEBPS/content.opf", "href=\"chapter2",
                       "href=\"a/%2E%2E/%2e%2e/../chapter2");
         },
         EpubBook::kOutsidePath, "a/%2E%2E/%2e%2e/../chapter2.xhtml"},
        {"an absolute manifest path",
         [](auto& e) {
             // This item is not in the spine, so manifest paths are checked even when they are
             // never read.
             replaceIn(e, "OEBPS/content.opf", "<manifest>",
                       "<manifest><item id=\"x\" href=\"/etc/passwd\" media-type=\"text/plain\"/>");
         },
         EpubBook::kOutsidePath, "/etc/passwd"},
        {"a remote spine document",
         [](auto& e) {
             // A URL is refused like a path outside the book.
             replaceIn(e, "OEBPS/content.opf", "href=\"chapter3.xhtml",
                       "href=\"https://example.com/chapter3.xhtml");
         },
         EpubBook::kOutsidePath, "https://example.com/chapter3.xhtml"},
    };
    for (const BrokenBook& c : cases) {
        QList<ZipEntry> entries = test::threeChapterBook();
        c.change(entries);
        const Failure failure = refusalOf(write(entries));
        EXPECT_EQ(failure.number(), c.message) << c.what;
        QString expected = LoadMessage(1, c.message);
        // An empty detail leaves the message text alone.
        if (*c.detail)
            expected += QLatin1Char(' ') + QLatin1String(c.detail);
        EXPECT_EQ(failure.description(), expected) << c.what;
    }
}

TEST_F(EpubTest, ABombIsRefusedWhileInflatingWhateverItsHeadersSay)
{
    QList<ZipEntry> entries = test::threeChapterBook();
    entryNamed(entries, "OEBPS/chapter3.xhtml").bytes =
        test::xhtml(QStringLiteral("Bomb"),
                    QStringLiteral("<p>%1</p>").arg(QString(16 * 1024 * 1024, QLatin1Char(' '))));
    const QString path = write(entries);
    QByteArray zip = test::readAll(path);
    // The headers now claim 1000 bytes, yet the limit still trips, so it is counted on the
    // inflated data.
    understateSize(zip, "OEBPS/chapter3.xhtml", 1000);
    test::writeAll(path, zip);
    EXPECT_EQ(refusalOf(path).number(), EpubBook::kTooLarge);
}

TEST_F(EpubTest, AFileThatIsNoBookOrMissingIsRefused)
{
    // Bytes that are not a zip and an empty file both give kNotZip. A file that does not exist
    // gives kUnreadable, with its path after the message.
    const std::pair<QByteArray, qint32> cases[] = {
        {"not a zip at all", EpubBook::kNotZip},
        {QByteArray(), EpubBook::kNotZip},
    };
    for (const auto& [bytes, message] : cases) {
        const QString path = dir.filePath(QStringLiteral("plain.epub"));
        test::writeAll(path, bytes);
        EXPECT_EQ(refusalOf(path).number(), message) << bytes.constData();
    }
    const QString missing = dir.filePath(QStringLiteral("missing.epub"));
    const Failure failure = refusalOf(missing);
    EXPECT_EQ(failure.number(), EpubBook::kUnreadable);
    EXPECT_EQ(failure.description(),
              LoadMessage(1, EpubBook::kUnreadable) + QLatin1Char(' ') + missing);
}

// The fuzzer's seeds in the repository: a book that reads, and hostile ones that are refused
// for the reason each stands for.
TEST_F(EpubTest, TheFuzzSeedsReadOrAreRefusedAsTheyShould)
{
    // KORVO_EPUB_SEEDS names the seed folder.
    const QDir seeds(QStringLiteral(KORVO_EPUB_SEEDS));
    const QMap<QString, qint32> refusals = {
        {"bomb.epub", EpubBook::kTooLarge},
        {"chapter.xhtml", EpubBook::kNotZip},
        {"damaged-chapter.epub", EpubBook::kDamagedFile},
        {"drm.epub", EpubBook::kProtected},
        {"no-container.epub", EpubBook::kNoContainer},
        {"outside-path.epub", EpubBook::kOutsidePath},
        {"two-chapters.epub", 0},
    };
    // QMap keys come sorted, as does the listing by name, so a seed added without an expected
    // result fails here.
    EXPECT_EQ(seeds.entryList(QDir::Files, QDir::Name), refusals.keys());
    // A value of 0 means the seed must read without a Failure.
    for (auto seed = refusals.cbegin(); seed != refusals.cend(); ++seed)
        EXPECT_EQ(refusalOf(seeds.filePath(seed.key())).number(), seed.value())
            << seed.key().toStdString();

    EpubBook book(seeds.filePath(QStringLiteral("two-chapters.epub")));
    EXPECT_EQ(book.spine().size(), 2);
    const QString text = book.text();
    // The readable seed's text must keep its punctuation and its non-Latin text.
    EXPECT_TRUE(text.contains(QStringLiteral("Camels cross the desert\u2014slowly.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\u65E9\u4E0A\u597D"))) << text.toStdString();
}
