/*
 * Fakes sound playback: the system hands out outputs that append written samples to a vector and
 * announce the total, and it keeps a pointer to the newest output, which that output clears when
 * destroyed. The test moves played by hand to time playback events exactly.
 */
#include "support/fakesoundsystem.h"

#include <algorithm>

namespace korvo::test {

FakeSoundOutput::FakeSoundOutput(FakeSoundSystem* system, int sampleRate, int volume, bool paused)
    : volume(volume), paused(paused), m_system(system), m_sampleRate(sampleRate)
{
}

FakeSoundOutput::~FakeSoundOutput()
{
    // Only the newest output clears the pointer, so destroying an older one leaves the current one
    // in place.
    if (m_system->output == this)
        m_system->output = nullptr;
}

int FakeSoundOutput::sampleRate() const
{
    return m_sampleRate;
}

void FakeSoundOutput::write(const qint16* data, qsizetype count)
{
    const qsizetype used = samples.size();
    samples.resize(used + count);
    std::copy(data, data + count, samples.begin() + used);
    // Emits the running total, not this write's count: writing 100 and then 50 samples emits 100
    // and then 150.
    emit m_system->written(samples.size());
}

void FakeSoundOutput::trigger()
{
    ++triggers;
    emit m_system->triggered(triggers);
}

void FakeSoundOutput::setPaused(bool value)
{
    paused = value;
}

void FakeSoundOutput::setVolume(int percent)
{
    volume = percent;
}

qint64 FakeSoundOutput::playedSamples()
{
    // With played at 500 and 300 samples written, this returns 300.
    return std::min<qint64>(played, samples.size());
}

qint64 FakeSoundOutput::writtenSamples() const
{
    return samples.size();
}

std::unique_ptr<SoundOutput> FakeSoundSystem::createOutput(int sampleRate, int volume, bool paused)
{
    auto created = std::make_unique<FakeSoundOutput>(this, sampleRate, volume, paused);
    output = created.get();
    ++outputsCreated;
    return created;
}

} // namespace korvo::test
