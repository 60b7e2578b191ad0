#pragma once

#include "export/progressdisplay.h"

namespace korvo {

class Form1;

// The export's progress on the main window's progress strip.
class MainProgressDisplay : public ProgressDisplay
{
public:
    explicit MainProgressDisplay(Form1& window);

    int fullBarWidth() const override;
    void showFrame() override;
    void show(int barWidth, const QString& label) override;
    void hide() override;
    void setWindowEnabled(bool enabled) override;

private:
    Form1& m_window;
};

} // namespace korvo
