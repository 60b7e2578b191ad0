/*
 * Builds EPUB test books in memory and writes zip archives with libzip. epubEntries lays out the
 * container, the package document and the chapter files, and xhtml wraps body markup in a
 * document. threeChapterBook combines both with a reading order unlike the manifest's, and
 * threeChapterBookText gives the plain text expected from that book. writeZip stores any entry
 * list in the given order.
 */
#include "support/testepub.h"

#include <QFile>

#include <zip.h>

namespace korvo::test {

bool writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    int error = ZIP_ER_OK;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The libzip error code left in error is not passed on; the caller only sees false.
    if (!archive)
        return false;
    bool written = true;
    for (const ZipEntry& entry : entries) {
        // libzip reads the buffer when the archive is closed; the entries outlive that.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.constData(),
                                                 zip_uint64_t(entry.bytes.size()), 0);
        // A null source skips the add and counts as a failure; on a failed zip_file_add the source
        // stays with the caller, hence the free below.
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.toUtf8().constData(),
                                                        source, ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            zip_source_free(source);
            written = false;
            break;
        }
        // Only an entry named exactly mimetype is stored uncompressed; each other entry is
        // deflated at level 9, and entries flagged encrypted also get AES-256.
        const bool stored = entry.name == QLatin1String("mimetype");
        written = zip_set_file_compression(archive, zip_uint64_t(index),
                                           stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) == 0 &&
                  (!entry.encrypted || zip_file_set_encryption(archive, zip_uint64_t(index),
                                                               ZIP_EM_AES_256, "secret") == 0);
        if (!written)
            break;
    }
    // zip_discard drops the pending changes without writing them; only zip_close writes the
    // archive, and its result is the return value.
    if (!written) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

QByteArray xhtml(const QString& title, const QString& body)
{
    // Title and body are inserted as given, unescaped, so the body may carry markup.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                          "xmlns:epub=\"http://www.idpf.org/2007/ops\">\n"
                          "<head><title>%1</title></head>\n<body>\n%2\n</body>\n</html>\n")
        .arg(title, body)
        .toUtf8();
}

QList<ZipEntry> epubEntries(const QList<QByteArray>& chapters, const QList<int>& spineOrder)
{
    QString manifest;
    // Ids and file names count from 1: chapter index 0 is item c1 in chapter1.xhtml.
    for (int index = 0; index < chapters.size(); ++index)
        manifest += QStringLiteral("    <item id=\"c%1\" href=\"chapter%1.xhtml\" "
                                   "media-type=\"application/xhtml+xml\"/>\n")
                        .arg(index + 1);
    QString spine;
    // A non-empty spineOrder picks the chapter for each position, so it needs at least as many
    // entries as there are chapters; {1, 0, 2} yields c2, c1, c3.
    for (int index = 0; index < chapters.size(); ++index)
        spine += QStringLiteral("    <itemref idref=\"c%1\"/>\n")
                     .arg((spineOrder.isEmpty() ? index : spineOrder.at(index)) + 1);

    QList<ZipEntry> entries = {
        {QStringLiteral("mimetype"), "application/epub+zip"},
        {QStringLiteral("META-INF/container.xml"),
         "<?xml version=\"1.0\"?>\n"
         "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
         "  <rootfiles>\n"
         "    <rootfile full-path=\"OEBPS/content.opf\" "
         "media-type=\"application/oebps-package+xml\"/>\n"
         "  </rootfiles>\n"
         "</container>\n"},
        {QStringLiteral("OEBPS/content.opf"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                        "unique-identifier=\"id\">\n"
                        "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                        "    <dc:identifier id=\"id\">urn:uuid:korvo-test</dc:identifier>\n"
                        "    <dc:title>Test book</dc:title><dc:language>en</dc:language>\n"
                        "  </metadata>\n"
                        "  <manifest>\n%1  </manifest>\n"
                        "  <spine>\n%2  </spine>\n"
                        "</package>\n")
             .arg(manifest, spine)
             .toUtf8()},
    };
    // Chapter files follow in manifest order, whatever the spine order.
    for (int index = 0; index < chapters.size(); ++index)
        entries.append(
            {QStringLiteral("OEBPS/chapter%1.xhtml").arg(index + 1), chapters.at(index)});
    return entries;
}

QList<ZipEntry> threeChapterBook()
{
    const QList<QByteArray> chapters = {
        xhtml(QStringLiteral("Opening"),
              QStringLiteral("<h1>Opening</h1>\n<p>It was a&nbsp;dark night &amp; the "
                             "<em>wind</em>\n   blew &mdash; hard.</p>\n"
                             "<script>document.write('<p>never</p>')</script>\n"
                             "<style>p { color: red }</style>")),
        xhtml(QStringLiteral("Part One"),
              QStringLiteral("<section epub:type=\"part\"><h1>Part One</h1>\n"
                             "<section epub:type=\"chapter\"><h2>Chapter <em>1</em></h2>\n"
                             "<p>First line<br/>second line</p>\n"
                             "<ul><li>apple</li><li>pear</li></ul>\n"
                             "<table><tr><th>word</th><td>词</td></tr></table>\n"
                             "</section></section>")),
        xhtml(QStringLiteral("End"), QStringLiteral("<p>The end.</p>")),
    };
    return epubEntries(chapters, {1, 0, 2});
}

QString threeChapterBookText()
{
    // Chapters come in spine order, separated by blank lines, and script and style content is
    // absent. Entities are decoded, with &nbsp; kept as U+00A0. The line break and the list items
    // give separate lines, table cells are joined by a tab, and the wrapped paragraph is joined
    // with one space.
    return QStringLiteral("Part One\nChapter 1\nFirst line\nsecond line\napple\npear\nword\t词\n"
                          "\n"
                          "Opening\nIt was a\u00A0dark night & the wind blew — hard.\n"
                          "\n"
                          "The end.");
}

} // namespace korvo::test
