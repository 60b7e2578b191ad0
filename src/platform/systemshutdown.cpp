#include "platform/systemshutdown.h"

#include <QProcess>
#include <QString>

namespace korvo {

SystemShutdown::~SystemShutdown() = default;

bool SystemctlShutdown::powerOff()
{
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

} // namespace korvo
