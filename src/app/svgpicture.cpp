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

SvgPicture::~SvgPicture() = default;

void SvgPicture::setPicture(const QString& resourcePath)
{
    if (resourcePath == m_path)
        return;
    m_path = resourcePath;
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
    if (m_rendered.size() == size)
        return m_rendered;
    m_rendered = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_rendered.fill(Qt::transparent);
    if (m_renderer && m_renderer->isValid()) {
        QPainter painter(&m_rendered);
        m_renderer->render(&painter, QRectF(QPointF(0, 0), size));
    }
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
