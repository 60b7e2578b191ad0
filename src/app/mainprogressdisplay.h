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
    void setFrameVisible(bool visible) override;
    void setBarWidth(int width) override;
    void setBarVisible(bool visible) override;
    void setLabelText(const QString& text) override;
    void setLabelVisible(bool visible) override;
    void setWindowEnabled(bool enabled) override;

private:
    Form1& m_window;
};

} // namespace korvo
