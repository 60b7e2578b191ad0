#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QScreen;
class QWidget;

namespace korvo {

// Timer1: every 3 s, whether the screen the layout was made for has changed its resolution.
// Moving the window to another monitor is no change.
class ScreenWatch : public QObject
{
    Q_OBJECT

public:
    explicit ScreenWatch(QWidget& window);

    // The layout was made for this screen at its present size; the watch (re)starts.
    void watch(QScreen* screen);
    bool changed() const;
    void stop();

signals:
    void resolutionChanged();

private:
    QString sizeText(const QScreen* screen) const;

    QWidget& m_window;
    QPointer<QScreen> m_screen;
    QString m_size;
    QTimer m_timer;
};

} // namespace korvo
