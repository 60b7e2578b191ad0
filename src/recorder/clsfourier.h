#pragma once

#include <QtGlobal>

#include <complex>
#include <vector>

namespace korvo {

// A radix-2 fast Fourier transform with the sign convention X[m] = sum x[n] e^(+2 pi i mn/N).
// Inputs and outputs are indexed 1..N; the transform runs on the first read after a change.
class clsFourier
{
public:
    // Throws Failure 380 unless N is a power of two of at least 2.
    void setNumberOfSamples(qint32 nuNumSam);
    // With the window on, real inputs are weighted by a Blackman window; without it, halved.
    void setWithTimeWindow(bool nuTimeWindow);

    // The indexed members throw Failure 381 for an index outside 1..N or before N is set.
    void setRealIn(qint32 index, double nuValueIn);
    void setImagIn(qint32 index, double nuValueIn);
    double RealOut(qint32 index);
    double ImagOut(qint32 index);
    double ComplexOut(qint32 index);

    // Milliseconds the last transform took.
    float Timing() const;

private:
    size_t position(qint32 index) const;
    const std::complex<double>& output(qint32 index);
    void transform();

    std::vector<std::complex<double>> m_data;
    int m_bits = 0;
    bool m_window = false;
    bool m_dirty = false;
    float m_timing = 0;
};

} // namespace korvo
