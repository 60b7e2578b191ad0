#include "platform/officelockfile.h"

#include "platform/officeconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace korvo {

namespace {

// The fields of a lock entry: office user name, system user name, computer, time, profile URL;
// commas and semicolons inside a field are escaped with a backslash.
QStringList entryFields(const QString& entry)
{
    QStringList fields;
    QString field;
    for (qsizetype index = 0; index < entry.size(); ++index) {
        const QChar c = entry.at(index);
        if (c == QLatin1Char('\\') && index + 1 < entry.size()) {
            field += entry.at(++index);
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            fields.append(field);
            field.clear();
            if (c == QLatin1Char(';'))
                break;
        } else {
            field += c;
        }
    }
    return fields;
}

QString loginName()
{
    const passwd* user = ::getpwuid(::getuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

// The office writes its host name, sometimes with the domain.
bool isThisComputer(const QString& host)
{
    const auto first = [](const QString& name) {
        return name.section(QLatin1Char('.'), 0, 0).toLower();
    };
    return !host.isEmpty() && first(host) == first(QSysInfo::machineHostName());
}

// A running office listens on its single-instance pipe; a dead one's socket file may remain.
bool someoneListensOn(const QString& socketPath)
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (!sockets.open(QIODevice::ReadOnly))
        return true;
    const QByteArray wanted = QFile::encodeName(socketPath);
    for (const QByteArray& line : sockets.readAll().split('\n')) {
        if (line.endsWith(' ' + wanted))
            return true;
    }
    return false;
}

} // namespace

OfficeLockFile::OfficeLockFile(const QString& documentPath)
{
    const QFileInfo document(documentPath);
    m_path = document.dir().filePath(QStringLiteral(".~lock.%1#").arg(document.fileName()));
}

QString OfficeLockFile::path() const
{
    return m_path;
}

bool OfficeLockFile::exists() const
{
    return QFileInfo::exists(m_path);
}

bool OfficeLockFile::isHeld() const
{
    QFile lock(m_path);
    if (!lock.open(QIODevice::ReadOnly))
        return lock.exists();
    const QStringList fields = entryFields(QString::fromUtf8(lock.read(64 * 1024)));
    if (fields.size() < 5)
        return true;
    const QString profile = fields.at(4);
    if (fields.at(1) != loginName() || !isThisComputer(fields.at(2)) ||
        !QUrl(profile).isLocalFile())
        return true;
    return someoneListensOn(OfficeConnection::instancePipePath(profile));
}

bool OfficeLockFile::removeIfStale() const
{
    if (!exists())
        return true;
    return !isHeld() && QFile::remove(m_path);
}

} // namespace korvo
