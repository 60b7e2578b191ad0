/*
 * Measures how soon speech of a 120,000-character text reaches the sound server, against how soon
 * espeak-ng writes its first sample to standard output. SpeechVoice is given a WatchedSound, so
 * the newest stream can be asked for its first-sent time once the first Sentence event arrives;
 * each round then purges the voice so the next starts idle. The first round, which also connects
 * to the server, is reported alone and left out of both medians.
 */
#include "speechbench.h"

#include "core/failure.h"
#include "platform/espeakengine.h"
#include "platform/pulsesoundoutput.h"
#include "platform/pulsesoundsystem.h"
#include "speech/speechvoice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Time from Speak of a 120,000-character text to its first sample handed to the sound
// server, against the time espeak-ng takes to put out its first sample for the same text.
using namespace korvo;

namespace {

// Speaks the text and returns milliseconds from Speak to the first samples sent, or -1.
double firstSampleWithVoice(SpeechVoice& voice, bench::WatchedSound& sound, const QString& text)
{
    // Cleared so a stream from an earlier round cannot supply the time; with no new stream the
    // round returns -1.
    sound.latest = nullptr;
    QEventLoop loop;
    const auto connection =
        QObject::connect(&voice, &SpeechVoice::Sentence, &loop, &QEventLoop::quit);
    // The loop also quits after 10 s, so a round ends even without a Sentence event.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const qint64 start = bench::nowNanoseconds();
    voice.Speak(text, SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFIsXML);
    // The first Sentence comes once the sound is heard, long after it was sent.
    loop.exec();
    QObject::disconnect(connection);
    const qint64 sent = sound.latest ? sound.latest->firstSentNanoseconds() : -1;
    // An empty text with the purge flag drops the rest of the long text before the next round.
    voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);
    return sent < 0 ? -1 : (sent - start) / 1e6;
}

// espeak-ng writing to standard output: the first bytes after the 44-byte WAV header.
double firstSampleWithEspeak(const QString& textPath)
{
    QProcess process;
    const qint64 start = bench::nowNanoseconds();
    process.start(QStringLiteral("espeak-ng"),
                  {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("--stdout"),
                   QStringLiteral("-f"), textPath});
    QByteArray output;
    // More than 44 bytes means at least one byte past the header; the loop gives up after 10 s
    // without data. A first read of 44 bytes keeps it going, a second bringing the total to 4,140
    // ends it.
    while (output.size() <= 44 && process.waitForReadyRead(10000))
        output += process.read(4096);
    const double milliseconds = (bench::nowNanoseconds() - start) / 1e6;
    // Only the start of the output matters, so the process is killed and then reaped.
    process.kill();
    process.waitForFinished(10000);
    return output.size() > 44 ? milliseconds : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Zero or a non-number becomes one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    bench::PrivateSoundServer server;
    if (!server.isRunning())
        return 1;
    QTemporaryDir folder;
    const QString text = bench::englishText(120000);
    const QString textPath = bench::writeText(folder, text);

    try {
        bench::WatchedSound sound;
        SpeechVoice voice(EspeakEngine::instance(), sound);
        for (const SpeechVoiceToken& token : voice.GetVoices(QStringLiteral("Name=EN_US_English")))
            voice.setVoice(token);
        const QString spoken = QStringLiteral("<pitch middle='0'/>") + text;
        std::vector<double> ours;
        std::vector<double> peer;
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(firstSampleWithVoice(voice, sound, spoken));
            peer.push_back(firstSampleWithEspeak(textPath));
            std::printf("round %d: SpeechVoice %.2f ms, espeak-ng %.2f ms\n", round + 1,
                        ours.back(), peer.back());
        }
        // The first entry of both lists is removed, so both medians cover the same rounds.
        const double first = ours.front();
        ours.erase(ours.begin());
        peer.erase(peer.begin());
        std::printf("sound server: %s\n", qPrintable(server.address()));
        std::printf("first round (connects to the server): SpeechVoice %.2f ms\n", first);
        std::printf("time to first sample (median of the other %d rounds): SpeechVoice %.2f "
                    "ms, espeak-ng %.2f ms\n",
                    int(ours.size()), bench::median(ours), bench::median(peer));
        // The worst round includes the first, which the medians leave out.
        std::printf("worst round: SpeechVoice %.2f ms (target <= 50 ms)\n",
                    std::max(first, bench::maximum(ours)));
        std::printf("ratio SpeechVoice / espeak-ng: %.3f; SpeechVoice / target: %.3f\n",
                    bench::median(ours) / bench::median(peer), bench::median(ours) / 50.0);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    return 0;
}
