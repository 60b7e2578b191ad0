// Opening a 2 MB EPUB with the open command until the text area has painted its text, against
// `unzip -p` unpacking the same book (unpacking alone). Prints both medians and their ratio.

#include "benchdialogs.h"
#include "benchstats.h"
#include "benchtextwindow.h"
#include "core/dialogs.h"
#include "support/testepub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using korvo::bench::median;

namespace {

constexpr qint64 kBookBytes = 2 * 1024 * 1024;
constexpr int kRounds = 7;

// Made-up words and characters drawn by Zipf's law, so that the book packs about as well as real
// prose (2.5 : 1) and holds as much text as a real book of its size.
class Prose
{
public:
    Prose() : m_random(21)
    {
        const QStringList consonants = QStringLiteral("b c d f g h j k l m n p r s t v w y z th sh "
                                                      "ch st br tr pl gr")
                                           .split(QLatin1Char(' '));
        const QStringList vowels =
            QStringLiteral("a e i o u ea ou ai ee oo").split(QLatin1Char(' '));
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

    QString paragraph()
    {
        QString text;
        for (int sentence = 3 + m_random.bounded(5); sentence > 0; --sentence) {
            if (m_random.bounded(10) < 7) {
                QString words;
                for (int word = 6 + m_random.bounded(15); word > 0; --word)
                    words += m_words.at(zipf(m_words.size())) + QLatin1Char(' ');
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

    QByteArray chapter(int number)
    {
        QString body = QStringLiteral("<h2>Chapter %1 第%1章</h2>\n").arg(number);
        for (int count = 0; count < 100; ++count)
            body += QStringLiteral("<p>") + paragraph() + QStringLiteral("</p>\n");
        return korvo::test::xhtml(QStringLiteral("Chapter %1").arg(number), body);
    }

private:
    QString pick(const QStringList& list)
    {
        return list.at(m_random.bounded(list.size()));
    }
    // Rank r with a chance of about 1/r.
    int zipf(int count)
    {
        return std::min(count, int(std::pow(double(count), m_random.generateDouble()))) - 1;
    }

    QRandomGenerator m_random;
    QStringList m_words;
    QList<QChar> m_characters;
};

struct Book
{
    qint64 size = -1;
    qint64 unpacked = 0;
};

Book makeBook(const QString& path)
{
    Prose prose;
    QList<QByteArray> chapters;
    qint64 packed = 0;
    while (packed < kBookBytes) {
        chapters.append(prose.chapter(chapters.size() + 1));
        packed += qCompress(chapters.last(), 6).size();
    }
    const QList<korvo::test::ZipEntry> entries = korvo::test::epubEntries(chapters);
    Book book;
    if (!korvo::test::writeZip(path, entries))
        return book;
    book.size = QFileInfo(path).size();
    for (const korvo::test::ZipEntry& entry : entries)
        book.unpacked += entry.bytes.size();
    return book;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    const Book book = makeBook(path);
    if (book.size < 0) {
        std::fprintf(stderr, "cannot write the book\n");
        return 1;
    }
    korvo::bench::PrintedDialogs chosen;
    chosen.openTarget = path;
    korvo::setDialogs(&chosen);

    std::vector<double> ours, peer;
    qsizetype characters = 0;
    for (int round = 0; round < kRounds; ++round) {
        korvo::bench::TextAreaWindow window;
        ours.push_back(window.timedOpen());
        characters = window.area.textLength();

        QElapsedTimer timer;
        timer.start();
        QProcess unzip;
        // Unpacking alone: nobody reads what it unpacks.
        unzip.setStandardOutputFile(QProcess::nullDevice());
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
        unzip.waitForFinished(-1);
        peer.push_back(timer.nsecsElapsed() / 1e6);
        if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
            std::fprintf(stderr, "unzip failed (install unzip)\n");
            return 1;
        }
    }
    korvo::setDialogs(nullptr);
    if (chosen.failed || characters == 0) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    const double ourMedian = median(ours);
    const double peerMedian = median(peer);
    std::printf(
        "open a %.1f MB EPUB (%lld bytes unpacked, %lld characters) until painted: %.0f ms; "
        "unzip -p: %.0f ms; ratio %.2f (target <= 3)\n",
        book.size / 1048576.0, static_cast<long long>(book.unpacked),
        static_cast<long long>(characters), ourMedian, peerMedian, ourMedian / peerMedian);
    return 0;
}
