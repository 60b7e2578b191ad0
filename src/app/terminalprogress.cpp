/*
 * Shows progress as text. On a terminal, one line holds a 40-character bar and the label, and each
 * new label redraws that line in place with a carriage return. Elsewhere, each new label is
 * printed as a plain line. setBarWidth only records the width, and the bar is drawn with the next
 * changed label. finishLine ends an open line; hiding the frame and the destructor both call it.
 */
#include "app/terminalprogress.h"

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

void TerminalProgress::setFrameVisible(bool visible)
{
    if (!visible)
        finishLine();
}

void TerminalProgress::setBarWidth(int width)
{
    // Clamped so the two runs in setLabelText always add up to 40: a width of 55 draws 40 '#'
    // characters, and -3 draws none.
    m_barWidth = std::clamp(width, 0, kBarCharacters);
}

void TerminalProgress::setBarVisible(bool) {}

void TerminalProgress::setLabelText(const QString& text)
{
    if (text == m_shown)
        return;
    m_shown = text;
    const QByteArray label = text.toUtf8();
    if (!m_terminal) {
        std::fprintf(m_out, "%s\n", label.constData());
        std::fflush(m_out);
        return;
    }
    const QByteArray bar =
        QByteArray(m_barWidth, '#') + QByteArray(kBarCharacters - m_barWidth, '.');
    // The label is padded to 12 columns, so a shorter label covers what remains of an earlier one
    // of up to 12 characters.
    std::fprintf(m_out, "\r[%s] %-12s", bar.constData(), label.constData());
    std::fflush(m_out);
    m_lineOpen = true;
}

void TerminalProgress::setLabelVisible(bool) {}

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
