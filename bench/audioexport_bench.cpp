#include "benchexporthost.h"
#include "exportbench.h"
#include "speechbench.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "export/workers/renderworker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

// The convert command on a 100,000-character English text at 22 kHz 16-bit mono, spoken by a
// render worker per core: into a WAV file against `espeak-ng -w`, and into an MP3 file (-V0)
// against `espeak-ng -w` followed by `lame -V0`, each with its limit on this machine's cores
// beside it. Prints the times, the ratios and the peak memory of this process.
using namespace korvo;

namespace {

double timed(const std::function<void()>& work)
{
    const qint64 start = bench::nowNanoseconds();
    work();
    return (bench::nowNanoseconds() - start) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    QTemporaryDir folder;
    const QString text = bench::englishText(100000);
    const QString textPath = bench::writeText(folder, text);
    bench::PrintedDialogs answers;
    setDialogs(&answers);

    try {
        bench::WindowExport command(text);
        const auto convert = [&](const QString& name) {
            command.convert(folder.filePath(name));
        };
        const QString peerWav = folder.filePath(QStringLiteral("peer.wav"));
        const QString peerMp3 = folder.filePath(QStringLiteral("peer.mp3"));
        const auto espeak = [&] {
            return bench::espeakToWav(textPath, peerWav);
        };

        std::vector<double> ourWav, peerWavMs, ourMp3, peerMp3Ms, ourWavCpu, peerWavCpu, ourMp3Cpu;
        for (int round = 0; round < rounds; ++round) {
            // Processor time as well: other programs on the machine disturb it less.
            double before = bench::processorMs(RUSAGE_CHILDREN);
            peerWavMs.push_back(espeak());
            peerWavCpu.push_back(bench::processorMs(RUSAGE_CHILDREN) - before);
            // This process and its render workers, which have ended by then.
            before = bench::processorMs(RUSAGE_SELF) + bench::processorMs(RUSAGE_CHILDREN);
            ourWav.push_back(timed([&] { convert(QStringLiteral("ours.wav")); }));
            ourWavCpu.push_back(bench::processorMs(RUSAGE_SELF) +
                                bench::processorMs(RUSAGE_CHILDREN) - before);
            peerMp3Ms.push_back(
                espeak() +
                bench::runTimed(QStringLiteral("lame"), {QStringLiteral("--quiet"),
                                                         QStringLiteral("-V0"), peerWav, peerMp3}));
            const double cpuBefore =
                bench::processorMs(RUSAGE_SELF) + bench::processorMs(RUSAGE_CHILDREN);
            ourMp3.push_back(timed([&] { convert(QStringLiteral("ours.mp3")); }));
            ourMp3Cpu.push_back(bench::processorMs(RUSAGE_SELF) +
                                bench::processorMs(RUSAGE_CHILDREN) - cpuBefore);
            std::printf("round %d: WAV ours %.0f ms, espeak-ng -w %.0f ms; MP3 ours %.0f ms, "
                        "espeak-ng -w + lame -V0 %.0f ms\n",
                        round + 1, ourWav.back(), peerWavMs.back(), ourMp3.back(),
                        peerMp3Ms.back());
        }
        std::printf("messages: %s\n", qPrintable(answers.shown.join(QStringLiteral(" | "))));
        std::printf("audio: ours %.0f s, espeak-ng %.0f s; MP3 ours %lld kB, peer %lld kB\n",
                    (QFileInfo(folder.filePath(QStringLiteral("ours.wav"))).size() - 44) / 44100.0,
                    (QFileInfo(peerWav).size() - 44) / 44100.0,
                    QFileInfo(folder.filePath(QStringLiteral("ours.mp3"))).size() / 1024,
                    QFileInfo(peerMp3).size() / 1024);
        // The best the cores allow: all the processor time of the export spread evenly.
        const int cores = QThread::idealThreadCount();
        std::printf("ratio WAV export / espeak-ng -w: %.3f median (target <= 0.6 on 2 cores); "
                    "limit %.3f (processor time %.0f ms over %d cores)\n",
                    bench::median(ourWav) / bench::median(peerWavMs),
                    bench::median(ourWavCpu) / cores / bench::median(peerWavMs),
                    bench::median(ourWavCpu), cores);
        std::printf("ratio WAV export / espeak-ng -w, processor time: %.3f median\n",
                    bench::median(ourWavCpu) / bench::median(peerWavCpu));
        std::printf("ratio MP3 export / espeak-ng -w + lame -V0: %.3f median (target <= 0.45 on "
                    "2 cores); limit %.3f (processor time %.0f ms over %d cores)\n",
                    bench::median(ourMp3) / bench::median(peerMp3Ms),
                    bench::median(ourMp3Cpu) / cores / bench::median(peerMp3Ms),
                    bench::median(ourMp3Cpu), cores);
        std::printf("peak memory of this process: %ld kB\n", bench::peakKilobytes());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    setDialogs(nullptr);
    return 0;
}
