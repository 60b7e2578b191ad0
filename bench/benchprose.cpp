/*
 * Builds a fixed vocabulary from the seeded generator, 2000 invented words of one to three
 * consonant-vowel syllables and 3500 CJK characters, then forms paragraphs by drawing from it with
 * a Zipf-like rank. A chapter wraps a hundred paragraphs in XHTML, and text appends paragraphs
 * until a UTF-8 size is reached. writeEpubBook keeps adding chapters until their qCompress sizes
 * reach the requested total, then writes them as an EPUB zip.
 */
#include "benchprose.h"

#include "support/testepub.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace korvo::bench {

Prose::Prose(quint32 seed) : m_random(seed)
{
    const QStringList consonants = QStringLiteral("b c d f g h j k l m n p r s t v w y z th sh "
                                                  "ch st br tr pl gr")
                                       .split(QLatin1Char(' '));
    const QStringList vowels = QStringLiteral("a e i o u ea ou ai ee oo").split(QLatin1Char(' '));
    // Three of the eight endings are empty, so about three words in eight end on the vowel.
    const QStringList endings = {QString(),           QString(),           QString(),
                                 QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("d"),
                                 QStringLiteral("r"), QStringLiteral("t")};
    for (int index = 0; index < 2000; ++index) {
        QString word;
        for (int syllable = 1 + m_random.bounded(3); syllable > 0; --syllable)
            word += pick(consonants) + pick(vowels);
        m_words.append(word + pick(endings));
    }
    for (int index = 0; index < 3500; ++index)
        m_characters.append(QChar(0x4E00 + m_random.bounded(0x5200)));
}

QString Prose::paragraph()
{
    QString text;
    for (int sentence = 3 + m_random.bounded(5); sentence > 0; --sentence) {
        if (m_random.bounded(10) < 7) {
            QString words;
            for (int word = 6 + m_random.bounded(15); word > 0; --word)
                words += m_words.at(zipf(m_words.size())) + QLatin1Char(' ');
            // Each sentence has at least six words, so the first character exists.
            words[0] = words[0].toUpper();
            text += words.trimmed() + QStringLiteral(". ");
        } else {
            for (int character = 8 + m_random.bounded(23); character > 0; --character)
                text += m_characters.at(zipf(m_characters.size()));
            text += QStringLiteral("。");
        }
    }
    return text;
}

QByteArray Prose::chapter(int number)
{
    // Both %1 markers take the same number.
    QString body = QStringLiteral("<h2>Chapter %1 第%1章</h2>\n").arg(number);
    for (int count = 0; count < 100; ++count)
        body += QStringLiteral("<p>") + paragraph() + QStringLiteral("</p>\n");
    return korvo::test::xhtml(QStringLiteral("Chapter %1").arg(number), body);
}

QString Prose::text(const QString& opening, qint64 utf8Bytes)
{
    QString text = opening;
    qint64 bytes = opening.toUtf8().size();
    // The opening counts toward the size, and a whole line is added at a time, so the result can
    // exceed utf8Bytes by up to one line.
    while (bytes < utf8Bytes) {
        const QString line = QStringLiteral("\n") + paragraph().trimmed();
        bytes += line.toUtf8().size();
        text += line;
    }
    return text;
}

QString Prose::pick(const QStringList& list)
{
    return list.at(m_random.bounded(list.size()));
}

int Prose::zipf(int count)
{
    // pow(count, u) with u in [0, 1) runs from 1 to just under count, so the index stays in 0 to
    // count - 1 and low ranks are most likely; e.g. count 2000 and u 0.5 give 44.7, truncated to
    // 44, index 43.
    return std::min(count, int(std::pow(double(count), m_random.generateDouble()))) - 1;
}

WrittenBook writeEpubBook(const QString& path, qint64 packedBytes)
{
    Prose prose;
    QList<QByteArray> chapters;
    qint64 packed = 0;
    while (packed < packedBytes) {
        chapters.append(prose.chapter(chapters.size() + 1));
        packed += qCompress(chapters.last(), 6).size();
    }
    const QList<korvo::test::ZipEntry> entries = korvo::test::epubEntries(chapters);
    WrittenBook book;
    // A failed write returns the default size of -1.
    if (!korvo::test::writeZip(path, entries))
        return book;
    book.size = QFileInfo(path).size();
    for (const korvo::test::ZipEntry& entry : entries)
        book.unpacked += entry.bytes.size();
    return book;
}

} // namespace korvo::bench
