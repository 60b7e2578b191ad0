#include "app/svgpicture.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace korvo {

SvgPicture::SvgPicture(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

SvgPicture::~SvgPicture()
{
    if (m_pending.valid())
        m_pending.wait();
}

namespace {

// A skin marks its colour-key area with a rectangle named "key". Scaled and antialiased, the
// art's outline would blend into that blue and leave a bluish fringe inside the window's shape.
// So the art is drawn alone, and every pixel is either the art's own colour or exactly the key.
struct Source
{
    QByteArray svg;
    bool keyed = false;
};

Source loadSource(const QString& path)
{
    QFile file(path);
    Source source;
    if (!file.open(QIODevice::ReadOnly))
        return source;
    source.svg = file.readAll();
    const qsizetype start = source.svg.indexOf("<rect id=\"key\"");
    const qsizetype end = start < 0 ? -1 : source.svg.indexOf("/>", start);
    if (end >= 0) {
        source.svg.remove(start, end + 2 - start);
        source.keyed = true;
    }
    return source;
}

QImage renderSvg(QSvgRenderer& renderer, bool keyed, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return image;
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    if (!keyed)
        return image;
    const QRgb key = qRgb(0, 0, 255);
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (QRgb* const end = pixel + width; pixel != end; ++pixel) {
            const QRgb value = *pixel;
            const uint alpha = value >> 24;
            if (alpha == 255) {
                // Art that happens to be pure blue would turn into a hole.
                if (value == key)
                    *pixel = qRgb(0, 0, 254);
            } else if (alpha < 128) {
                *pixel = key;
            } else {
                // The edge of the art: its own colour, made opaque.
                const QRgb solid = qUnpremultiply(value) | 0xFF000000u;
                *pixel = solid == key ? qRgb(0, 0, 254) : solid;
            }
        }
    }
    return image;
}

} // namespace

void SvgPicture::prerender(const QSize& size)
{
    if (m_pending.valid() || m_path.isEmpty())
        return;
    // The thread has a renderer of its own: a QSvgRenderer belongs to one thread.
    m_pending = std::async(std::launch::async, [path = m_path, size] {
        const Source source = loadSource(path);
        QSvgRenderer renderer(source.svg);
        return renderSvg(renderer, source.keyed, size);
    });
}

void SvgPicture::setPicture(const QString& resourcePath)
{
    if (resourcePath == m_path)
        return;
    m_path = resourcePath;
    if (m_pending.valid())
        m_pending.get();
    // Read when a size is asked for that no rendering has: the first paint is mostly
    // prerendered on another thread.
    delete m_renderer;
    m_renderer = nullptr;
    m_rendered = QImage();
    m_cache = QPixmap();
    update();
}

QString SvgPicture::picture() const
{
    return m_path;
}

QImage SvgPicture::renderedAt(const QSize& size)
{
    if (m_pending.valid())
        m_rendered = m_pending.get();
    if (m_rendered.size() == size || m_path.isEmpty())
        return m_rendered;
    if (!m_renderer) {
        const Source source = loadSource(m_path);
        m_keyed = source.keyed;
        m_renderer = new QSvgRenderer(source.svg, this);
    }
    m_rendered = renderSvg(*m_renderer, m_keyed, size);
    return m_rendered;
}

void SvgPicture::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    if (m_cache.size() != device) {
        m_cache = QPixmap::fromImage(renderedAt(device));
        m_cache.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

} // namespace korvo
