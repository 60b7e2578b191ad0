/*
 * Reads peak levels out of raw WAV sample data held elsewhere: the view keeps only a pointer and a
 * copy of the layout, and level decodes each channel of one frame as 8-bit unsigned or otherwise
 * 16-bit signed.
 */
#include "mp3/pcmview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvo {

PcmView::PcmView(const uchar* data, const WavLayout& layout) : m_data(data), m_layout(layout) {}

int PcmView::level(qint64 frame) const
{
    const uchar* sample = m_data + frame * m_layout.blockAlign;
    int loudest = 0;
    for (int channel = 0; channel < m_layout.channels; ++channel) {
        int value = 0;
        if (m_layout.bits == 8) {
            // 8-bit WAV samples are unsigned around 128; scaling by 256 puts them on the 16-bit
            // range, so 0 gives 32768.
            value = (int(sample[channel]) - 128) * 256;
        } else {
            qint16 word;
            // memcpy avoids an unaligned 16-bit read.
            std::memcpy(&word, sample + 2 * channel, 2);
            value = word;
        }
        loudest = std::max(loudest, std::abs(value));
    }
    return loudest;
}

const WavLayout& PcmView::layout() const
{
    return m_layout;
}

} // namespace korvo
