#include "app/mainprogressdisplay.h"

#include "app/form1.h"

namespace korvo {

MainProgressDisplay::MainProgressDisplay(Form1& window) : m_window(window) {}

int MainProgressDisplay::fullBarWidth() const
{
    return m_window.progressFullWidth();
}

void MainProgressDisplay::setFrameVisible(bool visible)
{
    m_window.progress().setFrameVisible(visible);
}

void MainProgressDisplay::setBarWidth(int width)
{
    m_window.progress().setBarWidth(width);
}

void MainProgressDisplay::setBarVisible(bool visible)
{
    m_window.progress().setBarVisible(visible);
}

void MainProgressDisplay::setLabelText(const QString& text)
{
    m_window.progress().setLabelText(text);
}

void MainProgressDisplay::setLabelVisible(bool visible)
{
    m_window.progress().setLabelVisible(visible);
}

void MainProgressDisplay::setWindowEnabled(bool enabled)
{
    m_window.setEnabled(enabled);
}

} // namespace korvo
