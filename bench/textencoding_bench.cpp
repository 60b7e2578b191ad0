// Reading and decoding a 20 MB GB18030 text file with ReadTextFile, against
// `iconv -f GB18030 -t UTF-8` on the same file. Prints both medians and their ratio.

#include "benchstats.h"
#include "documents/textencoding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvo;

using korvo::bench::median;

namespace {

// Generation stops at or just past this many encoded bytes.
constexpr qsizetype fileSize = 20 * 1000 * 1000;
// Rounds per tool; each reported time is the median of these.
constexpr int rounds = 7;

// Prose-like Chinese: common characters, full-width punctuation, some Latin words and
// digits, CR LF line ends, and now and then a character outside the BMP (four bytes).
// Built line by line until the encoded text reaches the wanted size.
QByteArray chineseText(qsizetype bytes)
{
    // A fixed seed makes the same bytes in every run.
    QRandomGenerator random(18030);
    const QString punctuation = QString::fromUtf8("，。、；：？！“”（）");
    QStringEncoder encoder("GB18030");
    QByteArray encoded;
    encoded.reserve(bytes + 1024);
    QString line;
    // At most one line overshoots: 79 items of at most 8 bytes plus CR LF come to 634 bytes,
    // inside the 1024 reserved beyond bytes.
    while (encoded.size() < bytes) {
        line.clear();
        // bounded(60) yields 0 to 59, so a line holds 20 to 79 items before its CR LF.
        const int length = 20 + random.bounded(60);
        for (int i = 0; i < length; ++i) {
            // Of 100 picks, 0–79 give an ideograph from U+4E00 up to U+9FA4, 80–89 punctuation,
            // 90–98 the Latin run, and 99 a character outside the BMP: two UTF-16 units and four
            // GB18030 bytes.
            const int pick = random.bounded(100);
            if (pick < 80)
                line.append(QChar(char16_t(0x4E00 + random.bounded(0x9FA5 - 0x4E00))));
            else if (pick < 90)
                line.append(punctuation.at(random.bounded(punctuation.size())));
            else if (pick < 99)
                line.append(QLatin1String(" Qt 6.4 "));
            else
                line.append(QString::fromUcs4(U"\U0001F600"));
        }
        line.append(QLatin1String("\r\n"));
        // Each line is encoded as soon as it is built, so the loop's size check counts real
        // GB18030 bytes.
        encoded += encoder.encode(line);
    }
    return encoded;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);

    // Looked up on PATH; without it the benchmark stops before building the file.
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (iconv.isEmpty()) {
        std::fprintf(stderr, "iconv not found (Debian package libc-bin)\n");
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString path = folder.filePath(QStringLiteral("gb18030.txt"));
    const QByteArray content = chineseText(fileSize);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    std::vector<double> peerTimes;
    std::vector<double> ourTimes;
    qsizetype characters = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess peer;
        // iconv's output goes to the null device, so its time is the conversion and not reading
        // the result into this process.
        peer.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        peer.start(iconv, {QStringLiteral("-f"), QStringLiteral("GB18030"), QStringLiteral("-t"),
                           QStringLiteral("UTF-8"), path});
        if (!peer.waitForFinished(-1) || peer.exitStatus() != QProcess::NormalExit ||
            peer.exitCode() != 0) {
            std::fprintf(stderr, "iconv failed: %s\n", peer.readAllStandardError().constData());
            return 1;
        }
        peerTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        // Starts as Detect and is written back by ReadTextFile; the check below needs it to come
        // back as Ansi.
        TextEncoding encoding = TextEncoding::Detect;
        const QString text = ReadTextFile(path, encoding, "GB18030");
        ourTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (encoding != TextEncoding::Ansi || text.isEmpty()) {
            std::fprintf(stderr, "ReadTextFile did not read the file as ANSI text\n");
            return 1;
        }
        // Taken from the last round; every round reads the same file.
        characters = text.size();
    }

    const double peer = median(peerTimes);
    const double ours = median(ourTimes);
    std::printf("file: %.1f MB GB18030, %lld UTF-16 code units\n", content.size() / 1e6,
                static_cast<long long>(characters));
    std::printf("iconv -f GB18030 -t UTF-8: %8.1f ms (median of %d)\n", peer, rounds);
    std::printf("ReadTextFile:              %8.1f ms (median of %d)\n", ours, rounds);
    // Above 1, ReadTextFile was slower than iconv.
    std::printf("ratio ReadTextFile / iconv: %.2f (target: at most 2)\n", ours / peer);
    return 0;
}
