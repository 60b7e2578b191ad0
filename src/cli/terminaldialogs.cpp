/*
 * Installs itself as the program's dialogs while it lives, printing each message to standard error
 * and answering each question No.
 */
#include "cli/terminaldialogs.h"

namespace korvo {

TerminalDialogs::TerminalDialogs(std::function<void()> beforeMessage)
    : m_beforeMessage(std::move(beforeMessage))
{
    setDialogs(this);
}

TerminalDialogs::~TerminalDialogs()
{
    // Clears the replacement, so dialogs() falls back to its built-in one, not to any earlier
    // replacement.
    setDialogs(nullptr);
}

void TerminalDialogs::message(QWidget*, const QString& text, Icon)
{
    if (m_beforeMessage)
        m_beforeMessage();
    printProblem(text);
}

Dialogs::Answer TerminalDialogs::question(QWidget* parent, const QString& text, Icon icon)
{
    message(parent, text, icon);
    return Answer::No;
}

} // namespace korvo
