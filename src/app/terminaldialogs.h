#pragma once

#include "core/dialogs.h"

#include <functional>

namespace korvo {

// The dialogs of a run without a window: messages go to standard error, every question and
// chooser is answered as if cancelled. Installed for its lifetime.
class TerminalDialogs : public Dialogs
{
public:
    // beforeMessage runs before each message (a progress bar ends its line).
    explicit TerminalDialogs(std::function<void()> beforeMessage = {});
    ~TerminalDialogs() override;

    TerminalDialogs(const TerminalDialogs&) = delete;
    TerminalDialogs& operator=(const TerminalDialogs&) = delete;

    void message(QWidget* parent, const QString& text, Icon icon) override;
    Answer question(QWidget* parent, const QString& text, Icon icon) override;
    std::optional<QString> input(QWidget* parent, const QString& title, const QString& prompt,
                                 const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                         const QString& filter) override;
    std::optional<QFont> font(QWidget* parent, const QFont& initial) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                         int minPoints, int maxPoints) override;

private:
    std::function<void()> m_beforeMessage;
};

// A line on standard error, prefixed with the program's name.
void printProblem(const QString& text);

} // namespace korvo
