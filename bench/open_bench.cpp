/*
 * Writes a 20 MiB file of one repeated mixed-script CRLF line, gives its path to the dialogs as
 * the file to open, then times both sides over three rounds: the window's timed open, and a shown
 * 900×600 QPlainTextEdit that reads, sets and repaints the file.
 */
#include "benchdialogs.h"
#include "benchtextwindow.h"
#include "core/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

// Opening a 20 MB UTF-8 file with the open command until the text area has painted it,
// against plain Qt reading the same file into a QPlainTextEdit.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    {
        const QByteArray line =
            QStringLiteral("第一章 The quick brown fox jumps over the lazy dog. "
                           "学习外语的时候，多听多读是最好的方法。\r\n")
                .toUtf8();
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Only whole lines are written, so the file ends at the first line boundary at or past 20
        // MiB.
        while (file.size() < 20 * 1024 * 1024)
            file.write(line);
    }
    korvo::bench::PrintedDialogs chosen;
    chosen.openTarget = path;
    // Installed before any window opens; reset at the end, before the stack object goes away.
    korvo::setDialogs(&chosen);

    double ours = 0, peer = 0;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        korvo::bench::TextAreaWindow window;
        ours += window.timedOpen();

        QPlainTextEdit plain;
        plain.resize(900, 600);
        plain.show();
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        plain.setPlainText(QString::fromUtf8(file.readAll()));
        // repaint() paints at once, so the peer's time includes painting.
        plain.repaint();
        peer += timer.nsecsElapsed() / 1e6;
    }
    // Means of the rounds, not medians.
    ours /= rounds;
    peer /= rounds;
    std::printf(
        "open a 20 MB UTF-8 file until painted: %.0f ms (target <= 1000 ms); plain Qt: %.0f "
        "ms; ratio %.2f\n",
        ours, peer, ours / peer);
    korvo::setDialogs(nullptr);
    return 0;
}
