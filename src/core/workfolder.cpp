#include "core/workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo {

namespace {

const QString kMarkerName = QStringLiteral(".korvo-work");
const QByteArray kSignature = "KORVO work folder\n";
const QString kOurPrefix = QStringLiteral(".korvo-");

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

QByteArray bootId()
{
    return fileText(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
}

// When the process started, in clock ticks after boot: with the boot, it tells a process from
// a later one that was given the same number.
QByteArray startTime(qint64 pid)
{
    const QByteArray stat = fileText(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    // The fields after the name start with the third; the start time is the 22nd.
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

QByteArray markerText()
{
    const qint64 pid = ::getpid();
    return kSignature + "pid=" + QByteArray::number(pid) + "\nboot=" + bootId() +
           "\nstarted=" + startTime(pid) + "\n";
}

QByteArray field(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(name + '='))
            return line.mid(name.size() + 1);
    }
    return {};
}

// Without file locks (some network folders), the process the mark names tells.
bool ownerAlive(const QByteArray& marker)
{
    bool ok = false;
    const qint64 pid = field(marker, "pid").toLongLong(&ok);
    if (!ok || pid <= 0 || field(marker, "boot") != bootId())
        return false;
    const QByteArray started = startTime(pid);
    return !started.isEmpty() && started == field(marker, "started");
}

bool removeMarkedFolder(const QString& folder)
{
    const QByteArray markerPath = QFile::encodeName(QDir(folder).filePath(kMarkerName));
    const int fd = ::open(markerPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    const QByteArray marker(buffer, got > 0 ? int(got) : 0);
    bool stale = false;
    if (marker.startsWith(kSignature)) {
        // Held for the removal, so that two clean-ups never meet in one folder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale = true;
        else if (errno != EWOULDBLOCK)
            stale = !ownerAlive(marker);
    }
    const bool removed = stale && QDir(folder).removeRecursively();
    ::close(fd);
    return removed;
}

} // namespace

WorkFolder::WorkFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern =
        QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_path = QFile::decodeName(pattern);
    // The lock is taken before the mark is written: a marked folder is always locked while its
    // run lives.
    const QByteArray markerPath = QFile::encodeName(filePath(kMarkerName));
    m_lock = ::open(markerPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_lock >= 0) {
        ::flock(m_lock, LOCK_EX | LOCK_NB);
        const QByteArray text = markerText();
        if (::write(m_lock, text.constData(), size_t(text.size())) == text.size())
            return;
    }
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    QDir(m_path).removeRecursively();
    m_path.clear();
}

WorkFolder::~WorkFolder()
{
    if (m_path.isEmpty())
        return;
    if (!m_kept)
        QDir(m_path).removeRecursively();
    if (m_lock >= 0)
        ::close(m_lock);
}

bool WorkFolder::isValid() const
{
    return !m_path.isEmpty();
}

QString WorkFolder::errorString() const
{
    return m_error;
}

QString WorkFolder::path() const
{
    return m_path;
}

QString WorkFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

void WorkFolder::keep()
{
    if (m_path.isEmpty() || m_kept)
        return;
    m_kept = true;
    QFile::remove(filePath(kMarkerName));
}

QStringList WorkFolder::removeStale(const QString& parent)
{
    QStringList removed;
    const QFileInfoList entries = QDir(parent).entryInfoList(
        {kOurPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        struct stat status;
        if (::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &status) != 0 ||
            !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
            continue;
        if (removeMarkedFolder(entry.absoluteFilePath()))
            removed.append(entry.absoluteFilePath());
    }
    return removed;
}

} // namespace korvo
