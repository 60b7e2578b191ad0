/*
 * Checks clsFourier, a transform over 2^n complex points addressed from index 1, for refusals, for
 * agreement with a direct sum and for known spectra. setNumberOfSamples comes first, then inputs
 * go in through setRealIn and setImagIn, and RealOut, ImagOut and ComplexOut read the bins, with
 * ComplexOut giving the magnitude. Every refusal is a Failure whose number selects one of two
 * fixed descriptions.
 */
#include "recorder/clsfourier.h"

#include "core/failure.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using namespace korvo;

namespace {

// Number 380 goes with the size text and any other number with the index text, so one helper
// serves both kinds of refusal.
void expectFailure(const std::function<void()>& action, long number)
{
    try {
        action();
        ADD_FAILURE() << "no failure, expected " << number;
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), number);
        EXPECT_EQ(
            failure.description(),
            number == 380
                ? QStringLiteral("Number of samples must be a positive value of the form 2 ^ n")
                : QStringLiteral("Index out of range or number of samples unknown"));
    }
}

} // namespace

TEST(clsFourier, RefusesSizesThatAreNotPowersOfTwo)
{
    // 1 is refused along with 0 and negative sizes, so the smallest size accepted is 2.
    for (int size : {1, 0, -4, 1000, 3}) {
        SCOPED_TRACE(size);
        clsFourier fourier;
        expectFailure([&] { fourier.setNumberOfSamples(size); }, 380);
    }
    for (int size : {2, 1024}) {
        clsFourier fourier;
        EXPECT_NO_THROW(fourier.setNumberOfSamples(size));
    }
}

TEST(clsFourier, RefusesIndexesOutsideTheTransform)
{
    clsFourier unset;
    // Before a size is set every index is refused, even 1.
    expectFailure([&] { unset.setRealIn(1, 0.0); }, 381);
    expectFailure([&] { unset.ComplexOut(1); }, 381);
    clsFourier fourier;
    fourier.setNumberOfSamples(8);
    // With 8 points the valid indexes are 1 to 8; 0 and 9 fall outside for inputs and outputs
    // alike.
    const std::function<void()> actions[] = {
        [&] { fourier.setRealIn(0, 1.0); }, [&] { fourier.setRealIn(9, 1.0); },
        [&] { fourier.setImagIn(0, 1.0); }, [&] { fourier.setImagIn(9, 1.0); },
        [&] { fourier.RealOut(0); },        [&] { fourier.ImagOut(9); },
        [&] { fourier.ComplexOut(-1); },
    };
    for (const auto& action : actions)
        expectFailure(action, 381);
}

// Against the plain sum X[m] = sum x[n] e^(+2 pi i mn / N), with real inputs halved.
TEST(clsFourier, MatchesTheDirectTransform)
{
    QRandomGenerator random(5);
    for (int size : {2, 8, 64, 1024}) {
        SCOPED_TRACE(size);
        std::vector<std::complex<double>> input(size_t(size), 0.0);
        clsFourier fourier;
        fourier.setNumberOfSamples(size);
        for (int i = 0; i < size; ++i) {
            // Index i + 1 of the transform receives point i of the reference, with values uniform
            // in [-1, 1).
            const double re = random.bounded(2.0) - 1.0;
            const double im = random.bounded(2.0) - 1.0;
            fourier.setRealIn(i + 1, re);
            fourier.setImagIn(i + 1, im);
            input[size_t(i)] = {re / 2.0, im};
        }
        double worst = 0;
        for (int m = 0; m < size; ++m) {
            std::complex<double> expected = 0.0;
            // The O(N²) reference sum; at 1024 points every bin must still agree within 1e-9 in
            // real part, imaginary part and magnitude.
            for (int n = 0; n < size; ++n)
                expected += input[size_t(n)] * std::polar(1.0, 2.0 * M_PI * double(m) * n / size);
            worst = std::max({worst, std::abs(fourier.RealOut(m + 1) - expected.real()),
                              std::abs(fourier.ImagOut(m + 1) - expected.imag()),
                              std::abs(fourier.ComplexOut(m + 1) - std::abs(expected))});
        }
        EXPECT_LT(worst, 1e-9);
    }
}

TEST(clsFourier, ConstantInputGoesToBinZero)
{
    struct Case
    {
        bool window;
        double binZero;
    };
    // Without the window each real input is halved; the Blackman weights add up to
    // 0.42 N - 0.42 here. The window leaks a little beyond its main lobe.
    const Case cases[] = {{false, 512.0}, {true, 0.42 * 1024 - 0.42}};
    // 1024 ones, each halved, sum to 512 in bin 0, which is read as ComplexOut(1); with the
    // Blackman window the sum is 0.42 · 1024 − 0.42 ≈ 429.66.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        clsFourier fourier;
        fourier.setNumberOfSamples(1024);
        fourier.setWithTimeWindow(c.window);
        for (int i = 1; i <= 1024; ++i)
            fourier.setRealIn(i, 1.0);
        EXPECT_NEAR(fourier.ComplexOut(1), c.binZero, 1e-9);
        // Without the window every other index, 2 to 1024, must be zero. With the window, indexes
        // 2–3 and 1023–1024, the bins beside zero on both sides, are skipped, and the rest only
        // need to stay below 0.01.
        for (int i = c.window ? 4 : 2; i <= 1024 - (c.window ? 2 : 0); ++i)
            ASSERT_NEAR(fourier.ComplexOut(i), 0.0, c.window ? 0.01 : 1e-9) << i;
        EXPECT_GE(fourier.Timing(), 0.0f);
    }
}

TEST(clsFourier, ToneOf440HertzPeaksInItsBin)
{
    for (bool window : {true, false}) {
        clsFourier fourier;
        fourier.setNumberOfSamples(1024);
        fourier.setWithTimeWindow(window);
        // Sample i goes to index i + 1, as a 20000-amplitude tone sampled at 44100 Hz.
        for (int i = 0; i < 1024; ++i)
            fourier.setRealIn(i + 1, 20000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        // Only the first 512 indexes, bins 0 to 511, are searched, so the mirrored peak in the
        // upper half cannot be picked.
        int peak = 1;
        for (int i = 1; i <= 512; ++i)
            if (fourier.ComplexOut(i) > fourier.ComplexOut(peak))
                peak = i;
        // 440 Hz * 1024 / 44100 = bin 10.2
        EXPECT_EQ(peak - 1, 10) << window;
    }
}
