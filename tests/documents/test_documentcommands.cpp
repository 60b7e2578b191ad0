/*
 * Checks DocumentCommands against a recording view and recording dialogs. The document kind comes
 * from the extension, and file dialog filters are made case-insensitive. Open reads plain text,
 * PDF and EPUB into the view and resets its link, marker and reading, while Save writes the view's
 * text as UTF-8. Failures arrive as messages. Dialog answers are queued in dialogs.fileNames and
 * taken one per file dialog, and an empty queue acts as a cancelled dialog.
 */
#include "core/messages.h"
#include "documents/documentcommands.h"
#include "documents/epubbook.h"
#include "platform/officesession.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testepub.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Records what the commands do to the text area: its text, whether the note link was cleared and
// the marker hidden, and how many times reading was cancelled. It offers no window.
class View : public DocumentView
{
public:
    QWidget* window() override
    {
        return nullptr;
    }
    QString text() const override
    {
        return content;
    }
    void setText(const QString& value) override
    {
        content = value;
    }
    void clearNoteLink() override
    {
        linkCleared = true;
    }
    void hideNoteMarker() override
    {
        markerHidden = true;
    }
    void cancelReading() override
    {
        ++cancels;
    }

    QString content;
    bool linkCleared = false;
    bool markerHidden = false;
    int cancels = 0;
};

// A one-page PDF whose text layer says "Hello PDF"; pdftotext rebuilds the cross-reference.
const QByteArray kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 44>>stream\nBT /F1 18 Tf 20 40 Td (Hello PDF) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

// commands is declared last, so view, folders and office exist before it takes them by reference.
// SetUp picks language 1 for the message checks.
class DocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        languageIndex = 1;
    }

    QTemporaryDir dir;
    test::RecordingDialogs dialogs;
    View view;
    RememberedFolders folders;
    OfficeSession office;
    DocumentCommands commands{view, folders, office};
};

} // namespace

TEST(DocumentKinds, ComeFromTheExtensionOnly)
{
    using Kind = DocumentCommands::Kind;
    // Only the last suffix counts, in any case, so report.pdf.bak is plain text. A .pdf in a
    // folder name is ignored, and an unknown or missing extension is plain text.
    const std::pair<const char*, Kind> cases[] = {
        {"/d/Report.PDF", Kind::Pdf},           {"/d/a.docx", Kind::WordProcessor},
        {"/d/a.DOC", Kind::WordProcessor},      {"/d/b.odt", Kind::WordProcessor},
        {"/d/c.rtf", Kind::WordProcessor},      {"/d/x.pdf.d/notes.txt", Kind::PlainText},
        {"/d/a.doc.txt", Kind::PlainText},      {"/d/noextension", Kind::PlainText},
        {"/d/report.pdf.bak", Kind::PlainText}, {"/d/song.lrc", Kind::PlainText},
        {"/d/Book.EPUB", Kind::Epub},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(DocumentCommands::kindOf(QString::fromLatin1(path)), kind) << path;
}

TEST(FileDialogFilters, BecomeCaseInsensitiveQtFilters)
{
    // Each label|patterns pair becomes the label followed by its patterns, with every letter
    // turned into an upper-and-lower class. A ';' between patterns becomes a space, and pairs are
    // joined with ';;'.
    EXPECT_EQ(Module1::qtFilter(QStringLiteral("(*.txt)|*.txt")),
              QStringLiteral("(*.txt) (*.[tT][xX][tT])"));
    EXPECT_EQ(Module1::qtFilter(QStringLiteral("(*.TXT,*.PDF)|*.TXT;*.PDF|(*.PDF)|*.PDF")),
              QStringLiteral("(*.TXT,*.PDF) (*.[tT][xX][tT] *.[pP][dD][fF]);;"
                             "(*.PDF) (*.[pP][dD][fF])"));
    EXPECT_EQ(Module1::folderOf(QStringLiteral("/home/u/notes.txt")), QStringLiteral("/home/u"));
}

TEST_F(DocumentsTest, OpenReadsTextAndPdfWithoutTouchingNeighbours)
{
    const QString text = dir.filePath(QStringLiteral("notes.TXT"));
    test::writeAll(text, "\xEF\xBB\xBFline one\r\n\xE4\xBD\xA0\xE5\xA5\xBD");
    const QString folder = dir.filePath(QStringLiteral("x.pdf.d"));
    QDir().mkpath(folder);
    const QString pdf = folder + QStringLiteral("/Report.pdf");
    test::writeAll(pdf, kPdf);
    const QString neighbour = folder + QStringLiteral("/Report.txt");
    test::writeAll(neighbour, "keep me");

    // The first name has spaces around it, which are trimmed before opening; the second name is
    // taken by the next Open.
    dialogs.fileNames = {QStringLiteral("  ") + text + QStringLiteral(" "), pdf};
    commands.Open();
    // The UTF-8 byte order mark is dropped and the CR LF is kept.
    EXPECT_EQ(view.content, QStringLiteral("line one\r\n你好"));
    EXPECT_EQ(folders.open, dir.path());
    EXPECT_TRUE(view.linkCleared);
    EXPECT_TRUE(view.markerHidden);
    EXPECT_EQ(view.cancels, 1);
    // Open's file dialog records message 8 as its first field.
    EXPECT_EQ(dialogs.fileDialogs[0][0], LoadMessage(1, 8));

    commands.Open();
    EXPECT_TRUE(view.content.contains(QStringLiteral("Hello PDF"))) << view.content.toStdString();
    EXPECT_EQ(test::readAll(neighbour), QByteArray("keep me"));
    // Converting the PDF leaves no new file beside it: the folder still holds only the PDF and its
    // neighbour.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(DocumentsTest, FailedConversionShowsItsReasonAndCancelChangesNothing)
{
    const QString notPdf = dir.filePath(QStringLiteral("broken.pdf"));
    test::writeAll(notPdf, "this is not a pdf");
    view.content = QStringLiteral("before");
    // No file name is queued, so the dialog counts as cancelled.
    commands.Open(); // cancelled: nothing changes
    EXPECT_EQ(view.content, QStringLiteral("before"));
    EXPECT_FALSE(view.linkCleared);
    EXPECT_EQ(view.cancels, 0);

    dialogs.fileNames = {notPdf};
    commands.Open();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(dialogs.shown[0].text.isEmpty());
    // The view is reset before the conversion fails, so the old text is gone and reading was
    // cancelled once.
    EXPECT_EQ(view.content, QString());
    EXPECT_EQ(view.cancels, 1);
}

TEST_F(DocumentsTest, SaveWritesUtf8AndReportsFailures)
{
    commands.Save(); // empty text area: message 9, no dialog
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, LoadMessage(1, 9));
    EXPECT_TRUE(dialogs.fileDialogs.isEmpty());

    view.content = QStringLiteral("Hello\r\n世界");
    commands.Save(); // cancelled: silent
    EXPECT_EQ(dialogs.shown.size(), 1);
    // The dialog's second field suggests a file named Untitled.
    EXPECT_TRUE(dialogs.fileDialogs[0][1].endsWith(QStringLiteral("/Untitled")));

    const QString target = dir.filePath(QStringLiteral("saved.txt"));
    // Two answers: the file for this Save and, for the next Save, the folder itself.
    dialogs.fileNames = {target, dir.path()};
    commands.Save();
    // The bytes match the UTF-8 encoding exactly, so no byte order mark is written and CR LF is
    // kept.
    EXPECT_EQ(test::readAll(target), QStringLiteral("Hello\r\n世界").toUtf8());
    EXPECT_EQ(dialogs.shown.last().text, LoadMessage(1, 11));
    EXPECT_EQ(folders.save, dir.path());

    commands.Save(); // the chosen path is a folder: the failure, not the success message
    // Writing to a folder fails with a critical message.
    EXPECT_EQ(dialogs.shown.last().icon, Dialogs::Icon::Critical);
    EXPECT_NE(dialogs.shown.last().text, LoadMessage(1, 11));

    dialogs.fileNames = {target};
    view.content.clear();
    commands.Open(); // the saved file reads back the same
    EXPECT_EQ(view.content, QStringLiteral("Hello\r\n世界"));
}

TEST_F(DocumentsTest, OpenPutsAnEpubBooksTextInReadingOrderIntoTheTextArea)
{
    const QString book = dir.filePath(QStringLiteral("book.epub"));
    ASSERT_TRUE(test::writeZip(book, test::threeChapterBook()));
    dialogs.fileNames = {book};
    commands.Open();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(view.content, test::threeChapterBookText());
    EXPECT_TRUE(view.linkCleared);
    EXPECT_EQ(view.cancels, 1);
    // The dialog's third field holds the filters, which include EPUB in any case.
    EXPECT_TRUE(dialogs.fileDialogs[0][2].contains(QStringLiteral("*.[eE][pP][uU][bB]")))
        << dialogs.fileDialogs[0][2].toStdString();
}

TEST_F(DocumentsTest, ABrokenEpubGivesItsMessageInTheInterfaceLanguage)
{
    QList<test::ZipEntry> entries = test::threeChapterBook();
    entries.removeIf([](const test::ZipEntry& entry) {
        return entry.name == QLatin1String("META-INF/container.xml");
    });
    const QString book = dir.filePath(QStringLiteral("book.epub"));
    ASSERT_TRUE(test::writeZip(book, entries));
    view.content = QStringLiteral("before");
    // Each round adds one message, so after language n there are n + 1.
    for (qint16 language : {0, 1}) {
        languageIndex = language;
        dialogs.fileNames = {book};
        commands.Open();
        ASSERT_EQ(dialogs.shown.size(), language + 1);
        EXPECT_EQ(dialogs.shown.last().text, LoadMessage(language, EpubBook::kNoContainer));
        EXPECT_EQ(dialogs.shown.last().icon, Dialogs::Icon::Information);
        // The view was reset before the book failed, so "before" is gone.
        EXPECT_EQ(view.content, QString());
    }
    // The two languages' texts must differ, or the per-language check would prove nothing.
    EXPECT_NE(LoadMessage(0, EpubBook::kNoContainer), LoadMessage(1, EpubBook::kNoContainer));
}
