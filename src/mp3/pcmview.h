#pragma once

#include "core/wavheader.h"

#include <QtGlobal>

namespace korvo {

// The sample frames of a WAV file's data, read for where the sound pauses.
class PcmView
{
public:
    PcmView(const uchar* data, const WavLayout& layout);

    // The loudest channel of a sample frame, 0..32768.
    int level(qint64 frame) const;
    const WavLayout& layout() const;

private:
    const uchar* m_data;
    WavLayout m_layout;
};

} // namespace korvo
