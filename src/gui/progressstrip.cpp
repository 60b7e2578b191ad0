/*
 * Keeps the three controls of a progress strip in step: show and hide change their visibility
 * together, and any change of bar width or label text moves the label back to the centre.
 */
#include "gui/progressstrip.h"

#include <QFrame>
#include <QLabel>

#include <algorithm>

namespace korvo {

ProgressStrip::ProgressStrip(QFrame& frame, QFrame& bar, QLabel& label)
    : m_frame(frame), m_bar(bar), m_label(label)
{
}

void ProgressStrip::setFrameVisible(bool visible)
{
    m_frame.setVisible(visible);
    if (visible) {
        // The frame, bar and label are raised in that order, so the label stays on top of the bar
        // and both stay above the frame.
        m_frame.raise();
        m_bar.raise();
        m_label.raise();
    }
}

void ProgressStrip::setBarWidth(int width)
{
    m_bar.resize(width, m_bar.height());
    centreLabel();
}

void ProgressStrip::setLabelText(const QString& text)
{
    m_label.setText(text);
    // adjustSize runs first because centreLabel places the label by its new width.
    m_label.adjustSize();
    centreLabel();
}

void ProgressStrip::showFrame()
{
    setFrameVisible(true);
}

void ProgressStrip::show(int barWidth, const QString& label)
{
    setFrameVisible(true);
    setBarWidth(barWidth);
    m_bar.setVisible(true);
    setLabelText(label);
    m_label.setVisible(true);
    m_label.raise();
}

void ProgressStrip::hide()
{
    m_bar.setVisible(false);
    m_label.setVisible(false);
    setFrameVisible(false);
}

void ProgressStrip::centreLabel()
{
    QWidget* area = m_label.parentWidget();
    if (!area)
        return;
    // The bar and the frame may sit in other parents than the label.
    const auto inArea = [area](const QWidget& control) {
        QWidget* parent = control.parentWidget();
        const QRect place = control.geometry();
        return parent == area ? place : QRect(parent->mapTo(area, place.topLeft()), place.size());
    };
    const QRect bar = inArea(m_bar);
    const QRect frame = inArea(m_frame);
    const int centred = bar.left() + (bar.width() - m_label.width()) / 2;
    // Example: with a bar at x 10 that is 20 wide, a label 60 wide and a frame from 0 to 199,
    // centred is 10 + (20 - 60) / 2 = -10 and the upper bound is 199 - 1 - 60 = 138, so the label
    // goes to the lower bound, 2.
    const int left =
        std::max(frame.left() + 2, std::min(centred, frame.right() - 1 - m_label.width()));
    m_label.move(left, bar.top() + (bar.height() - m_label.height()) / 2);
}

} // namespace korvo
