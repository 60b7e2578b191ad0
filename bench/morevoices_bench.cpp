#include "benchexporthost.h"
#include "exportbench.h"
#include "speechbench.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "export/wavformattable.h"
#include "export/workers/renderworker.h"
#include "speech/sentencecutter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sched.h>
#include <sys/resource.h>

// The voices beyond espeak-ng's, each against its peer in the same run, on English prose
// exported to a WAV file in the window's way:
// 1. a flite voice (EN_US_Flite_Slt) spoken in this process on one core, against the `flite`
//    program on the same text and core (16 kHz 16-bit mono, as flite writes);
// 2. the same on 100,000 characters with render workers on every core, against the `flite`
//    program;
// 3. espeak-ng declared as a voice (`espeak-ng --stdout`), against `espeak-ng --stdout` run
//    once for each sentence, one after the other (22 kHz 16-bit mono).
// Prints every round, the median of each ratio and its spread over the rounds.
using namespace korvo;

namespace {

constexpr int kOneCoreCharacters = 20000;
constexpr int kManyCoresCharacters = 100000;
constexpr int kDeclaredCharacters = 20000;
const QString kDeclaredName = QStringLiteral("EN_US_Espeak_Stdout");

double timed(const std::function<void()>& work)
{
    const qint64 start = bench::nowNanoseconds();
    work();
    return (bench::nowNanoseconds() - start) / 1e6;
}

// Every thread of this process, and the threads and programs they start, use these cores.
void useCores(int count)
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int core = 0; core < count; ++core)
        CPU_SET(core, &cores);
    for (const QString& thread :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(thread.toInt()), sizeof cores, &cores);
}

// The wall time of work in ms, and the processor time of this process and its finished
// children while it ran.
struct Cost
{
    double wallMs = 0;
    double processorMs = 0;
};

Cost measured(const std::function<void()>& work)
{
    const double before = bench::processorMs(RUSAGE_SELF) + bench::processorMs(RUSAGE_CHILDREN);
    const double wall = timed(work);
    return {wall, bench::processorMs(RUSAGE_SELF) + bench::processorMs(RUSAGE_CHILDREN) - before};
}

// `espeak-ng --stdout` once for each sentence of text, one after the other, reading its WAV as
// the declared voice's output is read; the wall time in ms.
double espeakPerSentence(const QString& text)
{
    const qint64 start = bench::nowNanoseconds();
    for (const TextRange& sentence : cutSentences(text)) {
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("--stdout"), QStringLiteral("-v"), QStringLiteral("en-us")});
        espeak.write(text.mid(sentence.start, sentence.length).toUtf8() + '\n');
        espeak.closeWriteChannel();
        QByteArray wav;
        while (espeak.waitForReadyRead(-1))
            wav += espeak.readAllStandardOutput();
        espeak.waitForFinished(-1);
        wav += espeak.readAllStandardOutput();
    }
    return (bench::nowNanoseconds() - start) / 1e6;
}

struct Ratios
{
    std::vector<Cost> ours;
    std::vector<Cost> peer;

    void add(const Cost& our, const Cost& their)
    {
        ours.push_back(our);
        peer.push_back(their);
    }

    // Wall-time ratio of each round, its median and spread; beside it the processor time
    // against the peer's, and the limit the cores set: all of ours spread evenly over them,
    // against the peer's wall time (what an idle machine would show).
    void print(const char* what, const char* target, int cores) const
    {
        std::vector<double> walls, processors, limits, ourWall, peerWall;
        for (size_t i = 0; i < ours.size(); ++i) {
            walls.push_back(ours[i].wallMs / peer[i].wallMs);
            processors.push_back(ours[i].processorMs / peer[i].processorMs);
            limits.push_back(ours[i].processorMs / cores / peer[i].wallMs);
            ourWall.push_back(ours[i].wallMs);
            peerWall.push_back(peer[i].wallMs);
        }
        std::printf("ratio %s: %.3f median, spread %.3f to %.3f (target %s); medians ours %.0f "
                    "ms, peer %.0f ms; processor time ours / peer %.3f median; limit of %d "
                    "cores %.3f median\n",
                    what, bench::median(walls), *std::min_element(walls.begin(), walls.end()),
                    bench::maximum(walls), target, bench::median(ourWall), bench::median(peerWall),
                    bench::median(processors), cores, bench::median(limits));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    // The declared voice, in a configuration folder of this run that the workers see too.
    QTemporaryDir config;
    const QString voices = config.filePath(QStringLiteral("korvo/voices"));
    QDir().mkpath(voices);
    QFile declaration(voices + QStringLiteral("/espeak.voice"));
    if (!declaration.open(QIODevice::WriteOnly))
        return 1;
    declaration.write("name = " + kDeclaredName.toUtf8() +
                      "\nlanguages = en-us\ncommand = espeak-ng --stdout -v en-us -s {rate} -p "
                      "{pitch}\noutput = stdout-wav\n");
    declaration.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int cores = QThread::idealThreadCount();
    QTemporaryDir folder;
    bench::PrintedDialogs answers;
    setDialogs(&answers);
    const qint16 flitesFormat =
        qint16(WavFormatTable::indexOfListText(QStringLiteral("16kHz16BitMono")));
    const qint16 espeaksFormat =
        qint16(WavFormatTable::indexOfListText(QStringLiteral("22kHz16BitMono")));

    try {
        QTemporaryDir oneCoreFolder;
        QTemporaryDir manyCoresFolder;
        const QString oneCoreText = bench::englishText(kOneCoreCharacters);
        const QString oneCorePath = bench::writeText(oneCoreFolder, oneCoreText);
        const QString manyCoresText = bench::englishText(kManyCoresCharacters);
        const QString manyCoresPath = bench::writeText(manyCoresFolder, manyCoresText);
        const QString declaredText = bench::englishText(kDeclaredCharacters);

        bench::WindowExport oneCore(oneCoreText, QStringLiteral("EN_US_Flite_Slt"), flitesFormat);
        oneCore.setRenderWorkers(0);
        bench::WindowExport manyCores(manyCoresText, QStringLiteral("EN_US_Flite_Slt"),
                                      flitesFormat);
        manyCores.setRenderWorkers(cores);
        bench::WindowExport declared(declaredText, kDeclaredName, espeaksFormat);
        declared.setRenderWorkers(cores);
        const QString ours = folder.filePath(QStringLiteral("ours.wav"));
        const QString peer = folder.filePath(QStringLiteral("peer.wav"));
        const auto flite = [&](const QString& textPath) {
            return measured([&] {
                bench::runTimed(QStringLiteral("flite"),
                                {QStringLiteral("-voice"), QStringLiteral("slt"),
                                 QStringLiteral("-f"), textPath, QStringLiteral("-o"), peer});
            });
        };

        Ratios oneCoreRatios, manyCoresRatios, declaredRatios;
        for (int round = 0; round < rounds; ++round) {
            useCores(1);
            const Cost fliteOneCore = flite(oneCorePath);
            oneCoreRatios.add(measured([&] { oneCore.convert(ours); }), fliteOneCore);
            useCores(cores);
            const Cost fliteLong = flite(manyCoresPath);
            manyCoresRatios.add(measured([&] { manyCores.convert(ours); }), fliteLong);
            const Cost espeak = measured([&] { espeakPerSentence(declaredText); });
            declaredRatios.add(measured([&] { declared.convert(ours); }), espeak);
            std::printf("round %d: flite one core ours %.0f ms, flite %.0f ms; flite %d cores "
                        "ours %.0f ms, flite %.0f ms; declared espeak-ng ours %.0f ms, espeak-ng "
                        "--stdout per sentence %.0f ms\n",
                        round + 1, oneCoreRatios.ours.back().wallMs,
                        oneCoreRatios.peer.back().wallMs, cores, manyCoresRatios.ours.back().wallMs,
                        manyCoresRatios.peer.back().wallMs, declaredRatios.ours.back().wallMs,
                        declaredRatios.peer.back().wallMs);
        }
        std::printf("messages: %s\n", qPrintable(answers.shown.join(QStringLiteral(" | "))));
        std::printf("audio of the last export: %.0f s; flite's of the long text: %.0f s\n",
                    (QFileInfo(ours).size() - 44) / 44100.0,
                    (QFileInfo(peer).size() - 44) / 32000.0);
        oneCoreRatios.print("flite voice / flite program, 20,000 characters on one core", "<= 1.1",
                            1);
        manyCoresRatios.print("flite voice WAV export / flite program, 100,000 characters",
                              "<= 0.6 on 2 cores", cores);
        declaredRatios.print("declared espeak-ng export / espeak-ng --stdout per sentence, "
                             "20,000 characters",
                             "<= 0.6 on 2 cores", cores);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    setDialogs(nullptr);
    return 0;
}
