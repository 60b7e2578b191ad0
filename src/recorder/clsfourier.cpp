/*
 * Computes an in-place radix-2 FFT of a complex buffer sized by setNumberOfSamples. The input
 * setters store each sample at the bit-reversed slot of its 1-based index and set the dirty flag.
 * The first output read after that runs transform once and clears the flag. Because the inputs
 * already sit in bit-reversed order, transform's butterflies leave the spectrum in natural order,
 * so the readers take slot index-1 directly. Timing reports how long the last transform took.
 */
#include "recorder/clsfourier.h"

#include "core/failure.h"

#include <QElapsedTimer>

#include <cmath>

namespace korvo {

namespace {

const double kPi = 4.0 * std::atan(1.0);

} // namespace

void clsFourier::setNumberOfSamples(qint32 nuNumSam)
{
    // A power of two has a single set bit, so n & (n-1) is zero: 1024 & 1023 = 0 passes, while
    // 1000 & 999 is not zero and throws.
    if (nuNumSam <= 1 || (nuNumSam & (nuNumSam - 1)) != 0)
        throw Failure(
            FailureNumber::kInvalidPropertyValue,
            QStringLiteral("Number of samples must be a positive value of the form 2 ^ n"));
    m_data.assign(size_t(nuNumSam), {0.0, 0.0});
    // For 1024 this gives 10, the number of address bits that position reverses.
    m_bits = int(std::lround(std::log2(double(nuNumSam))));
    m_dirty = true;
}

void clsFourier::setWithTimeWindow(bool nuTimeWindow)
{
    m_window = nuTimeWindow;
}

size_t clsFourier::position(qint32 index) const
{
    if (m_data.empty() || index < 1 || size_t(index) > m_data.size())
        throw Failure(FailureNumber::kIndexOutOfRange,
                      QStringLiteral("Index out of range or number of samples unknown"));
    const quint32 k = quint32(index - 1);
    quint32 reversed = 0;
    for (int bit = 0; bit < m_bits; ++bit)
        reversed |= ((k >> bit) & 1u) << (m_bits - 1 - bit);
    return reversed;
}

void clsFourier::setRealIn(qint32 index, double nuValueIn)
{
    const size_t at = position(index);
    double value = nuValueIn / 2.0;
    if (m_window) {
        // The window runs over the natural-order position, not over the bit-reversed slot.
        const double k = index - 1;
        const double span = double(m_data.size() - 1);
        value = nuValueIn * (0.42 - 0.5 * std::cos(2.0 * kPi * k / span) +
                             0.08 * std::cos(4.0 * kPi * k / span));
    }
    m_data[at] = {value, 0.0};
    m_dirty = true;
}

void clsFourier::setImagIn(qint32 index, double nuValueIn)
{
    const size_t at = position(index);
    m_data[at].imag(nuValueIn);
    m_dirty = true;
}

double clsFourier::RealOut(qint32 index)
{
    return output(index).real();
}

double clsFourier::ImagOut(qint32 index)
{
    return output(index).imag();
}

double clsFourier::ComplexOut(qint32 index)
{
    const auto& value = output(index);
    return std::sqrt(value.real() * value.real() + value.imag() * value.imag());
}

float clsFourier::Timing() const
{
    return m_timing;
}

const std::complex<double>& clsFourier::output(qint32 index)
{
    // Called only for its range check and throw.
    position(index);
    if (m_dirty) {
        transform();
        m_dirty = false;
    }
    return m_data[size_t(index - 1)];
}

void clsFourier::transform()
{
    QElapsedTimer timer;
    timer.start();
    const size_t n = m_data.size();
    // Passes of size 2, 4, … N each combine pairs of half-length transforms that lie half apart; N
    // = 8 takes three passes.
    for (size_t span = 2; span <= n; span *= 2) {
        const size_t half = span / 2;
        const double s = std::sin(kPi / double(span));
        // 2 sin²(x/2) = 1 - cos x, so with x = 2 pi/span the step factor (1 - alpha) + i beta
        // equals cos x + i sin x.
        const double alpha = 2.0 * s * s;
        const double beta = std::sin(2.0 * kPi / double(span));
        for (size_t group = 0; group < n; group += span) {
            double wr = 1.0;
            double wi = 0.0;
            for (size_t k = group; k < group + half; ++k) {
                const std::complex<double> odd = m_data[k + half];
                const double tr = wr * odd.real() - wi * odd.imag();
                const double ti = wr * odd.imag() + wi * odd.real();
                // The difference is stored first because both results need the old m_data[k].
                m_data[k + half] = {m_data[k].real() - tr, m_data[k].imag() - ti};
                m_data[k] = {m_data[k].real() + tr, m_data[k].imag() + ti};
                // The twiddle factor turns by +2 pi / span without a sine per step.
                const double nextR = wr - (alpha * wr + beta * wi);
                const double nextI = wi + (beta * wr - alpha * wi);
                wr = nextR;
                wi = nextI;
            }
        }
    }
    // Nanoseconds divided by 1e6 give milliseconds.
    m_timing = float(double(timer.nsecsElapsed()) / 1.0e6);
}

} // namespace korvo
