#include "documents/epubbook.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/xhtmltext.h"
#include "documents/zipreader.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace korvo {

namespace {

const QString kContainerPath = QStringLiteral("META-INF/container.xml");
const QString kEncryptionPath = QStringLiteral("META-INF/encryption.xml");
constexpr qint64 kMostReserved = 32 * 1024 * 1024;

[[noreturn]] void refuse(qint32 message, const QString& detail = QString())
{
    QString text = LoadMessage(languageIndex, message);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    throw Failure(message, text);
}

// Reads one entry; a problem refuses the book, with ownMessage when the entry itself is missing
// or damaged.
QByteArray readEntry(ZipReader& archive, const QString& name, qint32 ownMessage)
{
    QByteArray bytes;
    switch (archive.read(name, bytes)) {
    case ZipReader::Problem::None:
        return bytes;
    case ZipReader::Problem::Encrypted:
        refuse(EpubBook::kProtected);
    case ZipReader::Problem::TooMuchData:
        refuse(EpubBook::kTooLarge);
    case ZipReader::Problem::Unreadable:
        refuse(EpubBook::kUnreadable, name);
    case ZipReader::Problem::NotZip:
        refuse(EpubBook::kNotZip);
    case ZipReader::Problem::NoSuchEntry:
    case ZipReader::Problem::Damaged:
        break;
    }
    refuse(ownMessage, name);
}

QStringView localName(QStringView qualifiedName)
{
    return qualifiedName.mid(qualifiedName.lastIndexOf(QLatin1Char(':')) + 1);
}

// Prefixes are not always declared in books, and the local names are unambiguous here.
void prepare(QXmlStreamReader& reader)
{
    reader.setNamespaceProcessing(false);
}

enum class Place { Inside, Remote, Outside };

// Where a reference written in the book points, relative to folder: to an archive path (put
// into path), to a remote resource (never fetched), or out of the archive.
Place placeOf(const QString& folder, const QString& reference, QString& path)
{
    QString target = reference.left(reference.indexOf(QLatin1Char('#'))).trimmed();
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    const qsizetype slash = target.indexOf(QLatin1Char('/'));
    if (colon > 0 && (slash < 0 || colon < slash)) {
        const QString scheme = target.left(colon).toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https")
                   ? Place::Remote
                   : Place::Outside; // file:, a drive letter ...
    }
    target = QUrl::fromPercentEncoding(target.toUtf8());
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.startsWith(QLatin1Char('/')))
        return Place::Outside;
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return Place::Outside;
            parts.removeLast();
        } else if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    path = parts.join(QLatin1Char('/'));
    return Place::Inside;
}

// The archive path of the package named by the container.
QString packagePath(ZipReader& archive)
{
    if (!archive.contains(kContainerPath))
        refuse(EpubBook::kNoContainer);
    QXmlStreamReader reader(readEntry(archive, kContainerPath, EpubBook::kNoContainer));
    prepare(reader);
    QString chosen;
    bool chosenIsPackage = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement ||
            localName(reader.qualifiedName()) != u"rootfile")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const bool isPackage = attributes.value(QLatin1String("media-type")) ==
                               QLatin1String("application/oebps-package+xml");
        if (chosen.isEmpty() || (isPackage && !chosenIsPackage)) {
            chosen = attributes.value(QLatin1String("full-path")).toString();
            chosenIsPackage = isPackage;
        }
    }
    if (reader.hasError() || chosen.isEmpty())
        refuse(EpubBook::kNoContainer);
    QString path;
    if (placeOf(QString(), chosen, path) != Place::Inside)
        refuse(EpubBook::kOutsidePath, chosen);
    return path;
}

bool isTextDocument(const QString& mediaType)
{
    const QString type = mediaType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("application/xhtml+xml") || type == QLatin1String("text/html") ||
           type == QLatin1String("application/x-dtbook+xml") ||
           type == QLatin1String("text/x-oeb1-document");
}

struct ManifestItem
{
    QString path;
    Place place = Place::Inside;
    QString mediaType;
};

// The spine's text documents in reading order.
QStringList spineOf(ZipReader& archive, const QString& packagePath)
{
    QXmlStreamReader reader(readEntry(archive, packagePath, EpubBook::kNoPackage));
    prepare(reader);
    const QString folder = packagePath.left(packagePath.lastIndexOf(QLatin1Char('/')) + 1);
    QHash<QString, ManifestItem> manifest;
    QStringList order;
    bool sawPackage = false;
    bool sawSpine = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = localName(reader.qualifiedName());
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"package") {
            sawPackage = true;
        } else if (name == u"item") {
            const QString href = attributes.value(QLatin1String("href")).toString();
            ManifestItem item;
            item.place = placeOf(folder, href, item.path);
            if (item.place == Place::Outside)
                refuse(EpubBook::kOutsidePath, href);
            item.mediaType = attributes.value(QLatin1String("media-type")).toString();
            manifest.insert(attributes.value(QLatin1String("id")).toString(), item);
        } else if (name == u"spine") {
            sawSpine = true;
        } else if (name == u"itemref") {
            order.append(attributes.value(QLatin1String("idref")).toString());
        }
    }
    if (reader.hasError() || !sawPackage || !sawSpine)
        refuse(EpubBook::kNoPackage, packagePath);

    QStringList spine;
    for (const QString& id : order) {
        // A reference to no item names no content: there is nothing to read.
        const auto item = manifest.constFind(id);
        if (item == manifest.constEnd() || !isTextDocument(item->mediaType))
            continue;
        if (item->place == Place::Remote)
            refuse(EpubBook::kOutsidePath, item->path);
        spine.append(item->path);
    }
    if (spine.isEmpty())
        refuse(EpubBook::kNoChapters);
    return spine;
}

// Font obfuscation hides embedded fonts from copying, not the text.
bool isFontObfuscation(QStringView algorithm)
{
    return algorithm == u"http://www.idpf.org/2008/embedding" ||
           algorithm == u"http://ns.adobe.com/pdf/enc#RC";
}

// Refuses a book whose package or text documents are listed as encrypted (DRM).
void refuseEncrypted(ZipReader& archive, const QString& packagePath, const QStringList& spine)
{
    if (!archive.contains(kEncryptionPath))
        return;
    QXmlStreamReader reader(readEntry(archive, kEncryptionPath, EpubBook::kProtected));
    prepare(reader);
    QString algorithm;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = localName(reader.qualifiedName());
        if (name == u"EncryptedData") {
            algorithm.clear();
        } else if (name == u"EncryptionMethod") {
            algorithm = reader.attributes().value(QLatin1String("Algorithm")).toString();
        } else if (name == u"CipherReference") {
            QString path;
            const QString uri = reader.attributes().value(QLatin1String("URI")).toString();
            if (!isFontObfuscation(algorithm) && placeOf(QString(), uri, path) == Place::Inside &&
                (path == packagePath || spine.contains(path)))
                refuse(EpubBook::kProtected);
        }
    }
}

} // namespace

EpubBook::EpubBook(const QString& path) : m_archive(std::make_unique<ZipReader>(path))
{
    switch (m_archive->openProblem()) {
    case ZipReader::Problem::None:
        break;
    case ZipReader::Problem::Unreadable:
        refuse(kUnreadable, path);
    default:
        refuse(kNotZip);
    }
    const QString package = packagePath(*m_archive);
    m_spine = spineOf(*m_archive, package);
    refuseEncrypted(*m_archive, package, m_spine);
}

EpubBook::~EpubBook() = default;

QStringList EpubBook::spine() const
{
    return m_spine;
}

QString EpubBook::text()
{
    // A document has no more characters than bytes: room for the whole text at once saves
    // copying it as it grows. The headers may lie, hence the cap.
    qint64 room = 0;
    for (const QString& document : m_spine)
        room += m_archive->claimedSize(document);
    QString text;
    text.reserve(qsizetype(std::min<qint64>(room, kMostReserved)));
    for (const QString& document : m_spine) {
        // Keeps the windows painted between documents and stops when the program closes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (LongOperation::stopRequested())
            throw OperationStopped();
        // An empty line between documents; none for a document without text.
        const qsizetype before = text.size();
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const XhtmlText content(readEntry(*m_archive, document, kDamagedChapter), text);
        if (!content.isWellFormed())
            refuse(kDamagedChapter, QStringLiteral("%1:%2").arg(document).arg(content.faultLine()));
        if (text.size() <= before + 1)
            text.truncate(before);
    }
    text.chop(1);
    return text;
}

QString EpubBook::textOf(const QString& path)
{
    return EpubBook(path).text();
}

} // namespace korvo
