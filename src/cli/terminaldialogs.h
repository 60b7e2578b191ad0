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

private:
    std::function<void()> m_beforeMessage;
};

} // namespace korvo
