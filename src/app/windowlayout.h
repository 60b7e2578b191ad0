#pragma once

#include "app/layoutscale.h"

#include <algorithm>
#include <iterator>

#include <QHash>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

namespace korvo {

// Where the main window and its controls go, in twips: the skin's design places, scaled to the
// screen. It knows no widgets; the window applies its places.
class WindowLayout
{
public:
    // The design: a window of 939 x 719 pixels at 96 dots per inch.
    WindowLayout();

    QRectF window() const;
    // An empty rectangle for a control the design does not name.
    QRectF place(const QString& control) const;
    void setPlace(const QString& control, const QRectF& twips);
    QStringList controls() const;

    // The scale for a screen of that many pixels at those densities.
    static LayoutScale scaleFor(QSize screenPixels, double dpiX, double dpiY);
    // "width|height" of the screen in twips, as the resolution watch compares it.
    static QString screenSizeText(QSize screenPixels, double dpiX, double dpiY);

    // Scales the window and its controls for the screen. Everything is placed relative to the
    // scale already applied, so adapting again (another resolution, another monitor) gives the
    // same layout as adapting once: it never grows. Returns the step applied, for whatever
    // else the window has placed (the notes).
    LayoutScale adapt(QSize screenPixels, double dpiX, double dpiY);

private:
    QRectF m_window;
    QHash<QString, QRectF> m_places;
    LayoutScale m_scale;
};

} // namespace korvo
