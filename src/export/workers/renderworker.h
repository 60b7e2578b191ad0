#pragma once

#include "export/workers/renderprotocol.h"
#include "speech/speechvoice.h"
#include "speech/speechvoicetoken.h"

#include <QList>

#include <memory>

namespace korvo {

class SoundSystem;
class SpeechSink;

// The argument that starts this program as a render worker, followed by the process id of
// the export that started it.
constexpr char kRenderWorkerArgument[] = "--korvo-render-worker";

// Whether the program was started as a render worker. Every program that exports (korvo, its
// tests and benchmarks) asks this first thing in main(), since the export starts its workers
// from its own executable.
bool isRenderWorker(int argc, char* argv[]);
// Serves as a render worker until its standard input closes or the export that started it is
// gone; returns the process's exit code. Each batch of pieces is spoken by a child forked for
// it, whose engine starts as fresh as the process did.
int runRenderWorker(int argc, char* argv[]);

// The speaking side of a render worker: a voice of its own that speaks each piece asked for
// into a sink, as the export's voices speak into its WAV file. Which engine speaks a voice is
// decided here alone.
class RenderWorker
{
public:
    // The sound goes to sound as the engine makes it.
    explicit RenderWorker(SpeechSink& sound);
    ~RenderWorker();

    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Speaks one piece; how it went (an empty failure: spoken).
    RenderEnd speak(quint32 piece, const RenderRequest& request);

private:
    const SpeechVoiceToken* token(const QString& voiceId);

    std::unique_ptr<SoundSystem> m_noSound;
    std::unique_ptr<SpeechVoice> m_voice;
    QList<SpeechVoiceToken> m_tokens;
    bool m_tokensRead = false;
};

} // namespace korvo
