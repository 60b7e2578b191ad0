#pragma once

#include "platform/speechengine.h"

#include <memory>

namespace korvo {

// The US English voices of the flite library (cmu_us_awb, kal16, rms and slt, those installed),
// loaded when the engine starts, on its own worker thread, which speaks one job after the
// other. Word marks come from the utterance: each token starts where its first word does.
class FliteEngine : public SpeechEngine
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 16000;

    explicit FliteEngine(QObject* parent = nullptr);
    ~FliteEngine() override;

    // The program's engine, created on first use.
    static FliteEngine& instance();
    // Loads flite and its voices on the calling thread, so that an engine made afterwards, in
    // this process or in a child forked from it, starts at once.
    static void startAhead();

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
