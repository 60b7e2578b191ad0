/*
 * Adapts the export's ProgressDisplay calls to the main window by forwarding each one to the
 * window's progress strip, or to the whole window for enabling, through a window reference that
 * must outlive this object.
 */
#include "app/mainprogressdisplay.h"

#include "app/form1.h"

namespace korvo {

MainProgressDisplay::MainProgressDisplay(Form1& window) : m_window(window) {}

int MainProgressDisplay::fullBarWidth() const
{
    return m_window.progressFullWidth();
}

void MainProgressDisplay::showFrame()
{
    m_window.progress().showFrame();
}

void MainProgressDisplay::show(int barWidth, const QString& label)
{
    m_window.progress().show(barWidth, label);
}

void MainProgressDisplay::hide()
{
    m_window.progress().hide();
}

void MainProgressDisplay::setWindowEnabled(bool enabled)
{
    m_window.setEnabled(enabled);
}

} // namespace korvo
