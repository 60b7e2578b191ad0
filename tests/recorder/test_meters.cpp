/*
 * Tests the meter drawing code on plain QImages. It covers clsDraw's waveform and spectrum
 * pictures, the clsSmooth running mean, the colour gradient and the platform colour layout,
 * DrawRect's bounds, and the per-channel peaks that drive the level bars. Sample blocks for the
 * waveform test sit against an unreadable memory page, so any read past a block crashes the test
 * instead of going unseen.
 */
#include "recorder/clsdraw.h"
#include "recorder/clssmooth.h"
#include "recorder/moddraw.h"

#include "core/failure.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace korvo;

namespace {

// Samples that end right before a page nobody may read, so that reading past them crashes.
class GuardedSamples
{
public:
    explicit GuardedSamples(const std::vector<qint16>& samples)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = samples.size() * sizeof(qint16);
        // Whole pages for the samples plus one guard page: with 4096-byte pages, 10 samples (20
        // bytes) take 8192 bytes.
        m_size = (bytes + page - 1) / page * page + page;
        m_memory = static_cast<char*>(
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // The last page gets no access rights, so touching it faults.
        mprotect(m_memory + m_size - page, page, PROT_NONE);
        // The samples end exactly where the guard page starts. With no samples the pointer is the
        // guard page itself, so any read faults.
        m_data = reinterpret_cast<qint16*>(m_memory + m_size - page - bytes);
        std::copy(samples.begin(), samples.end(), m_data);
    }
    ~GuardedSamples()
    {
        munmap(m_memory, m_size);
    }
    const qint16* data() const
    {
        return m_data;
    }

private:
    char* m_memory = nullptr;
    size_t m_size = 0;
    qint16* m_data = nullptr;
};

// Dark blue by default, so pixels the drawers leave alone differ from the black they paint.
QImage picture(int width, int height, QColor fill = Qt::darkBlue)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The rows at which column x is white.
std::vector<int> whiteRows(const QImage& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == Qt::white)
            rows.push_back(y);
    return rows;
}

// The sample rate is fixed at 44100 Hz.
std::vector<qint16> tone(int count, double frequency, double amplitude)
{
    std::vector<qint16> samples(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] =
            qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 44100)));
    return samples;
}

// Both edges of the area are included.
bool allOf(const QImage& image, QRect area, QColor color)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != color)
                return false;
    return true;
}

} // namespace

TEST(DrawAmplitudes, ColumnMeansAreDrawnAroundTheMiddle)
{
    struct Case
    {
        const char* name;
        qint16 value;
        int count;
        int row;
    };
    // 91 x 18 pixels: the middle is row 9, full scale 7 rows away; positive values go down.
    const Case cases[] = {
        {"silence", 0, 5120, 9},
        {"full positive", 32767, 5120, 16},
        {"full negative", -32767, 5120, 2},
        {"half negative", -16384, 1024, 5},
    };
    // In the half-negative case, -16384 is half of full scale, about 3.5 rows above row 9, which
    // lands on row 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = picture(91, 18);
        clsDraw draw;
        const std::vector<qint16> samples(size_t(c.count), c.value);
        draw.DrawAmplitudes(samples.data(), qsizetype(samples.size()), image);
        EXPECT_EQ(whiteRows(image, 45), std::vector<int>{c.row});
        EXPECT_EQ(whiteRows(image, 90), std::vector<int>{9});
        EXPECT_EQ(image.pixelColor(0, 9), Qt::white);
        // Above the trace in columns 40 to 49 every pixel is black: the drawing clears the
        // background.
        EXPECT_TRUE(allOf(image, QRect(40, 0, 10, c.row), Qt::black));
    }
}

// However few samples or wide the picture, no column reads past the block; the columns that
// find it used up stay on the middle line.
TEST(DrawAmplitudes, NeverReadsPastTheBlock)
{
    for (int count : {0, 1, 2, 5, 133, 1023, 1024, 5120}) {
        for (int width : {1, 3, 4, 91, 250, 1000}) {
            SCOPED_TRACE(testing::Message() << count << " samples, " << width << " wide");
            const GuardedSamples samples(std::vector<qint16>(size_t(count), 32767));
            QImage image = picture(width, 18);
            clsDraw draw;
            draw.DrawAmplitudes(samples.data(), count, image);
            // Any samples at all put the first column at full positive scale, row 16.
            if (count > 0 && width > 3) {
                EXPECT_EQ(image.pixelColor(1, 16), Qt::white);
            }
            // With fewer samples than width - 4, column width - 3 has no data left and stays on
            // the middle row.
            if (width > 3 && count < width - 4) {
                EXPECT_EQ(whiteRows(image, width - 3), std::vector<int>{9});
            }
        }
    }
}

TEST(DrawFrequencies, BarsJumpUpAndFallBackSlowly)
{
    clsDraw draw;
    QImage image = picture(91, 100);
    // Bin 21 at 21 * 44100 / 1024 Hz points to 1024-sample transforms. A block one sample short
    // leaves the picture untouched, still dark blue.
    const std::vector<qint16> shortBlock(1023, 30000);
    draw.DrawFrequencies(shortBlock.data(), qsizetype(shortBlock.size()), image);
    EXPECT_TRUE(allOf(image, image.rect(), Qt::darkBlue)) << "a short block draws nothing";

    // Bin 21 (904 Hz) is the first bin of band 4, drawn at x = 20..22.
    const std::vector<qint16> loud = tone(5120, 21 * 44100.0 / 1024, 32000);
    draw.DrawFrequencies(loud.data(), qsizetype(loud.size()), image);
    EXPECT_EQ(draw.bandLevels()[4], 1.0);
    EXPECT_TRUE(allOf(image, QRect(20, 2, 3, 96), QColor(255, 255, 50)));
    EXPECT_TRUE(allOf(image, QRect(20, 0, 3, 2), Qt::black));
    EXPECT_TRUE(allOf(image, QRect(23, 0, 1, 100), Qt::black)) << "gap between bars";
    EXPECT_TRUE(allOf(image, QRect(0, 0, 16, 100), Qt::black)) << "bands 0 to 2 stay empty";
    EXPECT_TRUE(allOf(image, QRect(0, 98, 91, 2), Qt::black)) << "bars end 2 pixels up";

    const std::vector<qint16> silence(5120, 0);
    draw.DrawFrequencies(silence.data(), qsizetype(silence.size()), image);
    // Without a signal a band falls by 0.07 per refresh, so 1.0 becomes 0.93.
    EXPECT_NEAR(draw.bandLevels()[4], 0.93, 1e-12);
    // top = round(100 - 93) - 2; green = round(0.93 * 255)
    EXPECT_TRUE(allOf(image, QRect(20, 0, 3, 5), Qt::black));
    EXPECT_TRUE(allOf(image, QRect(20, 5, 3, 93), QColor(255, 237, 50)));

    // After 14 more refreshes the level would be 1 - 15 * 0.07, below zero, so every bar is gone.
    for (int refresh = 2; refresh <= 15; ++refresh)
        draw.DrawFrequencies(silence.data(), qsizetype(silence.size()), image);
    EXPECT_TRUE(allOf(image, image.rect(), Qt::black)) << "all bars down after 15 refreshes";
}

TEST(clsSmooth, GivesTheMeanOfTheLastValues)
{
    struct Case
    {
        int size;
        std::vector<float> added;
        float mean;
    };
    // Size 3 with 3, 6, 9, 12 keeps 6, 9, 12, mean 9. Fewer values than the size average only
    // those added, and none gives 0.
    const Case cases[] = {
        {3, {3, 6, 9, 12}, 9}, {3, {5}, 5}, {3, {1, 2}, 1.5}, {1, {4, 7}, 7}, {3, {}, 0},
    };
    for (const Case& c : cases) {
        clsSmooth smooth;
        smooth.SmoothNew(c.size);
        for (float value : c.added)
            smooth.SmoothAdd(value);
        EXPECT_EQ(smooth.SmoothGetMax(), c.mean) << c.size << " " << c.added.size();
        // SmoothNew also clears the values already added.
        smooth.SmoothNew(c.size);
        EXPECT_EQ(smooth.SmoothGetMax(), 0.0f);
    }
    clsSmooth smooth;
    // A size of zero is refused with a Failure.
    EXPECT_THROW(smooth.SmoothNew(0), Failure);
}

TEST(ColorGradient, BlendsGreenOrangeRed)
{
    const PlatformColor green = makeColor(0, 255, 0);
    const PlatformColor orange = makeColor(225, 168, 34);
    const PlatformColor red = makeColor(255, 0, 0);
    struct Case
    {
        float fullScale;
        float value;
        int red;
        int green;
        int blue;
    };
    // value / fullScale runs from green at 0 through orange at 0.5 to red at 1. For example,
    // fullScale 2 and value 1 give 0.5, which is orange.
    const Case cases[] = {
        {1, 0, 0, 255, 0},
        {1, 0.5f, 225, 168, 34},
        {1, 1, 255, 0, 0},
        // 112.5 and 211.5 go to the even neighbours.
        {1, 0.25f, 112, 212, 17},
        {2, 1, 225, 168, 34},
        // Past full scale the components are held, not wrapped.
        {1, 1.5f, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ColorParts parts =
            SplitColor(ColorGradient(c.fullScale, c.value, green, orange, red));
        EXPECT_EQ(parts.red, c.red);
        EXPECT_EQ(parts.green, c.green);
        EXPECT_EQ(parts.blue, c.blue);
    }
    // The platform colour keeps red in the low byte and blue in the third: 0x00332211 is red 0x11,
    // green 0x22, blue 0x33.
    const ColorParts parts = SplitColor(0x00332211);
    EXPECT_EQ(parts.red, 0x11);
    EXPECT_EQ(parts.green, 0x22);
    EXPECT_EQ(parts.blue, 0x33);
}

TEST(DrawRect, FillsFromTopLeftUpToBottomRightInThePlatformColour)
{
    QImage image = picture(10, 10, Qt::black);
    {
        QPainter painter(&image);
        // The right and bottom bounds are excluded: (2,3) to (5,7) fills x 2 to 4 and y 3 to 6.
        // 0x0000FF is red in this layout.
        clsDraw::DrawRect(painter, 2, 3, 5, 7, 0x0000FF);
        clsDraw::DrawRect(painter, 8, 8, 8, 10, 0x00FF00);
    }
    EXPECT_TRUE(allOf(image, QRect(2, 3, 3, 4), Qt::red));
    EXPECT_EQ(image.pixelColor(5, 3), Qt::black);
    EXPECT_EQ(image.pixelColor(2, 7), Qt::black);
    EXPECT_TRUE(allOf(image, QRect(8, 8, 1, 2), Qt::black)) << "empty rectangle";
}

TEST(LevelBars, PeaksPerChannel)
{
    struct Case
    {
        std::vector<qint16> samples;
        bool stereo;
        int left;
        int right;
    };
    // Stereo blocks are read as left, right, left, right. -32768 gives 32768, an odd count leaves
    // the last value to the left channel, and mono puts the overall peak on both sides.
    const Case cases[] = {
        {{1, -5, -32768, 7}, true, 32768, 7},
        {{1, -5, -32768, 7}, false, 32768, 32768},
        {{0, 0}, true, 0, 0},
        {{}, true, 0, 0},
        {{-3}, true, 3, 0},
    };
    for (const Case& c : cases) {
        const ChannelPeaks peaks =
            channelPeaks(c.samples.data(), qsizetype(c.samples.size()), c.stereo);
        EXPECT_EQ(peaks.left, c.left);
        EXPECT_EQ(peaks.right, c.right);
    }
}

// As the recorder draws them: the peak (0 counting as 1) through a 3-value smoother, the
// mean over 32768 the share of the bar's width.
TEST(LevelBars, SilenceIsEmptyAndFullScaleIsAFullRedBar)
{
    struct Case
    {
        const char* name;
        qint16 value;
        int filled;
        QColor color;
    };
    // Full scale: 32767 / 32768 of 287 pixels rounds to 287. Half scale: 0.5 gives 143.5, drawn as
    // 144 in orange. Silence counts as a peak of 1, less than a pixel, so nothing is filled.
    const Case cases[] = {
        {"silence", 0, 0, Qt::black},
        {"full-scale square", 32767, 287, QColor(255, 0, 0)},
        {"half scale", 16384, 144, QColor(225, 168, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint16> block(5120);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (i / 50) % 2 ? c.value : qint16(-c.value);
        clsSmooth left;
        left.SmoothNew(3);
        QImage bar = picture(287, 9);
        for (int refresh = 0; refresh < 3; ++refresh) {
            const ChannelPeaks peaks = channelPeaks(block.data(), qsizetype(block.size()), true);
            left.SmoothAdd(float(peaks.left == 0 ? 1 : peaks.left));
            drawLevelBar(bar, left.SmoothGetMax() / 32768.0);
        }
        if (c.filled > 0) {
            EXPECT_TRUE(allOf(bar, QRect(0, 0, c.filled, 9), c.color));
        }
        EXPECT_TRUE(allOf(bar, QRect(c.filled, 0, 287 - c.filled, 9), Qt::black));
    }
}
