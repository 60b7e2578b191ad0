#pragma once

#include <QByteArray>
#include <QString>

namespace korvo {

// The readable text of one (X)HTML document, as a browser without scripts would lay it out in
// lines: every heading, paragraph, list item, table row and other block on a line of its own
// (table cells apart by a tab), runs of white space as one space, no markup. Scripts, styles,
// the head and ruby annotations are dropped; HTML's named entities are understood without a
// DTD; nothing outside the document is loaded.
class XhtmlText
{
public:
    // Reads document and appends its non-empty lines, trimmed, to text, each ending in LF (into
    // the caller's string, which saves a copy of every chapter of a book).
    XhtmlText(const QByteArray& document, QString& text);

    // False when the document is not well-formed; text then holds the text before the fault.
    bool isWellFormed() const;
    // The line of the document where the fault was found.
    qint64 faultLine() const;

private:
    bool m_wellFormed = true;
    qint64 m_faultLine = 0;
};

} // namespace korvo
