/*
 * Frames an image that the meters draw into and paints it stretched over the frame's inner area.
 * With the fixed constructor the image is the inner area divided by the scale; with the other, the
 * image is made anew at the area's size after each resize.
 */
#include "recorder/meterpicture.h"

#include <QPainter>

namespace korvo {

// With innerSize 200×100 and pixelScale 2 the image is 100×50, each pixel shown as 2×2; qMax stops
// a scale of 0 from dividing by zero.
MeterPicture::MeterPicture(const QString& name, QSize innerSize, int pixelScale, QWidget* parent)
    : QFrame(parent), m_image(innerSize / qMax(pixelScale, 1), QImage::Format_RGB32)
{
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
    m_image.fill(Qt::black);
    const int border = frameWidth();
    setFixedSize(innerSize + QSize(2 * border, 2 * border));
}

MeterPicture::MeterPicture(const QString& name, int innerHeight, QWidget* parent)
    : QFrame(parent), m_followsSize(true)
{
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
    setFixedHeight(innerHeight + 2 * frameWidth());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_image = QImage(QSize(1, innerHeight), QImage::Format_RGB32);
    m_image.fill(Qt::black);
}

void MeterPicture::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The new image starts black, so what was drawn before the resize is gone; an empty area keeps
    // the old image.
    if (m_followsSize && contentsRect().size() != m_image.size() && !contentsRect().isEmpty()) {
        m_image = QImage(contentsRect().size(), QImage::Format_RGB32);
        m_image.fill(Qt::black);
    }
}

QImage& MeterPicture::image()
{
    return m_image;
}

void MeterPicture::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Without smoothing, each enlarged image pixel becomes a sharp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(contentsRect(), m_image);
}

} // namespace korvo
