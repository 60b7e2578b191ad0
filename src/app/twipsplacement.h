#pragma once

#include <QRectF>
#include <QString>

class QWidget;

namespace korvo {

// Where a window's controls are, in twips, and how one is moved: what the sliders need of the
// main window.
class TwipsPlacement
{
public:
    virtual ~TwipsPlacement();

    virtual QRectF twips(const QString& control) const = 0;
    virtual void setTwips(QWidget* control, const QRectF& place) = 0;
    virtual double dpiX() const = 0;
};

} // namespace korvo
