/*
 * Moves finished files into place and makes unused names when the wanted one is taken. keepBeside
 * ties the other functions together: it tries moveToFreeName first, and when that name is taken it
 * reserves a fresh name with createFreeFile and then moves over that empty placeholder with
 * moveOver.
 */
#include "core/fs.h"

#include "core/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace korvo::Fs {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString configFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories must be absolute; a relative value is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/korvo");
}

void moveOver(const QString& from, const QString& target)
{
    // rename replaces an existing target in one step, which is the point here since the user chose
    // target; errno is read right away for the message.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) !=
        0)
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot write %1: %2")
                          .arg(shown(target), QString::fromLocal8Bit(std::strerror(errno))));
}

bool moveToFreeName(const QString& from, const QString& target)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(target);
    // A hard link fails on an existing name, so no file of the user can be replaced.
    if (::link(source.constData(), destination.constData()) == 0) {
        // The file now has two names, and dropping the old one completes the move.
        QFile::remove(from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Folders without hard links (FAT drives): look, then move.
    if (QFileInfo::exists(target))
        return false;
    return std::rename(source.constData(), destination.constData()) == 0;
}

QString createFreeFile(const QString& folder, const QString& pattern, QString* error)
{
    QTemporaryFile file(QDir(folder).filePath(pattern));
    // The file has to stay after this object goes, because it holds the name until keepBeside
    // moves over it.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (error)
            *error = file.errorString();
        return {};
    }
    file.close();
    return file.fileName();
}

QString keepBeside(const QString& file, const QString& wanted)
{
    if (moveToFreeName(file, wanted))
        return wanted;
    const QFileInfo target(wanted);
    const QString folder = target.absolutePath();
    // A file already in wanted's folder is kept under its own name rather than moved to another
    // free one.
    if (QFileInfo(file).absolutePath() == folder)
        return file;
    QString error;
    // For a wanted /out/book.mp3 the pattern is book-XXXXXX.mp3, so the new name is book- plus six
    // characters, then .mp3.
    const QString fresh = createFreeFile(
        folder, target.completeBaseName() + QStringLiteral("-XXXXXX.") + target.suffix(), &error);
    if (fresh.isEmpty())
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot keep %1 in %2: %3")
                          .arg(target.fileName(), shown(folder), error));
    moveOver(file, fresh);
    return fresh;
}

} // namespace korvo::Fs
