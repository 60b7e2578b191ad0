#include "speechbench.h"

#include "core/failure.h"
#include "speech/speechfilestream.h"
#include "speech/speechvoice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// WAV export of a 100,000-character English text through SpeechVoice into a 22 kHz 16-bit
// mono stream, against `espeak-ng -w` on the same text with the same voice. Prints both
// times (median of the rounds), the ratio and the peak memory of this process.
using namespace korvo;

namespace {

double exportWithVoice(SpeechVoice& voice, const QString& text, const QString& path)
{
    const qint64 start = bench::nowNanoseconds();
    SpeechFileStream stream;
    stream.Format().setType(22);
    stream.Open(path, 3);
    voice.setAudioOutputStream(&stream);
    voice.Speak(QStringLiteral("<pitch middle='0'/>") + text,
                SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFIsXML);
    voice.WaitUntilDone(-1);
    voice.setAudioOutputStream(nullptr);
    stream.Close();
    return (bench::nowNanoseconds() - start) / 1e6;
}

double exportWithEspeak(const QString& textPath, const QString& path)
{
    const qint64 start = bench::nowNanoseconds();
    QProcess process;
    process.start(QStringLiteral("espeak-ng"),
                  {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), path,
                   QStringLiteral("-f"), textPath});
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "espeak-ng failed: %s\n", process.readAllStandardError().constData());
    return (bench::nowNanoseconds() - start) / 1e6;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.simplified().split(' ').value(1).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    const QString text = bench::englishText(100000);
    const QString textPath = folder.filePath(QStringLiteral("text.txt"));
    QFile textFile(textPath);
    textFile.open(QIODevice::WriteOnly);
    textFile.write(text.toUtf8());
    textFile.close();

    try {
        SpeechVoice voice;
        for (const SpeechVoiceToken& token : voice.GetVoices(QStringLiteral("Name=EN_US_English")))
            voice.setVoice(token);
        std::vector<double> ours;
        std::vector<double> peer;
        const QString ourPath = folder.filePath(QStringLiteral("ours.wav"));
        const QString peerPath = folder.filePath(QStringLiteral("peer.wav"));
        for (int round = 0; round < rounds; ++round) {
            peer.push_back(exportWithEspeak(textPath, peerPath));
            ours.push_back(exportWithVoice(voice, text, ourPath));
            std::printf("round %d: SpeechVoice %.0f ms, espeak-ng -w %.0f ms\n", round + 1,
                        ours.back(), peer.back());
        }
        const double ourSeconds = (QFileInfo(ourPath).size() - 44) / 44100.0;
        const double peerSeconds = (QFileInfo(peerPath).size() - 44) / 44100.0;
        std::printf("text: %lld characters; audio: ours %.0f s, espeak-ng %.0f s\n",
                    qlonglong(text.size()), ourSeconds, peerSeconds);
        std::printf("WAV export (median of %d): SpeechVoice %.0f ms, espeak-ng -w %.0f ms\n",
                    rounds, bench::median(ours), bench::median(peer));
        std::printf("ratio SpeechVoice / espeak-ng: %.3f (target <= 1.1)\n",
                    bench::median(ours) / bench::median(peer));
        std::printf("peak memory of this process: %ld kB\n", peakKilobytes());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    return 0;
}
