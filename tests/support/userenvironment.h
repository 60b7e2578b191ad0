#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace korvo::test {

// A user of the given locale whose configuration folder is a fresh temporary one, for as
// long as this lives; the test process's own locale comes back afterwards.
class UserEnvironment
{
public:
    explicit UserEnvironment(const QByteArray& locale);
    ~UserEnvironment();

    QString configFolder() const;
    // $XDG_CONFIG_HOME/korvo/setting.dat
    QString settingsFile() const;

private:
    QTemporaryDir m_config;
};

} // namespace korvo::test
