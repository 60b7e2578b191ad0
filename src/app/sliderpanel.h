#pragma once

#include "speech/slidermath.h"

#include <QList>
#include <QObject>

class QLabel;
class QWidget;

namespace korvo {

class ReadingController;
class SvgPicture;
class TwipsPlacement;

// The speed, pitch and volume thumbs on their shared track and the value label shown above a
// dragged thumb. Dragging sets the value at once; the thumbs follow the reading's steps of
// speed and volume (the hotkeys).
class SliderPanel : public QObject
{
    Q_OBJECT

public:
    // Makes the thumbs and the label on the window, which places them.
    SliderPanel(QWidget& window, TwipsPlacement& places);

    // Null until the voice exists; the thumbs do nothing before.
    void setReading(ReadingController* reading);
    QList<QWidget*> controls() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SliderTrack track(const QWidget* thumb) const;
    double left(const QWidget* thumb) const;
    void moveThumb(QWidget* thumb, double left);
    void placeValueLabel(QWidget* thumb);
    void dragged(QWidget* thumb, int value);
    void step(QWidget* thumb, bool up);

    QWidget& m_window;
    TwipsPlacement& m_places;
    SvgPicture* m_speed;
    SvgPicture* m_pitch;
    SvgPicture* m_volume;
    QLabel* m_value;
    ReadingController* m_reading = nullptr;
    QWidget* m_dragged = nullptr;
    double m_dragStart = 0;
};

} // namespace korvo
