#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <future>
#include <optional>

class QSvgRenderer;

namespace korvo {

// A picture control: an SVG drawn stretched over the whole control, rendered once per size
// at the screen's density so it stays sharp.
class SvgPicture : public QWidget
{
    Q_OBJECT

public:
    SvgPicture(const QString& name, QWidget* parent);
    ~SvgPicture() override;

    void setPicture(const QString& resourcePath);
    QString picture() const;
    // The picture at a size in device pixels; the last one rendered is kept, so the window
    // shape and the first paint share one rendering.
    QImage renderedAt(const QSize& size);
    // What of the picture at a size is not the colour key (all of it when unkeyed), in
    // device pixels.
    QRegion shapeAt(const QSize& size);
    // Starts rendering the picture and its shape at a size on another thread, for a later
    // renderedAt or shapeAt.
    void prerender(const QSize& size);

    // A rendering made on another thread or read from the cache: the shape comes with a keyed
    // one.
    struct Rendering
    {
        QImage image;
        bool keyed = false;
        std::optional<QRegion> shape;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QSvgRenderer* m_renderer = nullptr;
    bool m_keyed = false;
    QImage m_rendered;
    std::optional<QRegion> m_shape;
    std::future<Rendering> m_pending;
    QPixmap m_cache;
};

} // namespace korvo
