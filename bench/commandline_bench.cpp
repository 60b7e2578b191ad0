#include "benchexporthost.h"
#include "speechbench.h"

#include "core/failure.h"
#include "export/workers/renderworker.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

// `korvo --export` of a 100,000-character English text into a 22 kHz 16-bit mono WAV, against
// `espeak-ng -w` on the same text, beside the window's export (the export driver in this
// process) in the same run: the command line should cost no more than the window's export.
using namespace korvo;

int main(int argc, char* argv[])
{
    // The window's export starts its render workers from this program.
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    const QString text = bench::englishText(100000);
    const QString textPath = bench::writeText(folder, text);
    bench::PrintedDialogs answers;
    setDialogs(&answers);

    try {
        bench::WindowExport command(text);

        std::vector<double> peer, window, commandLine;
        for (int round = 0; round < rounds; ++round) {
            peer.push_back(
                bench::espeakToWav(textPath, folder.filePath(QStringLiteral("peer.wav"))));
            const qint64 start = bench::nowNanoseconds();
            command.convert(folder.filePath(QStringLiteral("window.wav")));
            window.push_back((bench::nowNanoseconds() - start) / 1e6);
            commandLine.push_back(bench::runTimed(
                QStringLiteral(KORVO_PROGRAM),
                {QStringLiteral("--export"), textPath, folder.filePath(QStringLiteral("cli.wav")),
                 QStringLiteral("--voice"), QStringLiteral("EN_US_English"),
                 QStringLiteral("--format"), QStringLiteral("22kHz16BitMono")}));
            std::printf("round %d: espeak-ng -w %.0f ms, window's export %.0f ms, korvo --export "
                        "%.0f ms\n",
                        round + 1, peer.back(), window.back(), commandLine.back());
        }
        const double windowRatio = bench::median(window) / bench::median(peer);
        const double commandLineRatio = bench::median(commandLine) / bench::median(peer);
        std::printf("ratio window's export / espeak-ng -w: %.3f median\n", windowRatio);
        std::printf("ratio korvo --export / espeak-ng -w: %.3f median\n", commandLineRatio);
        std::printf("korvo --export against the window's export: %.3f (target <= 1.05)\n",
                    commandLineRatio / windowRatio);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    setDialogs(nullptr);
    return 0;
}
