#pragma once

#include <QString>

class QFrame;
class QLabel;

namespace korvo {

// A window's progress strip: a frame, a bar inside it and a label centred on the bar but kept
// inside the frame, so that a short bar's "0% [wav]" stays readable. The window places the
// three controls; the strip shows, sizes and hides them.
class ProgressStrip
{
public:
    ProgressStrip(QFrame& frame, QFrame& bar, QLabel& label);

    // The frame alone.
    void showFrame();
    // Frame, bar of the given width and label at once.
    void show(int barWidth, const QString& label);
    void hide();

private:
    void setFrameVisible(bool visible);
    void setBarWidth(int width);
    void setLabelText(const QString& text);
    void centreLabel();

    QFrame& m_frame;
    QFrame& m_bar;
    QLabel& m_label;
};

} // namespace korvo
