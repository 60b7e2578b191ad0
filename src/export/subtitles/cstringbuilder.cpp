/*
 * Collects pieces in a list and concatenates them in a single pass when toString is called. Append
 * throws before its count would pass the qint32 limit, and Reset empties the list and zeroes the
 * count.
 */
#include "export/subtitles/cstringbuilder.h"

#include "core/failure.h"

#include <limits>

namespace korvo {

namespace {
} // namespace

CStringBuilder::CStringBuilder() = default;

CStringBuilder::~CStringBuilder()
{
    Reset();
}

void CStringBuilder::Append(const QString& piece)
{
    // The check comes before the append, so a throw leaves both the list and the count unchanged.
    if (m_pieceCount == std::numeric_limits<qint32>::max())
        throw Failure(FailureNumber::kOverflow);
    m_pieces.append(piece);
    ++m_pieceCount;
}

QString CStringBuilder::toString() const
{
    if (m_pieceCount == 0)
        return QString();
    // Summing the lengths first lets one reserve hold the result, so the joins below never
    // reallocate.
    qsizetype length = 0;
    for (const QString& piece : m_pieces)
        length += piece.size();
    QString joined;
    joined.reserve(length);
    for (const QString& piece : m_pieces)
        joined += piece;
    return joined;
}

void CStringBuilder::Reset()
{
    m_pieces = QStringList();
    m_pieceCount = 0;
}

qint32 CStringBuilder::pieceCount() const
{
    return m_pieceCount;
}

} // namespace korvo
