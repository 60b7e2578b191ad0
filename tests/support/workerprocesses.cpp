/*
 * Inspects Linux process state: which children of this process are render workers, and whether a
 * given process has exited.
 */
#include "support/workerprocesses.h"

#include "export/workers/renderworker.h"

#include <QDir>
#include <QFile>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvo::test {

std::vector<qint64> renderWorkerProcesses()
{
    std::vector<qint64> workers;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each thread has its own children file listing, space-separated, the pids it started, so
    // every thread is read.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            const qint64 pid = child.trimmed().toLongLong();
            if (pid <= 0)
                continue;
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // cmdline arguments are NUL-separated, so the worker argument must equal one whole
            // argument.
            if (commandLine.open(QIODevice::ReadOnly) &&
                commandLine.readAll().split('\0').contains(QByteArray(kRenderWorkerArgument)))
                workers.push_back(pid);
        }
    }
    return workers;
}

bool processEnds(qint64 pid, int limitMs)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (descriptor < 0)
        return true; // gone already
    pollfd exit{descriptor, POLLIN, 0};
    // A pidfd turns readable when its process exits; 0 on timeout or -1 on error both give false.
    const int ready = ::poll(&exit, 1, limitMs);
    ::close(descriptor);
    return ready > 0;
}

} // namespace korvo::test
