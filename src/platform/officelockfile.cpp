#include "platform/officelockfile.h"

#include "platform/officeconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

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

// The process ids of the offices running on this computer; one that has ended but was not yet
// waited for runs no more.
QList<QByteArray> runningOffices()
{
    QList<QByteArray> offices;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(pid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ..."
        const QByteArray line = stat.read(512);
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 ||
            line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) != "soffice.bin")
            continue;
        const char state = line.size() > close + 2 ? line[close + 2] : 'X';
        if (state != 'Z' && state != 'X')
            offices.append(pid.toLatin1());
    }
    return offices;
}

// An office stores a document through a temporary file beside it, "lu" + its process id + a
// few letters + ".tmp", which it renames over the document when done; an office killed
// meanwhile leaves it behind. Those of offices still running are theirs to finish.
void removeTemporariesOfDeadOffices(const QDir& folder)
{
    static const QRegularExpression temporary(QStringLiteral("^lu([0-9]+)[0-9a-z]{1,6}\\.tmp$"));
    const QFileInfoList found =
        folder.entryInfoList({QStringLiteral("lu*.tmp")}, QDir::Files | QDir::Hidden);
    if (found.isEmpty())
        return;
    const QList<QByteArray> offices = runningOffices();
    for (const QFileInfo& file : found) {
        const QRegularExpressionMatch match = temporary.match(file.fileName());
        if (!match.hasMatch() || file.isSymLink() || file.ownerId() != ::getuid())
            continue;
        // The id and the letters run together: any running office whose id could start the
        // name may be writing it.
        const QByteArray digits = match.captured(1).toLatin1();
        const bool live = std::any_of(offices.cbegin(), offices.cend(), [&](const QByteArray& pid) {
            return digits.startsWith(pid);
        });
        if (!live)
            QFile::remove(file.filePath());
    }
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
    // An office lets go of its lock for a moment while it stores, so one killed then leaves
    // its temporary file without a lock.
    if (exists() && (isHeld() || !QFile::remove(m_path)))
        return false;
    removeTemporariesOfDeadOffices(QFileInfo(m_path).dir());
    return true;
}

} // namespace korvo
