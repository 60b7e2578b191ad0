#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace korvo::bench {

// Made-up English words and Chinese characters drawn by Zipf's law, in sentences of both
// languages, so that a text packs about as well as real prose (2.5 : 1) and holds as much text as
// a real book of its size. The same seed gives the same prose in every run.
class Prose
{
public:
    explicit Prose(quint32 seed = 21);

    // Three to seven sentences, about seven in ten of them English.
    QString paragraph();
    // A chapter of an EPUB book: a heading and a hundred paragraphs, as XHTML.
    QByteArray chapter(int number);
    // Paragraphs, one a line, after opening, until the text takes utf8Bytes in UTF-8.
    QString text(const QString& opening, qint64 utf8Bytes);

private:
    QString pick(const QStringList& list);
    // Rank r with a chance of about 1/r.
    int zipf(int count);

    QRandomGenerator m_random;
    QStringList m_words;
    QList<QChar> m_characters;
};

struct WrittenBook
{
    qint64 size = -1; // of the file; -1 when it could not be written
    qint64 unpacked = 0;
};

// Writes a book of Prose chapters whose packed chapters take at least packedBytes.
WrittenBook writeEpubBook(const QString& path, qint64 packedBytes);

} // namespace korvo::bench
