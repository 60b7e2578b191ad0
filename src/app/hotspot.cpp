/*
 * An invisible widget over a skin button turns a left press followed by a left release inside it
 * into clicked(). It shows a pointer rendered once from an SVG resource.
 */
#include "app/hotspot.h"

#include "app/skinlayout.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace korvo {

Hotspot::Hotspot(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setCursor(programCursor());
    // Qt does not fill this widget's background, so the skin drawn beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

QCursor Hotspot::programCursor()
{
    // The function-local static renders the picture on the first call only; every later caller
    // gets the same cursor.
    static const QCursor cursor = [] {
        initSkinResources();
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/korvo/cursor.svg"));
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        // The tip of the pointing finger.
        return QCursor(picture, 11, 2);
    }();
    return cursor;
}

void Hotspot::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Hotspot::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after the pointer left the rect does not click. m_pressed is cleared in every
    // case, so a later release cannot reuse an old press.
    const bool inside = rect().contains(event->position().toPoint());
    if (m_pressed && inside && event->button() == Qt::LeftButton && isEnabled())
        emit clicked();
    m_pressed = false;
    event->accept();
}

} // namespace korvo
