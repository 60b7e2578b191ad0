#pragma once

#include "export/progressdisplay.h"

#include <cstdio>

namespace korvo {

// An export's progress on standard error: a bar redrawn in place on a terminal, a line per
// new percentage otherwise (a log, a pipe).
class TerminalProgress : public ProgressDisplay
{
public:
    explicit TerminalProgress(std::FILE* out = stderr);
    ~TerminalProgress() override;

    int fullBarWidth() const override;
    void showFrame() override;
    void show(int barWidth, const QString& label) override;
    void hide() override;
    void setWindowEnabled(bool enabled) override;

    // Ends a bar's line before other output.
    void finishLine();

private:
    std::FILE* m_out;
    bool m_terminal;
    QString m_shown;
    bool m_lineOpen = false;
};

} // namespace korvo
