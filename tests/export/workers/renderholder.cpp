// A program that keeps a parallel export running until it is ended, for the test that kills
// it: it prints its render workers' process ids once they speak.
#include "core/longoperation.h"
#include "export/exportvoice.h"
#include "export/renderers.h"
#include "export/workers/renderworker.h"
#include "platform/espeakengine.h"
#include "platform/terminationwatch.h"
#include "speech/speechvoice.h"
#include "support/exportfakes.h"
#include "support/fakesoundsystem.h"
#include "support/recordingdialogs.h"
#include "support/workerprocesses.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace korvo;

int main(int argc, char* argv[])
{
    if (isRenderWorker(argc, argv))
        return runRenderWorker(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As the program does: a termination request stops the export, which then cleans up.
    TerminationWatch termination;
    QObject::connect(&termination, &TerminationWatch::terminationRequested,
                     [] { LongOperation::requestStop(); });
    test::RecordingDialogs dialogs;
    test::FakeSoundSystem sound;
    SpeechVoice voice(EspeakEngine::instance(), sound);
    SpeechExportVoice mainVoice(voice);
    test::RecordingProgress progress;
    ExportContext context(mainVoice, progress);
    context.renderWorkers = 2;
    context.shouldStop = [] {
        return LongOperation::stopRequested();
    };
    bool told = false;
    context.pieceEnded = [&](qint64, double) {
        if (told)
            return;
        told = true;
        QStringList ids;
        for (const qint64 worker : test::renderWorkerProcesses())
            ids.append(QString::number(worker));
        std::printf("%s\n", qPrintable(ids.join(u' ')));
        std::fflush(stdout);
    };
    ExportRequest job;
    job.text =
        QStringLiteral("The morning train left the station a little after seven. ").repeated(4000);
    job.voiceName = QStringLiteral("EN_US_English");
    QTemporaryDir folder;
    LongOperation operation;
    while (!LongOperation::stopRequested())
        RenderOneVoice(context, job, folder.filePath(QStringLiteral("talk.wav")));
    return 0;
}
