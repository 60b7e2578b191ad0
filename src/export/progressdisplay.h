#pragma once

#include <QString>

namespace korvo {

// The program's progress display as an export sees it: the frame Shape2, the bar Shape1 inside
// it and the label Label3 centred on the bar. Widths are in the units of fullBarWidth(). The
// main window and the command line implement it; tests use a recording one.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay();

    // The bar's width when full (recorded at start-up).
    virtual int fullBarWidth() const = 0;
    // The frame alone, before any progress.
    virtual void showFrame() = 0;
    // The frame, the bar at barWidth and the label centred on it.
    virtual void show(int barWidth, const QString& label) = 0;
    virtual void hide() = 0;
    // While an export runs the main window takes no input; it keeps painting.
    virtual void setWindowEnabled(bool enabled) = 0;
};

} // namespace korvo
