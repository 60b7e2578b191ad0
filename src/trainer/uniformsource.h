#pragma once

#include <random>

namespace korvo {

// Uniform random numbers in [0, 1).
class UniformSource
{
public:
    virtual ~UniformSource();

    // Starts a new sequence from the clock.
    virtual void reseed() = 0;
    virtual double next() = 0;
};

class ClockUniformSource : public UniformSource
{
public:
    ClockUniformSource();

    void reseed() override;
    double next() override;

private:
    std::mt19937_64 m_engine;
};

} // namespace korvo
