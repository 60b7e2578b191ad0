#include "speechbench.h"

#include "core/failure.h"
#include "platform/espeakengine.h"
#include "platform/pulsesoundoutput.h"
#include "platform/pulsesoundsystem.h"
#include "speech/speechvoice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdio>

// Sentence and Word events against the moment their audio is played: at each event the sound
// server is asked afresh how far the stream has played; the difference to the sentence's or
// word's first sample is the event's error (positive: the event came late).
using namespace korvo;

namespace {

void report(const char* kind, const std::vector<double>& errors)
{
    std::vector<double> magnitudes;
    double sum = 0;
    for (double error : errors) {
        magnitudes.push_back(std::fabs(error));
        sum += error;
    }
    std::printf("%d %s events measured against the server's timing\n", int(errors.size()), kind);
    std::printf("  error: mean %+.1f ms, median |error| %.1f ms, worst |error| %.1f ms\n",
                errors.empty() ? 0 : sum / errors.size(), bench::median(magnitudes),
                bench::maximum(magnitudes));
    std::printf("  ratio worst error / target 30 ms: %.3f\n", bench::maximum(magnitudes) / 30);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int sentences = argc > 1 ? std::max(2, atoi(argv[1])) : 40;
    bench::PrivateSoundServer server;
    if (!server.isRunning())
        return 1;

    try {
        bench::WatchedSound sound;
        SpeechVoice voice(EspeakEngine::instance(), sound);
        // Sentences of different lengths, some very short.
        QString text;
        const QString words = bench::englishText(4000);
        for (int i = 0; i < sentences; ++i) {
            const int length = 8 + (i * 37) % 120;
            text += words.mid((i * 53) % 3000, length).simplified() + QStringLiteral(". ");
        }

        std::vector<double> sentenceErrors;
        std::vector<double> wordErrors;
        long stream = 0;
        QEventLoop loop;
        const auto measure = [&](std::vector<double>& errors, long number, qint64 position) {
            if (number != stream || !sound.latest)
                return;
            const qint64 played = sound.latest->serverPlayedSamples();
            if (played < 0)
                return;
            // One text on a fresh stream: its position counts from the stream's first sample.
            errors.push_back((played - position / 2) * 1000.0 / 22050);
        };
        QObject::connect(&voice, &SpeechVoice::Sentence, &loop, [&](long number, qint64 position) {
            measure(sentenceErrors, number, position);
        });
        QObject::connect(&voice, &SpeechVoice::Word, &loop, [&](long number, qint64 position) {
            measure(wordErrors, number, position);
        });
        QObject::connect(&voice, &SpeechVoice::EndStream, &loop, &QEventLoop::quit);
        stream = voice.Speak(text, SpeechVoice::SVSFlagsAsync);
        loop.exec();

        std::printf("sound server: %s\n", qPrintable(server.address()));
        report("Sentence", sentenceErrors);
        report("Word", wordErrors);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    return 0;
}
