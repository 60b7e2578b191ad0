/*
 * Polls on a timer whether a screen's size text, built from its geometry and logical DPI, differs
 * from the text captured by watch, and emits resolutionChanged on each tick where it does. The
 * timer runs only after watch, and the signal repeats every tick until watch captures the new
 * size.
 */
#include "app/screenwatch.h"

#include "app/windowlayout.h"

#include <QScreen>
#include <QWidget>

namespace korvo {

namespace {
constexpr int kIntervalMs = 3000;
}

ScreenWatch::ScreenWatch(QWidget& window) : m_window(window)
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (changed())
            emit resolutionChanged();
    });
}

// No screen gives an empty text.
QString ScreenWatch::sizeText(const QScreen* screen) const
{
    if (!screen)
        return {};
    return WindowLayout::screenSizeText(screen->geometry().size(), screen->logicalDotsPerInchX(),
                                        screen->logicalDotsPerInchY());
}

void ScreenWatch::watch(QScreen* screen)
{
    m_screen = screen;
    m_size = sizeText(screen);
    m_timer.start(kIntervalMs);
}

bool ScreenWatch::changed() const
{
    // If the watched screen has gone away, the window's present screen is compared with the stored
    // text instead.
    const QScreen* watched = m_screen ? m_screen.data() : m_window.screen();
    return sizeText(watched) != m_size;
}

void ScreenWatch::stop()
{
    m_timer.stop();
}

} // namespace korvo
