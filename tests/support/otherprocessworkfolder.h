#pragma once

#include "core/workfolder.h"

#include <QFile>
#include <QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korvo::test {

// A work folder made by another process, which lives until kill().
class OtherProcessFolder
{
public:
    OtherProcessFolder(const QString& parent, const char* prefix)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            // Leaked on purpose: the process is killed holding it, as a killed export is.
            auto* folder = new WorkFolder(parent, QLatin1String(prefix));
            const QByteArray path = QFile::encodeName(folder->path());
            (void)!::write(ready[1], path.constData(), size_t(path.size()));
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char buffer[4096];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        ::close(ready[0]);
        m_path = QFile::decodeName(QByteArray(buffer, got > 0 ? int(got) : 0));
    }
    ~OtherProcessFolder()
    {
        kill();
    }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    QString path() const
    {
        return m_path;
    }

private:
    pid_t m_pid = -1;
    QString m_path;
};

} // namespace korvo::test
