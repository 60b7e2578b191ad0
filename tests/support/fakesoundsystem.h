#pragma once

#include "platform/soundoutput.h"
#include "platform/soundsystem.h"

#include <QObject>
#include <QVector>

namespace korvo::test {

class FakeSoundSystem;

// A sound output whose played position the test sets, for exact event timing.
class FakeSoundOutput : public SoundOutput
{
public:
    FakeSoundOutput(FakeSoundSystem* system, int sampleRate, int volume, bool paused);
    ~FakeSoundOutput() override;

    int sampleRate() const override;
    void write(const qint16* samples, qsizetype count) override;
    void trigger() override;
    void setPaused(bool paused) override;
    void setVolume(int percent) override;
    // played, but never beyond what was written.
    qint64 playedSamples() override;
    qint64 writtenSamples() const override;

    qint64 played = 0;
    int volume;
    bool paused;
    int triggers = 0;
    QVector<qint16> samples;

private:
    FakeSoundSystem* m_system;
    int m_sampleRate;
};

class FakeSoundSystem : public QObject, public SoundSystem
{
    Q_OBJECT

public:
    std::unique_ptr<SoundOutput> createOutput(int sampleRate, int volume, bool paused) override;

    // The newest output, while it exists.
    FakeSoundOutput* output = nullptr;
    int outputsCreated = 0;

signals:
    void written(qint64 total);
    void triggered(int count);
};

} // namespace korvo::test
