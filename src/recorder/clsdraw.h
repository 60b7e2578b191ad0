#pragma once

#include "recorder/clsfourier.h"
#include "recorder/moddraw.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace korvo {

// Draws the waveform and the 22-bar spectrum of a block of 16-bit samples into pictures
// whose whole area is the inner area of the meter.
class clsDraw
{
public:
    static constexpr int kBands = 22;
    static constexpr int kSpectrumSize = 1024;

    clsDraw();
    ~clsDraw();

    // Fills left..right-1, top..bottom-1; an empty or inverted rectangle draws nothing.
    static void DrawRect(QPainter& hdc, int lngLeft, int lngTop, int lngRight, int lngBottom,
                         PlatformColor lngColor);

    // The mean of each column's samples as a white line around the middle, on black.
    void DrawAmplitudes(const qint16* data, qsizetype count, QImage& picVis);
    // Bars that jump up to the loudness of their band and fall back slowly; blocks shorter
    // than 1024 samples draw nothing.
    void DrawFrequencies(const qint16* intSamples, qsizetype count, QImage& picbox);

    const std::array<double, kBands>& bandLevels() const;

private:
    std::array<double, kBands> m_bandLevels{};
    std::unique_ptr<clsFourier> m_fourier;
    std::vector<double> m_bins;
};

// The largest absolute sample over the even (left) and odd (right) positions, or over all
// positions for both when the block is mono. -32768 counts as 32768.
struct ChannelPeaks
{
    int left = 0;
    int right = 0;
};
ChannelPeaks channelPeaks(const qint16* samples, qsizetype count, bool stereo);

// A level bar: the picture cleared to background, then level (0..1) of its width filled in a
// colour from green through orange to red.
void drawLevelBar(QImage& picture, double level, const QColor& background = Qt::black);

} // namespace korvo
