#pragma once

#include <QFrame>
#include <QImage>

namespace korvo {

// A picture with a thin sunken border whose inner area shows an image that the meters draw
// into. The image may be smaller than the area by a whole factor; it is then shown enlarged
// without smoothing, so that narrow bars stay crisp.
class MeterPicture : public QFrame
{
    Q_OBJECT

public:
    MeterPicture(const QString& name, QSize innerSize, int pixelScale, QWidget* parent = nullptr);
    // A picture as high as given that takes the width its layout offers; its image follows.
    MeterPicture(const QString& name, int innerHeight, QWidget* parent = nullptr);

    QImage& image();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    bool m_followsSize = false;
};

} // namespace korvo
