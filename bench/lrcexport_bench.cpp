#include "exportbench.h"
#include "speechbench.h"

#include "core/dialogs.h"
#include "export/exportvoice.h"
#include "export/lrcwriter.h"
#include "export/progressdisplay.h"
#include "export/renderers.h"
#include "export/subtitles/subtitlepath.h"
#include "export/workers/parallelrender.h"
#include "export/workers/renderworker.h"
#include "speech/speechvoice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

// WAV export of a 100,000-character English text with LRC subtitles (WriteLrcOneVoice, a
// piece per sentence, timed) against the same export without them (RenderOneVoice, pieces of
// about 512 characters), same voice, same 22 kHz 16-bit mono format, both spoken by a render
// worker per core. Prints both times (best
// and median of the rounds, and processor time), the ratios and the peak memory.
using namespace korvo;

namespace {

using bench::NoProgress;
using bench::PrintedDialogs;

struct Timing
{
    double wallMs;
    double processorMs;
};

// Processor time of this process and of its render workers, which have ended by then.
double processorMs()
{
    return bench::processorMs(RUSAGE_SELF) + bench::processorMs(RUSAGE_CHILDREN);
}

template <typename Render> Timing timed(Render render)
{
    const double processor = processorMs();
    const qint64 start = bench::nowNanoseconds();
    render();
    return {(bench::nowNanoseconds() - start) / 1e6, processorMs() - processor};
}

double best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char* argv[])
{
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    PrintedDialogs printed;
    setDialogs(&printed);
    QTemporaryDir folder;

    SpeechVoice voice;
    SpeechExportVoice mainVoice(voice);
    NoProgress progress;
    ExportContext context(mainVoice, progress);
    // As the convert command does: a render worker per core.
    const int cores = QThread::idealThreadCount();
    context.renderWorkers = cores > 1 ? std::min(cores, kMostRenderers) : 0;
    ExportRequest job;
    job.text = bench::englishText(100000);
    job.voiceName = QStringLiteral("EN_US_English");
    job.settings.wavFormat = 18; // 22 kHz 16-bit mono
    job.settings.exportLrc = -1;
    const QString plainPath = folder.filePath(QStringLiteral("plain.wav"));
    const QString lrcPath = folder.filePath(QStringLiteral("subtitled.wav"));

    std::vector<double> plain;
    std::vector<double> subtitled;
    std::vector<double> plainProcessor;
    std::vector<double> subtitledProcessor;
    for (int round = 0; round < rounds && !printed.failed; ++round) {
        const Timing without = timed([&] { RenderOneVoice(context, job, plainPath); });
        const Timing with = timed([&] { WriteLrcOneVoice(context, job, lrcPath); });
        plain.push_back(without.wallMs);
        plainProcessor.push_back(without.processorMs);
        subtitled.push_back(with.wallMs);
        subtitledProcessor.push_back(with.processorMs);
        std::printf("round %d: without LRC %.0f ms (processor %.0f ms), with LRC %.0f ms "
                    "(processor %.0f ms)\n",
                    round + 1, without.wallMs, without.processorMs, with.wallMs, with.processorMs);
        std::fflush(stdout);
    }
    setDialogs(nullptr);
    if (printed.failed)
        return 1;

    QFile lrc(subtitlePath(lrcPath, SubtitleKind::Lrc));
    lrc.open(QIODevice::ReadOnly);
    std::printf("text: %lld characters; audio: without LRC %.0f s, with LRC %.0f s; "
                "LRC lines: %lld\n",
                qlonglong(job.text.size()), (QFileInfo(plainPath).size() - 44) / 44100.0,
                (QFileInfo(lrcPath).size() - 44) / 44100.0,
                qlonglong(lrc.readAll().count("\r\n") + 1));
    std::printf("WAV export, best of %d: without LRC %.0f ms, with LRC %.0f ms; median: %.0f ms, "
                "%.0f ms\n",
                rounds, best(plain), best(subtitled), bench::median(plain),
                bench::median(subtitled));
    std::printf("ratio with / without LRC: %.3f best, %.3f median, %.3f processor "
                "(target <= 1.05)\n",
                best(subtitled) / best(plain), bench::median(subtitled) / bench::median(plain),
                bench::median(subtitledProcessor) / bench::median(plainProcessor));
    std::printf("peak memory of this process: %ld kB\n", bench::peakKilobytes());
    return 0;
}
