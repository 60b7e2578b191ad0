#pragma once

#include <QObject>
#include <QPointF>

class QWidget;

namespace korvo {

// Moves a frameless window while one of its handles (the skin, the title strip) is dragged;
// on Wayland the compositor moves it.
class WindowDragger : public QObject
{
    Q_OBJECT

public:
    explicit WindowDragger(QWidget& window);

    // The handle's mouse presses, moves and releases are the dragger's from now on.
    void watch(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    QPointF m_dragStart;
    bool m_dragging = false;
};

} // namespace korvo
