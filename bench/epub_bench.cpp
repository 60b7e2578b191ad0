// Opening a 2 MB EPUB with the open command until the text area has painted its text, against
// `unzip -p` unpacking the same book (unpacking alone). Prints both medians and their ratio.

#include "benchdialogs.h"
#include "benchprose.h"
#include "benchstats.h"
#include "benchtextwindow.h"
#include "core/dialogs.h"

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    const korvo::bench::WrittenBook book = korvo::bench::writeEpubBook(path, kBookBytes);
    // A negative size is taken as a failure to write the book.
    if (book.size < 0) {
        std::fprintf(stderr, "cannot write the book\n");
        return 1;
    }
    // The open command receives the book's path from these dialogs, so nothing waits for a user.
    korvo::bench::PrintedDialogs chosen;
    chosen.openTarget = path;
    korvo::setDialogs(&chosen);

    std::vector<double> ours, peer;
    qsizetype characters = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A new window each round, so every open starts from an empty text area.
        korvo::bench::TextAreaWindow window;
        ours.push_back(window.timedOpen());
        // Only the last round's length is kept; every round opens the same file.
        characters = window.area.textLength();

        QElapsedTimer timer;
        timer.start();
        QProcess unzip;
        // Unpacking alone: nobody reads what it unpacks.
        unzip.setStandardOutputFile(QProcess::nullDevice());
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
        unzip.waitForFinished(-1);
        peer.push_back(timer.nsecsElapsed() / 1e6);
        // A crash or a nonzero exit ends the benchmark.
        if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
            std::fprintf(stderr, "unzip failed (install unzip)\n");
            return 1;
        }
    }
    // Cleared before any of the returns below.
    korvo::setDialogs(nullptr);
    // A length of zero catches an open that showed no text.
    if (chosen.failed || characters == 0) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    const double ourMedian = median(ours);
    const double peerMedian = median(peer);
    // For example, 300 ms against 120 ms prints a ratio of 2.50, within the target of 3.
    std::printf(
        "open a %.1f MB EPUB (%lld bytes unpacked, %lld characters) until painted: %.0f ms; "
        "unzip -p: %.0f ms; ratio %.2f (target <= 3)\n",
        book.size / 1048576.0, static_cast<long long>(book.unpacked),
        static_cast<long long>(characters), ourMedian, peerMedian, ourMedian / peerMedian);
    return 0;
}
