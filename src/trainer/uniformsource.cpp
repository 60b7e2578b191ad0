/*
 * Turns a 64-bit Mersenne Twister, seeded from the high-resolution clock, into doubles in [0, 1).
 */
#include "trainer/uniformsource.h"

#include <chrono>
#include <cmath>

namespace korvo {

UniformSource::~UniformSource() = default;

ClockUniformSource::ClockUniformSource()
{
    reseed();
}

void ClockUniformSource::reseed()
{
    // The clock's tick count is the seed, so each call starts a new sequence.
    m_engine.seed(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

double ClockUniformSource::next()
{
    // 53 random bits: every value is below 1.
    return double(m_engine() >> 11) * std::ldexp(1.0, -53);
}

} // namespace korvo
