#include "benchexporthost.h"
#include "exportbench.h"
#include "speechbench.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "export/workers/renderworker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

// The convert command on a 100,000-character English text at 22 kHz 16-bit mono, spoken by a
// render worker per core: into a WAV file against `espeak-ng -w`, and into an MP3 file (-V0)
// against `espeak-ng -w` followed by `lame -V0`, each with its limit on this machine's cores
// beside it and the processor time of each stage. First a 1 MB text into a WAV file, with the
// peak memory of this process and of the largest render worker.
using namespace korvo;

namespace {

// Processor time of this process and of its finished children, in ms.
struct Cpu
{
    double self = 0;
    double children = 0;
};

Cpu cpuNow()
{
    return {bench::processorMs(RUSAGE_SELF), bench::processorMs(RUSAGE_CHILDREN)};
}

// Wall time in ms; the processor time spent goes to cpu.
double timed(const std::function<void()>& work, Cpu& cpu)
{
    const Cpu before = cpuNow();
    const qint64 start = bench::nowNanoseconds();
    work();
    const double wall = (bench::nowNanoseconds() - start) / 1e6;
    const Cpu after = cpuNow();
    cpu = {after.self - before.self, after.children - before.children};
    return wall;
}

} // namespace

int main(int argc, char* argv[])
{
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    QTemporaryDir folder;
    bench::PrintedDialogs answers;
    setDialogs(&answers);

    try {
        {
            // Before any peer runs: the largest child so far is then a render worker.
            bench::WindowExport book(bench::englishText(1000000));
            const QString bookWav = folder.filePath(QStringLiteral("book.wav"));
            Cpu cpu;
            const double wall = timed([&] { book.convert(bookWav); }, cpu);
            std::printf("1 MB text, WAV: %.0f ms, %.0f s of sound; processor time: render "
                        "workers %.0f ms, this process %.0f ms; peak memory: this process %ld "
                        "kB, largest render worker %ld kB\n",
                        wall, (QFileInfo(bookWav).size() - 44) / 44100.0, cpu.children, cpu.self,
                        bench::peakKilobytes(), bench::peakChildKilobytes());
            QFile::remove(bookWav);
        }
        const QString text = bench::englishText(100000);
        const QString textPath = bench::writeText(folder, text);
        bench::WindowExport command(text);
        const auto convert = [&](const QString& name) {
            command.convert(folder.filePath(name));
        };
        const QString peerWav = folder.filePath(QStringLiteral("peer.wav"));
        const QString peerMp3 = folder.filePath(QStringLiteral("peer.mp3"));

        std::vector<double> ourWav, peerWavMs, ourMp3, peerMp3Ms;
        // Processor time as well: other programs on the machine disturb it less.
        std::vector<double> ourWavCpu, ourWavSelf, ourWavChildren, peerWavCpu, ourMp3Cpu,
            ourMp3Self, ourMp3Children, peerLameCpu;
        for (int round = 0; round < rounds; ++round) {
            Cpu cpu;
            peerWavMs.push_back(timed([&] { bench::espeakToWav(textPath, peerWav); }, cpu));
            peerWavCpu.push_back(cpu.children);
            // This process and its render workers, which have ended by then.
            ourWav.push_back(timed([&] { convert(QStringLiteral("ours.wav")); }, cpu));
            ourWavSelf.push_back(cpu.self);
            ourWavChildren.push_back(cpu.children);
            ourWavCpu.push_back(cpu.self + cpu.children);
            const double lame = timed(
                [&] {
                    bench::runTimed(
                        QStringLiteral("lame"),
                        {QStringLiteral("--quiet"), QStringLiteral("-V0"), peerWav, peerMp3});
                },
                cpu);
            peerMp3Ms.push_back(peerWavMs.back() + lame);
            peerLameCpu.push_back(cpu.children);
            ourMp3.push_back(timed([&] { convert(QStringLiteral("ours.mp3")); }, cpu));
            ourMp3Self.push_back(cpu.self);
            ourMp3Children.push_back(cpu.children);
            ourMp3Cpu.push_back(cpu.self + cpu.children);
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
        std::printf("ratio WAV export / espeak-ng -w: %.3f median (target <= 0.55 on 2 cores); "
                    "limit %.3f (processor time %.0f ms over %d cores)\n",
                    bench::median(ourWav) / bench::median(peerWavMs),
                    bench::median(ourWavCpu) / cores / bench::median(peerWavMs),
                    bench::median(ourWavCpu), cores);
        std::printf("ratio WAV export / espeak-ng -w, processor time: %.3f median (target <= 1.05)\n",
                    bench::median(ourWavCpu) / bench::median(peerWavCpu));
        std::printf("WAV processor time, median ms: render workers %.0f, this process %.0f; "
                    "espeak-ng -w %.0f\n",
                    bench::median(ourWavChildren), bench::median(ourWavSelf),
                    bench::median(peerWavCpu));
        std::printf("ratio MP3 export / espeak-ng -w + lame -V0: %.3f median (target: within 0.03 of "
                    "the limit, on 2 cores); limit %.3f (target <= 0.53; processor time %.0f ms "
                    "over %d cores)\n",
                    bench::median(ourMp3) / bench::median(peerMp3Ms),
                    bench::median(ourMp3Cpu) / cores / bench::median(peerMp3Ms),
                    bench::median(ourMp3Cpu), cores);
        // The render workers do the same work as in the WAV export; the rest of the children
        // are the encoders.
        std::printf("MP3 processor time, median ms: speech to samples %.0f (render workers, as "
                    "in the WAV export), encoder %.0f (lame), this process %.0f; peers "
                    "espeak-ng %.0f, lame -V0 %.0f\n",
                    bench::median(ourWavChildren),
                    bench::median(ourMp3Children) - bench::median(ourWavChildren),
                    bench::median(ourMp3Self), bench::median(peerWavCpu),
                    bench::median(peerLameCpu));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    setDialogs(nullptr);
    return 0;
}
