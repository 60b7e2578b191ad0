#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace korvo {

class ZipReader;

// An EPUB book read for its text: META-INF/container.xml names the package, whose spine lists
// the (X)HTML documents in reading order. Nothing in the book runs and nothing is fetched; only
// the documents themselves are read from the archive, under limits against zip bombs.
class EpubBook
{
public:
    // Why a book cannot be read: message numbers, also the numbers of the failures thrown.
    static constexpr qint32 kNotZip = 170;
    static constexpr qint32 kNoContainer = 171;
    static constexpr qint32 kNoPackage = 172;
    static constexpr qint32 kNoChapters = 173;
    static constexpr qint32 kDamagedFile = 174;
    static constexpr qint32 kProtected = 175;
    static constexpr qint32 kTooLarge = 176;
    static constexpr qint32 kOutsidePath = 177;
    static constexpr qint32 kUnreadable = 178;

    // Opens the book and reads its container, package and list of encrypted files. Throws
    // Failure with the message for the user when the book is broken, protected by DRM, or
    // names a path outside the archive.
    explicit EpubBook(const QString& path);
    ~EpubBook();

    EpubBook(const EpubBook&) = delete;
    EpubBook& operator=(const EpubBook&) = delete;

    // Archive paths of the text documents in reading order.
    QStringList spine() const;
    // The text of the spine's documents in reading order, an empty line between documents. Line
    // breaks are LF, which the text area takes without a converting copy of the whole book. Throws
    // Failure as the constructor does (a missing or damaged document, a zip bomb), and
    // OperationStopped when the program is asked to close meanwhile.
    QString text();

    // The text of the book at path, for the open command and the command line.
    static QString textOf(const QString& path);

private:
    std::unique_ptr<ZipReader> m_archive;
    QStringList m_spine;
};

} // namespace korvo
