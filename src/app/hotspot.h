#pragma once

#include <QWidget>

namespace korvo {

// An invisible hotspot over a button drawn on the skin, with the program's own cursor.
// Clicks count only while it is enabled; a press on a disabled hotspot goes nowhere.
class Hotspot : public QWidget
{
    Q_OBJECT

public:
    Hotspot(const QString& name, QWidget* parent);

    // The program's small pointer, shared by hotspots and slider thumbs.
    static QCursor programCursor();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace korvo
