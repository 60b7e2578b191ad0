/*
 * Turns an (X)HTML document into plain lines by streaming it through QXmlStreamReader and looking
 * each element up in a sorted table that gives it a role. Block and preformatted elements end the
 * current line at both tags, cells add a tab, and preformatted elements keep their line breaks.
 * Dropped elements hide everything inside them, tracked by a depth counter. LineCollector writes
 * straight into the caller's string and remembers where the current line starts, so endLine can
 * trim that line and remove it when it is empty. After the stream ends, a last endLine flushes the
 * final line, and any reader error is recorded with its line.
 */
#include "documents/xhtmltext.h"

#include "documents/htmlentityresolver.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace korvo {

namespace {

// Block and Preformatted end a line at their start and end tags. Cell only adds a tab at its
// start. Dropped hides its whole subtree, text included.
enum class Role { Block, Cell, Preformatted, Dropped };

// Rows must stay in ascending order of name under a case-insensitive comparison; a row out of
// order can make lower_bound in elementOf miss it or its neighbours.
struct Element
{
    const char* name;
    Role role;
};

// Sorted by name for the binary search.
const Element kElements[] = {
    {"address", Role::Block},    {"article", Role::Block}, {"aside", Role::Block},
    {"blockquote", Role::Block}, {"body", Role::Block},    {"br", Role::Block},
    {"caption", Role::Block},    {"center", Role::Block},  {"dd", Role::Block},
    {"details", Role::Block},    {"dialog", Role::Block},  {"div", Role::Block},
    {"dl", Role::Block},         {"dt", Role::Block},      {"fieldset", Role::Block},
    {"figcaption", Role::Block}, {"figure", Role::Block},  {"footer", Role::Block},
    {"form", Role::Block},       {"h1", Role::Block},      {"h2", Role::Block},
    {"h3", Role::Block},         {"h4", Role::Block},      {"h5", Role::Block},
    {"h6", Role::Block},         {"head", Role::Dropped},  {"header", Role::Block},
    {"hgroup", Role::Block},     {"hr", Role::Block},      {"legend", Role::Block},
    {"li", Role::Block},         {"main", Role::Block},    {"nav", Role::Block},
    {"ol", Role::Block},         {"p", Role::Block},       {"pre", Role::Preformatted},
    {"rp", Role::Dropped},       {"rt", Role::Dropped},    {"script", Role::Dropped},
    {"section", Role::Block},    {"style", Role::Dropped}, {"summary", Role::Block},
    {"table", Role::Block},      {"tbody", Role::Block},   {"td", Role::Cell},
    {"template", Role::Dropped}, {"tfoot", Role::Block},   {"th", Role::Cell},
    {"thead", Role::Block},      {"title", Role::Dropped}, {"tr", Role::Block},
    {"ul", Role::Block},
};

// The role of an element by its local name in any case; inline elements have none.
const Element* elementOf(QStringView qualifiedName)
{
    // Drops any prefix: "epub:div" gives "div". Without a colon lastIndexOf gives -1, so mid(0)
    // keeps the whole name.
    const QStringView name = qualifiedName.mid(qualifiedName.lastIndexOf(QLatin1Char(':')) + 1);
    // Orders entries against the key the same case-insensitive way the table is sorted, as
    // lower_bound requires.
    const auto less = [](const Element& element, QStringView key) {
        return QLatin1String(element.name).compare(key, Qt::CaseInsensitive) < 0;
    };
    // lower_bound gives the first entry not less than the name, which may be a different one.
    // "span" lands on "style", so the equality check below is needed.
    const auto found = std::lower_bound(std::begin(kElements), std::end(kElements), name, less);
    if (found == std::end(kElements) ||
        QLatin1String(found->name).compare(name, Qt::CaseInsensitive))
        return nullptr;
    return found;
}

// Only these ASCII spaces collapse. Other spaces, such as U+00A0, stay in the text, although
// endLine's isSpace still trims them at line ends.
bool isLayoutSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// Collects text into lines the way a browser lays out blocks, straight into one string: books
// are long.
class LineCollector
{
public:
    // The line starts at the string's current end, so text the caller already holds is never
    // trimmed or removed.
    explicit LineCollector(QString& text) : m_text(text), m_lineStart(text.size()) {}

    // Collapses each run of layout space into one space, written only before the next visible
    // character, so a trailing space is never written. m_space carries over between calls, so "a "
    // followed by "b" gives "a b".
    void addText(QStringView text, bool preformatted)
    {
        if (preformatted) {
            addPreformatted(text);
            return;
        }
        const qsizetype start = m_text.size();
        // Worst case: every character plus one pending space from an earlier call. Within one
        // call, each space written stands for at least one space read, so the output never
        // outgrows this.
        m_text.resize(start + text.size() + 1);
        // The pointers are taken after the resize, because resizing may move the buffer.
        QChar* const lineStart = m_text.data() + m_lineStart;
        QChar* out = m_text.data() + start;
        for (const QChar c : text) {
            if (isLayoutSpace(c)) {
                // A space at the very start of the line is forgotten, so lines never begin with
                // one.
                m_space = out != lineStart;
                continue;
            }
            if (m_space)
                *out++ = QLatin1Char(' ');
            m_space = false;
            *out++ = c;
        }
        // Cuts off the part of the reservation that was not used.
        m_text.truncate(out - m_text.data());
    }

    // A tab goes in only when the line already holds something, so the first cell of a row gets
    // none. The pending space is dropped so that no space sits beside the tab.
    void nextCell()
    {
        if (m_text.size() > m_lineStart)
            m_text += QLatin1Char('\t');
        m_space = false;
    }

    // Trims the current line at both ends with QChar::isSpace, which also removes tabs from cells.
    // A line that is empty after trimming leaves no LF, so neighbouring blocks never produce blank
    // lines: "\tA  " becomes "A\n", and "  " becomes nothing.
    void endLine()
    {
        qsizetype end = m_text.size();
        while (end > m_lineStart && m_text.at(end - 1).isSpace())
            --end;
        qsizetype begin = m_lineStart;
        while (begin < end && m_text.at(begin).isSpace())
            ++begin;
        m_text.truncate(end);
        if (begin < end) {
            // The leading space is removed after the truncate, so the end index used there stays
            // valid. The line then moves left by the number of spaces removed.
            m_text.remove(m_lineStart, begin - m_lineStart);
            m_text += QLatin1Char('\n');
        }
        m_lineStart = m_text.size();
        m_space = false;
    }

private:
    // Each LF ends a line through endLine, which still trims the line and drops it when blank. CR
    // is skipped so that CRLF counts as one break. Tabs and spaces are copied as they are.
    void addPreformatted(QStringView text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                endLine();
            else if (c != QLatin1Char('\r'))
                m_text += c;
        }
    }

    QString& m_text;
    // Index in m_text where the unfinished current line begins.
    qsizetype m_lineStart;
    // A layout space was seen after visible text on this line and is still to be written.
    bool m_space = false;
};

} // namespace

XhtmlText::XhtmlText(const QByteArray& document, QString& text)
{
    // An empty file is an empty chapter, not a broken one.
    if (document.trimmed().isEmpty())
        return;
    QXmlStreamReader reader(document);
    // Books use prefixes such as epub: without always declaring them; names are all we need.
    reader.setNamespaceProcessing(false);
    HtmlEntityResolver entities;
    reader.setEntityResolver(&entities);

    LineCollector collector(text);
    // Counts the open elements inside a dropped element, the dropped element included, whatever
    // their names. Text resumes only when the dropped element closes: for
    // <script><b>x</b></script> the count goes 1, 2, 1, 0.
    int droppedDepth = 0;
    // A depth counter, so the end of a pre nested inside another pre does not end the outer one's
    // preformatting.
    int preformattedDepth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (droppedDepth > 0) {
                ++droppedDepth;
                break;
            }
            const Element* element = elementOf(reader.qualifiedName());
            if (!element)
                break;
            // Block and Preformatted both end the line before their content; Cell only separates.
            if (element->role == Role::Dropped)
                droppedDepth = 1;
            else if (element->role == Role::Cell)
                collector.nextCell();
            else
                collector.endLine();
            if (element->role == Role::Preformatted)
                ++preformattedDepth;
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (droppedDepth > 0) {
                --droppedDepth;
                break;
            }
            const Element* element = elementOf(reader.qualifiedName());
            // A cell's end tag leaves the row's line open. An unknown, inline element does
            // nothing, so inline markup never splits text.
            if (!element || element->role == Role::Cell)
                break;
            if (element->role == Role::Preformatted)
                --preformattedDepth;
            collector.endLine();
            break;
        }
        case QXmlStreamReader::Characters:
            if (droppedDepth == 0)
                collector.addText(reader.text(), preformattedDepth > 0);
            break;
        default:
            break;
        }
    }
    // Flushes text that no block end closed, such as text after the last block or text cut short
    // by an error.
    collector.endLine();
    // On an error atEnd turns true and the loop stops, so text holds only the lines before the
    // fault.
    if (reader.hasError()) {
        m_wellFormed = false;
        m_faultLine = reader.lineNumber();
    }
}

bool XhtmlText::isWellFormed() const
{
    return m_wellFormed;
}

qint64 XhtmlText::faultLine() const
{
    return m_faultLine;
}

} // namespace korvo
