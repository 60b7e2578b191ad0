#include "export/workers/piecebufferpool.h"

namespace korvo {

namespace {

// More than every worker's pieces waiting for the file at once.
constexpr size_t kMostSpare = 32;
// A piece's sound is about a megabyte; a long line of two-voice text can be far more, and is
// not worth holding on to.
constexpr qsizetype kLargestKept = 16 << 20;

} // namespace

QByteArray PieceBufferPool::take()
{
    if (m_spare.empty())
        return {};
    QByteArray buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void PieceBufferPool::give(QByteArray&& buffer)
{
    if (!buffer.isDetached() || buffer.capacity() > kLargestKept || m_spare.size() >= kMostSpare)
        return;
    // Its room stays.
    buffer.resize(0);
    m_spare.push_back(std::move(buffer));
}

} // namespace korvo
