/*
 * Draws export progress on a stream: on a terminal, a 40-character bar redrawn in place with a
 * carriage return; elsewhere, one plain line per new label. m_lineOpen records that a bar line
 * still lacks its newline, so finishLine, hide and the destructor end that line only once.
 */
#include "cli/terminalprogress.h"

#include <QString>

#include <algorithm>

#include <unistd.h>

namespace korvo {

namespace {
// The bar's width in characters, and so in the export's width units.
constexpr int kBarCharacters = 40;
} // namespace

TerminalProgress::TerminalProgress(std::FILE* out)
    : m_out(out), m_terminal(::isatty(::fileno(out)) == 1)
{
}

TerminalProgress::~TerminalProgress()
{
    finishLine();
}

int TerminalProgress::fullBarWidth() const
{
    return kBarCharacters;
}

void TerminalProgress::showFrame() {}

void TerminalProgress::show(int barWidth, const QString& label)
{
    // Only a changed label is drawn, so a new bar width that comes with the same label shows
    // nothing.
    if (label == m_shown)
        return;
    m_shown = label;
    const QByteArray text = label.toUtf8();
    if (!m_terminal) {
        std::fprintf(m_out, "%s\n", text.constData());
        std::fflush(m_out);
        return;
    }
    const int width = std::clamp(barWidth, 0, kBarCharacters);
    const QByteArray bar = QByteArray(width, '#') + QByteArray(kBarCharacters - width, '.');
    std::fprintf(m_out, "\r[%s] %-12s", bar.constData(), text.constData());
    std::fflush(m_out);
    m_lineOpen = true;
}

void TerminalProgress::hide()
{
    finishLine();
}

void TerminalProgress::setWindowEnabled(bool) {}

void TerminalProgress::finishLine()
{
    if (!m_lineOpen)
        return;
    m_lineOpen = false;
    std::fprintf(m_out, "\n");
    std::fflush(m_out);
}

} // namespace korvo
