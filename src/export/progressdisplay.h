#pragma once

#include <QString>

namespace korvo {

// The main window's progress display as an export sees it: the frame Shape2, the bar Shape1
// inside it and the label Label3 centred on the bar. Widths are in the units of
// fullBarWidth(). The main window implements it; tests use a recording one.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay();

    // The bar's width when full (recorded at start-up).
    virtual int fullBarWidth() const = 0;
    virtual void setFrameVisible(bool visible) = 0;
    virtual void setBarWidth(int width) = 0;
    virtual void setBarVisible(bool visible) = 0;
    // Also centres the label on the bar.
    virtual void setLabelText(const QString& text) = 0;
    virtual void setLabelVisible(bool visible) = 0;
    // While an export runs the main window takes no input; it keeps painting.
    virtual void setWindowEnabled(bool enabled) = 0;
};

} // namespace korvo
