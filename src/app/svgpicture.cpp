#include "app/svgpicture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegion>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The colour key: the window has a hole where the skin has it.
constexpr QRgb kKey = qRgb(0, 0, 255);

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
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (QRgb* const end = pixel + width; pixel != end; ++pixel) {
            const QRgb value = *pixel;
            const uint alpha = value >> 24;
            if (alpha == 255) {
                // Art that happens to be pure blue would turn into a hole.
                if (value == kKey)
                    *pixel = qRgb(0, 0, 254);
            } else if (alpha < 128) {
                *pixel = kKey;
            } else {
                // The edge of the art: its own colour, made opaque.
                const QRgb solid = qUnpremultiply(value) | 0xFF000000u;
                *pixel = solid == kKey ? qRgb(0, 0, 254) : solid;
            }
        }
    }
    // Every pixel is opaque now: so marked, it goes to the screen without a conversion.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// What of a keyed rendering is not the key: the row runs, in the order a region keeps them.
QRegion keyedShape(const QImage& image)
{
    const int width = image.width();
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
            while (x < width && line[x] == kKey)
                ++x;
            const int start = x;
            while (x < width && line[x] != kKey)
                ++x;
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion shape;
    shape.setRects(runs.data(), int(runs.size()));
    return shape;
}

// Renderings of keyed pictures are kept in the user's cache folder, one file per picture, named
// after the picture, its content and the size: the next start shows the window without
// rendering the skin again. The file holds the bare pixels, then the shape: a count of
// rectangles and their x, y, width and height, all 32-bit numbers in this machine's order. A
// file that does not add up is not used.
QString cacheFolder()
{
    // A relative folder is not one to use.
    const QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    return (base.isEmpty() || QDir::isRelativePath(base)
                ? QDir::homePath() + QStringLiteral("/.cache")
                : base) +
           QStringLiteral("/korvo/pictures");
}

// Raised when renderSvg draws differently or the file changes its layout: older files are not
// used then.
constexpr int kRenderingVersion = 2;

QString cachePrefix(const QString& resourcePath)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(resourcePath.toUtf8(), QCryptographicHash::Md5).toHex())
        .left(12);
}

QString cacheName(const QString& resourcePath, const QByteArray& svg, const QSize& size)
{
    return QStringLiteral("%1-%2-%3x%4-v%5.rgb32")
        .arg(cachePrefix(resourcePath),
             QString::fromLatin1(QCryptographicHash::hash(svg, QCryptographicHash::Md5).toHex())
                 .left(16))
        .arg(size.width())
        .arg(size.height())
        .arg(kRenderingVersion);
}

struct Mapping
{
    void* address;
    size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

// The shape's rectangles as keyedShape makes them: one row each, inside the picture, rows in
// order and left to right within a row without touching.
std::optional<QRegion> readShape(const uchar* data, quint32 count, const QSize& size)
{
    std::vector<QRect> rects;
    rects.reserve(count);
    int lastY = -1, lastRight = -1;
    for (quint32 index = 0; index < count; ++index) {
        qint32 value[4];
        std::memcpy(value, data + index * sizeof(value), sizeof(value));
        const auto [x, y, width, height] = value;
        if (height != 1 || y < lastY || y >= size.height() || x < 0 || width <= 0 ||
            width > size.width() - x || (y == lastY && x <= lastRight))
            return std::nullopt;
        rects.emplace_back(x, y, width, 1);
        lastY = y;
        lastRight = x + width;
    }
    QRegion shape;
    shape.setRects(rects.data(), int(rects.size()));
    return shape;
}

// Mapped rather than read: the pixels come straight from the file cache, without a copy.
SvgPicture::Rendering readCached(const QString& path, const QSize& size)
{
    const qint64 pixels = qint64(size.width()) * size.height() * 4;
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    struct stat info = {};
    void* address = MAP_FAILED;
    if (::fstat(file, &info) == 0 && info.st_size >= pixels + 4)
        address = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, file, 0);
    ::close(file);
    if (address == MAP_FAILED)
        return {};
    auto* mapping = new Mapping{address, size_t(info.st_size)};
    const auto* bytes = static_cast<const uchar*>(address);
    quint32 count = 0;
    std::memcpy(&count, bytes + pixels, sizeof(count));
    SvgPicture::Rendering rendering;
    if (qint64(count) * 16 == info.st_size - pixels - 4)
        rendering.shape = readShape(bytes + pixels + 4, count, size);
    if (!rendering.shape) {
        unmap(mapping);
        return {};
    }
    rendering.keyed = true;
    rendering.image = QImage(bytes, size.width(), size.height(), size.width() * 4,
                             QImage::Format_RGB32, &unmap, mapping);
    return rendering;
}

// Best effort: without a cache the next start renders again.
void writeCached(const QString& folder, const QString& name, const SvgPicture::Rendering& rendering)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return;
    QByteArray shape;
    const quint32 count = quint32(rendering.shape->rectCount());
    shape.append(reinterpret_cast<const char*>(&count), sizeof(count));
    for (const QRect& rect : *rendering.shape) {
        const qint32 value[4] = {rect.x(), rect.y(), rect.width(), rect.height()};
        shape.append(reinterpret_cast<const char*>(value), sizeof(value));
    }
    const QImage& image = rendering.image;
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) !=
            image.sizeInBytes() ||
        file.write(shape) != shape.size() || !file.commit())
        return;
    // The picture's earlier renderings (another size, an older skin) go.
    const QString prefix = name.left(name.indexOf(QLatin1Char('-')) + 1);
    for (const QString& old : dir.entryList({prefix + QStringLiteral("*.rgb32")}, QDir::Files)) {
        if (old != name)
            dir.remove(old);
    }
}

} // namespace

void SvgPicture::prerender(const QSize& size)
{
    if (m_pending.valid() || m_path.isEmpty())
        return;
    // The thread has a renderer of its own: a QSvgRenderer belongs to one thread.
    m_pending = std::async(std::launch::async, [path = m_path, size] {
        const Source source = loadSource(path);
        const QString folder = cacheFolder();
        const QString name = cacheName(path, source.svg, size);
        if (source.keyed) {
            Rendering cached = readCached(QDir(folder).filePath(name), size);
            if (!cached.image.isNull())
                return cached;
        }
        Rendering rendering;
        rendering.keyed = source.keyed;
        QSvgRenderer renderer(source.svg);
        rendering.image = renderSvg(renderer, source.keyed, size);
        if (source.keyed) {
            rendering.shape = keyedShape(rendering.image);
            if (renderer.isValid())
                writeCached(folder, name, rendering);
        }
        return rendering;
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
    m_shape.reset();
    m_cache = QPixmap();
    update();
}

QString SvgPicture::picture() const
{
    return m_path;
}

QImage SvgPicture::renderedAt(const QSize& size)
{
    if (m_pending.valid()) {
        const Rendering rendering = m_pending.get();
        m_rendered = rendering.image;
        m_keyed = rendering.keyed;
        m_shape = rendering.shape;
    }
    if (m_rendered.size() == size || m_path.isEmpty())
        return m_rendered;
    if (!m_renderer) {
        const Source source = loadSource(m_path);
        m_keyed = source.keyed;
        m_renderer = new QSvgRenderer(source.svg, this);
    }
    m_rendered = renderSvg(*m_renderer, m_keyed, size);
    // Made when asked for: a rendering for the screen alone needs none.
    m_shape.reset();
    return m_rendered;
}

QRegion SvgPicture::shapeAt(const QSize& size)
{
    const QImage image = renderedAt(size);
    if (!m_shape)
        m_shape = m_keyed ? keyedShape(image) : QRegion(image.rect());
    return *m_shape;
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
