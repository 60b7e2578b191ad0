#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace korvo {

// Collects many small strings and joins them once, when the whole text is wanted.
class CStringBuilder
{
public:
    CStringBuilder();
    ~CStringBuilder();
    CStringBuilder(const CStringBuilder&) = delete;
    CStringBuilder& operator=(const CStringBuilder&) = delete;

    void Append(const QString& piece);
    // All pieces joined with nothing between them; empty when there are none.
    QString toString() const;
    // Forgets every piece and releases their memory.
    void Reset();

    qint32 pieceCount() const;

private:
    QStringList m_pieces;
    qint32 m_pieceCount = 0;
};

} // namespace korvo
