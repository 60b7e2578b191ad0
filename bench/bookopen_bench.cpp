// Opening 10 MB books with the open command until the text area has painted the text: a UTF-8
// text file in paragraphs, the same text as one line, and an EPUB book of 10 MB; each against
// `cat` of the same file into a pipe that is read to its end (the floor: the file's bytes alone).
// Prints the medians, the ratio to the floor, and the target of at most 1 s.
// Usage: bookopen_bench [rounds]

#include "benchdialogs.h"
#include "benchprose.h"
#include "benchstats.h"
#include "benchtextwindow.h"
#include "core/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using korvo::bench::median;

namespace {

constexpr qint64 kBookBytes = 10 * 1000 * 1000;

double catIntoPipe(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess cat;
    cat.start(QStringLiteral("cat"), {path});
    qint64 bytes = 0;
    while (cat.waitForReadyRead(30000))
        bytes += cat.readAllStandardOutput().size();
    cat.waitForFinished(30000);
    bytes += cat.readAllStandardOutput().size();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    return bytes > 0 ? elapsed : -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString paragraphs = dir.filePath(QStringLiteral("paragraphs.txt"));
    const QString oneLine = dir.filePath(QStringLiteral("oneline.txt"));
    const QString epub = dir.filePath(QStringLiteral("book.epub"));
    {
        QString text = korvo::bench::Prose().text(QString(), kBookBytes);
        if (!writeFile(paragraphs, text.toUtf8()) ||
            !writeFile(oneLine, text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8())) {
            std::fprintf(stderr, "cannot write the text files\n");
            return 1;
        }
    }
    if (korvo::bench::writeEpubBook(epub, kBookBytes).size < 0) {
        std::fprintf(stderr, "cannot write the book\n");
        return 1;
    }

    korvo::bench::PrintedDialogs chosen;
    korvo::setDialogs(&chosen);
    const struct
    {
        const char* name;
        QString path;
    } books[] = {{"UTF-8 text in paragraphs", paragraphs},
                 {"UTF-8 text in one line", oneLine},
                 {"EPUB", epub}};
    for (const auto& book : books) {
        std::vector<double> ours, floor;
        qsizetype characters = 0;
        chosen.openTarget = book.path;
        for (int round = 0; round < rounds; ++round) {
            korvo::bench::TextAreaWindow window;
            ours.push_back(window.timedOpen());
            characters = window.area.textLength();
            floor.push_back(catIntoPipe(book.path));
        }
        if (chosen.failed || characters == 0) {
            std::fprintf(stderr, "%s did not open\n", book.name);
            return 1;
        }
        std::sort(ours.begin(), ours.end());
        std::printf("open a %.1f MB %s (%lld characters) until painted: %.0f ms (%.0f-%.0f; "
                    "target <= 1000 ms); cat into a pipe: %.0f ms; ratio %.1f\n",
                    QFile(book.path).size() / 1e6, book.name, static_cast<long long>(characters),
                    median(ours), ours.front(), ours.back(), median(floor),
                    median(ours) / median(floor));
    }
    korvo::setDialogs(nullptr);
    return 0;
}
