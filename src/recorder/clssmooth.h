#pragma once

#include <cstddef>
#include <vector>

namespace korvo {

// The mean of the last few values added (used to steady the level bars).
class clsSmooth
{
public:
    // Throws Failure 5 for a size below 1.
    void SmoothNew(int size);
    void SmoothAdd(float sample);
    // The mean of the stored values (not their maximum); 0 before the first SmoothAdd.
    float SmoothGetMax() const;

private:
    std::vector<float> m_ring;
    std::size_t m_position = 0;
    std::size_t m_count = 0;
};

} // namespace korvo
