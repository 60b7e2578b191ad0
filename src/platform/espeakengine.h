#pragma once

#include "platform/speechengine.h"

#include <memory>

namespace korvo {

// The espeak-ng library in synchronous mode on one worker thread, which serialises every call
// for every voice object: espeak-ng keeps global state, and two syntheses at once corrupt
// each other silently.
class EspeakEngine : public SpeechEngine
{
    Q_OBJECT

public:
    // dataFolder holds espeak-ng's data ("espeak-ng-data" or the folder itself); empty for
    // the installed data. Only one engine may exist in a process.
    explicit EspeakEngine(const QString& dataFolder = {}, QObject* parent = nullptr);
    ~EspeakEngine() override;

    // The program's engine, created on first use.
    static EspeakEngine& instance();
    // Starts espeak-ng on the calling thread before any engine exists, so that the next engine
    // with the installed data, in this process or in a child forked from it, starts at once.
    // Nothing is spoken, so every such child starts in the same state.
    static void startAhead();
    // For a process that only speaks into memory, one text after the other: the engine that
    // instance() makes from now on speaks on the thread that asks, from its event loop, rather
    // than on a thread of its own, so that no sound crosses between threads. What is spoken
    // is the same. Called before instance() is.
    static void speakOnCallingThread();

    QString unavailableReason() override;
    QVector<EngineVoice> voices() override;
    int sampleRate() override;
    quint64 synthesize(const SynthesisRequest& request) override;
    void cancel(quint64 job) override;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace korvo
