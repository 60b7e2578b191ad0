#include "app/svgpicture.h"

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

QImage renderSvg(QSvgRenderer& renderer, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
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
        QSvgRenderer renderer(path);
        return renderSvg(renderer, size);
    });
}

void SvgPicture::setPicture(const QString& resourcePath)
{
    if (resourcePath == m_path)
        return;
    m_path = resourcePath;
    if (m_pending.valid())
        m_pending.get();
    delete m_renderer;
    m_renderer = new QSvgRenderer(resourcePath, this);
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
    if (m_rendered.size() != size && m_renderer)
        m_rendered = renderSvg(*m_renderer, size);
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
