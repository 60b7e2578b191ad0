#pragma once

#include <QByteArray>

#include <vector>

namespace korvo {

// Buffers for the sound of the pieces being received, lent out and given back once a piece is
// in the file, so that memory touched once serves piece after piece: fresh memory costs a page
// fault for every page it is first written to.
class PieceBufferPool
{
public:
    // An empty buffer, with the room a given-back one had.
    QByteArray take();
    // Kept for the next piece, unless it is shared, unusually large or enough are kept.
    void give(QByteArray&& buffer);

private:
    std::vector<QByteArray> m_spare;
};

} // namespace korvo
