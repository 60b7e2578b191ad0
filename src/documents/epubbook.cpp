#include "documents/epubbook.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/xhtmltext.h"
#include "documents/zipreader.h"

#include <QCoreApplication>
#include <QHash>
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

struct ManifestItem
{
    QString href;
    QString path;
    Place place = Place::Inside;
    QString mediaType;
};

// By its media type, or by its name where a careless book gives a wrong or no type.
bool isTextDocument(const ManifestItem& item)
{
    const QString type = item.mediaType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const QStringList textTypes = {
        QStringLiteral("application/xhtml+xml"), QStringLiteral("text/html"),
        QStringLiteral("application/x-dtbook+xml"), QStringLiteral("text/x-oeb1-document")};
    static const QStringList textSuffixes = {QStringLiteral(".xhtml"), QStringLiteral(".html"),
                                             QStringLiteral(".htm")};
    return textTypes.contains(type) ||
           std::any_of(textSuffixes.cbegin(), textSuffixes.cend(), [&item](const QString& suffix) {
               return item.path.endsWith(suffix, Qt::CaseInsensitive);
           });
}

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
            ManifestItem item;
            item.href = attributes.value(QLatin1String("href")).toString();
            item.place = placeOf(folder, item.href, item.path);
            if (item.place == Place::Outside)
                refuse(EpubBook::kOutsidePath, item.href);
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
        if (item == manifest.constEnd() || !isTextDocument(*item))
            continue;
        if (item->place == Place::Remote)
            refuse(EpubBook::kOutsidePath, item->href);
        spine.append(item->path);
    }
    if (spine.isEmpty())
        refuse(EpubBook::kNoChapters);
    return spine;
}

// Refuses a book whose package or text documents are listed as encrypted (DRM). Fonts are often
// listed too, obfuscated against copying; they do not keep the text from being read.
void refuseEncrypted(ZipReader& archive, const QString& packagePath, const QStringList& spine)
{
    if (!archive.contains(kEncryptionPath))
        return;
    QXmlStreamReader reader(readEntry(archive, kEncryptionPath, EpubBook::kDamagedFile));
    prepare(reader);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement ||
            localName(reader.qualifiedName()) != u"CipherReference")
            continue;
        QString path;
        const QString uri = reader.attributes().value(QLatin1String("URI")).toString();
        if (placeOf(QString(), uri, path) == Place::Inside &&
            (path == packagePath || spine.contains(path)))
            refuse(EpubBook::kProtected);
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
        room = std::min(room + std::min(m_archive->claimedSize(document), kMostReserved),
                        kMostReserved);
    QString text;
    text.reserve(qsizetype(room));
    for (const QString& document : m_spine) {
        // Keeps the windows painted between documents and stops when the program closes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (LongOperation::stopRequested())
            throw OperationStopped();
        // An empty line between documents; none for a document without text.
        const qsizetype before = text.size();
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const XhtmlText content(readEntry(*m_archive, document, kDamagedFile), text);
        if (!content.isWellFormed())
            refuse(kDamagedFile, QStringLiteral("%1:%2").arg(document).arg(content.faultLine()));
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
