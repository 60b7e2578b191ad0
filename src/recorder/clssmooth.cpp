/*
 * Averages the last few samples in a ring: SmoothAdd overwrites the oldest slot and counts up to
 * the ring's size, and SmoothGetMax divides the sum of the filled slots by that count.
 */
#include "recorder/clssmooth.h"

#include "core/failure.h"

namespace korvo {

void clsSmooth::SmoothNew(int size)
{
    if (size < 1)
        throw Failure(FailureNumber::kInvalidArgument);
    m_ring.assign(size_t(size), 0.0f);
    m_position = 0;
    m_count = 0;
}

void clsSmooth::SmoothAdd(float sample)
{
    // Adding before SmoothNew makes a one-sample ring.
    if (m_ring.empty())
        SmoothNew(1);
    m_ring[m_position] = sample;
    if (++m_position == m_ring.size())
        m_position = 0;
    if (m_count < m_ring.size())
        ++m_count;
}

float clsSmooth::SmoothGetMax() const
{
    if (m_count == 0)
        return 0.0f;
    float sum = 0.0f;
    for (size_t i = 0; i < m_count; ++i)
        sum += m_ring[i];
    return sum / float(m_count);
}

} // namespace korvo
