#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QScreen;

namespace korvo {

// Gives a control its documented name, so tests and tooltips find it.
template <typename Control> Control* named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Centres the window on the screen; a Wayland compositor places windows itself, so there it
// does nothing. Without a screen the window's own (or the primary) one is used.
void centreOnScreen(QWidget& window, const QScreen* screen = nullptr);
// The same on the screen's area left free by panels, with the window's frame counted.
void centreInAvailableArea(QWidget& window, const QScreen* screen = nullptr);

bool onWayland();

// A window whose close must wait for its work: a close request while busy is remembered and
// carried out (queued) once idle() says the work is over.
class CloseWhenIdle
{
public:
    explicit CloseWhenIdle(QWidget& window);

    // From closeEvent: when busy, ignores the event, remembers the request and returns true.
    bool defer(QCloseEvent* event, bool busy);
    bool pending() const;
    // The work is over: a remembered close runs once the caller has unwound.
    void idle();

private:
    QWidget& m_window;
    bool m_pending = false;
};

} // namespace korvo
