#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvo::test {

struct ZipEntry
{
    QString name;
    QByteArray bytes;
    // Encrypted inside the zip (AES with a password), as zip tools do.
    bool encrypted = false;
};

// Writes a zip archive with the entries in order: "mimetype" stored, as EPUB wants it, the rest
// deflated. False when libzip fails.
bool writeZip(const QString& path, const QList<ZipEntry>& entries);

// An XHTML document with the given title and body markup.
QByteArray xhtml(const QString& title, const QString& body);

// The entries of an EPUB 3 book: mimetype, META-INF/container.xml, OEBPS/content.opf and the
// chapters as OEBPS/chapterN.xhtml (N from 1), listed in the manifest in that order and in the
// spine in spineOrder (indexes into chapters; empty: the manifest's order).
QList<ZipEntry> epubEntries(const QList<QByteArray>& chapters,
                            const QList<int>& spineOrder = QList<int>());

// A book of three chapters whose reading order (2, 1, 3) differs from the manifest's, with
// a nested heading, a list, a table, a script, a style and HTML entities; and its text.
QList<ZipEntry> threeChapterBook();
QString threeChapterBookText();

} // namespace korvo::test
