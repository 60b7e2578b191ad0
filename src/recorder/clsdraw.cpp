/*
 * Renders meter pictures from blocks of 16-bit samples. DrawAmplitudes averages consecutive
 * samples per pixel column into a white polyline. DrawFrequencies transforms the first 1024
 * samples, groups the bins into 22 bands and keeps a falling peak level per band in m_bandLevels,
 * which carries over from one call to the next. channelPeaks and drawLevelBar serve the level
 * meters.
 */
#include "recorder/clsdraw.h"

#include "core/numbers.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdlib>

namespace korvo {

clsDraw::clsDraw() = default;

clsDraw::~clsDraw() = default;

const std::array<double, clsDraw::kBands>& clsDraw::bandLevels() const
{
    return m_bandLevels;
}

void clsDraw::DrawRect(QPainter& hdc, int lngLeft, int lngTop, int lngRight, int lngBottom,
                       PlatformColor lngColor)
{
    if (lngRight <= lngLeft || lngBottom <= lngTop)
        return;
    hdc.fillRect(QRect(lngLeft, lngTop, lngRight - lngLeft, lngBottom - lngTop),
                 qColorOf(lngColor));
}

void clsDraw::DrawAmplitudes(const qint16* data, qsizetype count, QImage& picVis)
{
    const int width = picVis.width();
    const int height = picVis.height();
    if (width <= 0 || height <= 0)
        return;
    QPainter painter(&picVis);
    painter.fillRect(picVis.rect(), Qt::black);

    const int middle = height / 2;
    if (!data)
        count = 0;
    // With few samples a column still takes one, so that no column divides by zero.
    const qsizetype perColumn =
        qMax<qsizetype>(1, qsizetype(roundHalfEven(double(count - 1) / width)));
    // Three columns are kept for the fixed points at x = 0 and at the right end; a picture 3 wide
    // or narrower draws only those points on the middle line.
    const int columns = width - 3;

    QPolygon line;
    line.reserve(qMax(0, columns) + 3);
    line.append(QPoint(0, middle));
    qsizetype next = 0;
    for (int x = 1; x <= columns; ++x) {
        // The last columns may find the block used up; they stay on the middle line.
        const qsizetype end = qMin(count, next + perColumn);
        double value = 0.0;
        if (end > next) {
            double sum = 0.0;
            for (qsizetype i = next; i < end; ++i)
                sum += data[i];
            value = qBound(-1.0, sum / double(end - next) / 32767.0, 1.0);
        }
        next = end;
        // The mean is scaled to -1..1 and placed at middle + value*(middle-2): at height 100, a
        // full positive mean lands on y = 98.
        line.append(QPoint(x, int(roundHalfEven(value * (middle - 2) + middle))));
    }
    line.append(QPoint(qMax(0, columns) + 1, middle));
    line.append(QPoint(qMax(0, columns) + 2, middle));
    painter.setPen(QPen(Qt::white, 0));
    painter.drawPolyline(line);
}

void clsDraw::DrawFrequencies(const qint16* intSamples, qsizetype count, QImage& picbox)
{
    if (!intSamples || count < kSpectrumSize)
        return;
    // The transform and the bin buffer are created on first use and kept for every later call.
    if (!m_fourier) {
        m_fourier = std::make_unique<clsFourier>();
        m_fourier->setNumberOfSamples(kSpectrumSize);
        m_fourier->setWithTimeWindow(true);
        m_bins.resize(kSpectrumSize / 2 + 1);
    }
    for (int i = 0; i < kSpectrumSize; ++i)
        m_fourier->setRealIn(i + 1, intSamples[i]);

    for (double& level : m_bandLevels)
        level = qMax(0.0, level - 0.07);
    for (size_t i = 0; i < m_bins.size(); ++i) {
        const double magnitude = m_fourier->ComplexOut(qint32(i) + 1) / 256.0 / 32767.0;
        // Magnitudes are capped at 0.2 and rescaled to 0..1.
        m_bins[i] = qMin(magnitude, 0.2) / 0.2;
    }
    double running = 0.0;
    for (int band = 0; band < kBands; ++band) {
        double sum = 0.0;
        // Band b sums bins 5b+1 to 5b+4, so band 0 covers bins 1 to 4 and band 21 covers bins 106
        // to 109. Bin 0 and every fifth bin are left out.
        for (int bin = 1 + 5 * band; bin <= 4 + 5 * band; ++bin)
            sum += m_bins[size_t(bin)];
        const float shape = 0.5f * (1.0f - std::cos(6.2831855f * float(band + 3) / 25.0f));
        // running carries over from band to band, weighted by a raised-cosine shape.
        running = (running + sum) * (1.0 + double(shape)) / 3.0;
        double& level = m_bandLevels[size_t(band)];
        if (running > level)
            level = running;
        if (level > 1.0)
            level = 1.0;
    }

    const int height = picbox.height();
    if (picbox.width() <= 0 || height <= 0)
        return;
    QPainter painter(&picbox);
    painter.fillRect(picbox.rect(), Qt::black);
    for (int band = 0; band < kBands; ++band) {
        const double level = m_bandLevels[size_t(band)];
        const PlatformColor color = makeColor(255, int(roundHalfEven(level * 255.0)), 50);
        // Example: at height 50 and level 0.5, top is 25-2 = 23 and the bar fills rows 23 to 47.
        // At level 0, top is 48, equal to the bottom, so DrawRect draws nothing.
        const int top = qMax(2, qMin(height, int(roundHalfEven(height - height * level))) - 2);
        DrawRect(painter, 4 * band + 4, top, 4 * band + 7, height - 2, color);
    }
}

ChannelPeaks channelPeaks(const qint16* samples, qsizetype count, bool stereo)
{
    ChannelPeaks peaks;
    if (!samples)
        return peaks;
    for (qsizetype i = 0; i < count; ++i) {
        // Taken as an int, so -32768 becomes 32768 without overflowing.
        const int magnitude = std::abs(int(samples[i]));
        if (!stereo || i % 2 == 0)
            peaks.left = qMax(peaks.left, magnitude);
        if (!stereo || i % 2 == 1)
            peaks.right = qMax(peaks.right, magnitude);
    }
    return peaks;
}

void drawLevelBar(QImage& picture, double level, const QColor& background)
{
    if (picture.isNull())
        return;
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), background);
    const PlatformColor color = ColorGradient(1.0f, float(level), makeColor(0, 255, 0),
                                              makeColor(225, 168, 34), makeColor(255, 0, 0));
    // The filled width is level times the picture width, rounded; the full height is filled.
    clsDraw::DrawRect(painter, 0, 0, int(roundHalfEven(level * picture.width())),
                      int(roundHalfEven(double(picture.height()))), color);
}

} // namespace korvo
