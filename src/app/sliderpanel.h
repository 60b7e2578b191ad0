#pragma once

#include "speech/slidermath.h"

#include <QList>
#include <QObject>

class QLabel;
class QWidget;

namespace korvo {

class Form1;
class ReadingController;
class SvgPicture;

// The speed, pitch and volume thumbs on their shared track and the value label shown above a
// dragged thumb. Dragging sets the value at once; the hotkeys step speed and volume.
class SliderPanel : public QObject
{
    Q_OBJECT

public:
    // Makes the thumbs and the label on the window, which places them.
    explicit SliderPanel(Form1& window);

    // Null until the voice exists; the thumbs do nothing before.
    void setReading(ReadingController* reading);
    QList<QWidget*> controls() const;

    void speedStep(bool up);
    void volumeStep(bool up);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SliderTrack track(const QWidget* thumb) const;
    double left(const QWidget* thumb) const;
    void moveThumb(QWidget* thumb, double left);
    void placeValueLabel(QWidget* thumb);
    void dragged(QWidget* thumb, int value);

    Form1& m_window;
    SvgPicture* m_speed;
    SvgPicture* m_pitch;
    SvgPicture* m_volume;
    QLabel* m_value;
    ReadingController* m_reading = nullptr;
    QWidget* m_dragged = nullptr;
    double m_dragStart = 0;
};

} // namespace korvo
