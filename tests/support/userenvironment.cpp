/*
 * Scopes a locale and a fresh temporary configuration folder through environment variables.
 */
#include "support/userenvironment.h"

namespace korvo::test {

UserEnvironment::UserEnvironment(const QByteArray& locale)
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("LC_ALL", locale);
}

UserEnvironment::~UserEnvironment()
{
    // Restores the runner's C.UTF-8 locale, not the value found at construction, and removes the
    // configuration variable.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("XDG_CONFIG_HOME");
}

QString UserEnvironment::configFolder() const
{
    return m_config.path();
}

QString UserEnvironment::settingsFile() const
{
    return m_config.filePath(QStringLiteral("korvo/setting.dat"));
}

} // namespace korvo::test
