/*
 * Times WAV export of long English prose through SpeechVoice into a file stream against espeak-ng
 * writing the same text to a WAV file. Each round runs the peer first, then our export, taking
 * wall time for both and processor time from getrusage readings around each. After the rounds it
 * reports the audio lengths of the last files, bests, medians, their ratios and this process's
 * peak memory.
 */
#include "speechbench.h"

#include "core/failure.h"
#include "speech/speechfilestream.h"
#include "speech/speechvoice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

// WAV export of a 100,000-character English text through SpeechVoice into a 22 kHz 16-bit
// mono stream, against `espeak-ng -w` on the same text with the same voice. Prints both
// times (best and median of the rounds, and the processor time, which other programs on the
// machine disturb less), the ratios and the peak memory of this process.
using namespace korvo;

namespace {

// Wall time from creating the stream to closing it, so opening the file and writing out the last
// samples are counted.
double exportWithVoice(SpeechVoice& voice, const QString& text, const QString& path)
{
    const qint64 start = bench::nowNanoseconds();
    SpeechFileStream stream;
    stream.Format().setType(22);
    stream.Open(path, 3);
    voice.setAudioOutputStream(&stream);
    voice.Speak(QStringLiteral("<pitch middle='0'/>") + text,
                SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFIsXML);
    // Speak returns at once with the async flag, so the measured span ends only here.
    voice.WaitUntilDone(-1);
    // Detached before Close and before stream leaves scope, so the voice holds no address of a
    // closed or destroyed local.
    voice.setAudioOutputStream(nullptr);
    stream.Close();
    return (bench::nowNanoseconds() - start) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Zero or a non-number becomes one round, since atoi gives 0 and max raises it to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir folder;
    const QString text = bench::englishText(100000);
    const QString textPath = bench::writeText(folder, text);

    try {
        SpeechVoice voice;
        // Every matching token is set in turn, so the last one wins; with none, the voice keeps
        // the one it had.
        for (const SpeechVoiceToken& token : voice.GetVoices(QStringLiteral("Name=EN_US_English")))
            voice.setVoice(token);
        std::vector<double> ours;
        std::vector<double> peer;
        std::vector<double> ourProcessor;
        std::vector<double> peerProcessor;
        const QString ourPath = folder.filePath(QStringLiteral("ours.wav"));
        const QString peerPath = folder.filePath(QStringLiteral("peer.wav"));
        for (int round = 0; round < rounds; ++round) {
            // The children's total grows here only by espeak-ng, the one child reaped between the
            // two readings.
            double before = bench::processorMs(RUSAGE_CHILDREN);
            peer.push_back(bench::espeakToWav(textPath, peerPath));
            peerProcessor.push_back(bench::processorMs(RUSAGE_CHILDREN) - before);
            // RUSAGE_SELF covers every thread of this process, so work the voice does off the main
            // thread is included.
            before = bench::processorMs(RUSAGE_SELF);
            ours.push_back(exportWithVoice(voice, text, ourPath));
            ourProcessor.push_back(bench::processorMs(RUSAGE_SELF) - before);
            std::printf("round %d: SpeechVoice %.0f ms (processor %.0f ms), espeak-ng -w %.0f ms "
                        "(processor %.0f ms)\n",
                        round + 1, ours.back(), ourProcessor.back(), peer.back(),
                        peerProcessor.back());
        }
        // Bytes after the 44-byte header over 44,100 per second: a 4,410,044-byte file gives 100
        // s.
        const double ourSeconds = (QFileInfo(ourPath).size() - 44) / 44100.0;
        const double peerSeconds = (QFileInfo(peerPath).size() - 44) / 44100.0;
        std::printf("text: %lld characters; audio: ours %.0f s, espeak-ng %.0f s\n",
                    qlonglong(text.size()), ourSeconds, peerSeconds);
        const auto best = [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        };
        std::printf("WAV export, best of %d: SpeechVoice %.0f ms, espeak-ng -w %.0f ms; "
                    "median: %.0f ms, %.0f ms\n",
                    rounds, best(ours), best(peer), bench::median(ours), bench::median(peer));
        std::printf("processor time, median: SpeechVoice %.0f ms, espeak-ng -w %.0f ms\n",
                    bench::median(ourProcessor), bench::median(peerProcessor));
        std::printf("ratio SpeechVoice / espeak-ng: %.3f best, %.3f median, %.3f processor "
                    "(target <= 1.1)\n",
                    best(ours) / best(peer), bench::median(ours) / bench::median(peer),
                    bench::median(ourProcessor) / bench::median(peerProcessor));
        std::printf("peak memory of this process: %ld kB\n", bench::peakKilobytes());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    return 0;
}
