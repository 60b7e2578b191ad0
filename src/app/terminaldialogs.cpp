/*
 * Stands in for the program's dialogs when there is no window. Messages and questions print a line
 * to standard error; every other request returns an empty or absent result, as a cancelled dialog
 * would. The object installs itself through setDialogs when built and clears the installation with
 * nullptr when destroyed.
 */
#include "app/terminaldialogs.h"

#include <cstdio>

namespace korvo {

void printProblem(const QString& text)
{
    // Flushed so the line shows before any later output, whatever the stream's buffering.
    std::fprintf(stderr, "%s: %s\n", qPrintable(applicationTitle()), text.toUtf8().constData());
    std::fflush(stderr);
}

TerminalDialogs::TerminalDialogs(std::function<void()> beforeMessage)
    : m_beforeMessage(std::move(beforeMessage))
{
    setDialogs(this);
}

TerminalDialogs::~TerminalDialogs()
{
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
    // Printed like a message, then answered No, as if the user declined.
    return Answer::No;
}

std::optional<QString> TerminalDialogs::input(QWidget*, const QString&, const QString&,
                                              const QString&)
{
    return std::nullopt;
}

QString TerminalDialogs::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

QString TerminalDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

std::optional<QFont> TerminalDialogs::font(QWidget*, const QFont&)
{
    return std::nullopt;
}

std::optional<QColor> TerminalDialogs::color(QWidget*, const QColor&)
{
    return std::nullopt;
}

std::optional<Dialogs::ColouredFont> TerminalDialogs::textFont(QWidget*, const ColouredFont&, int,
                                                               int)
{
    return std::nullopt;
}

} // namespace korvo
