#include "core/dialogs.h"

#include "core/qtdialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace korvo {

namespace {
Dialogs* g_replacement = nullptr;
} // namespace

Dialogs::~Dialogs() = default;

Dialogs& dialogs()
{
    static QtDialogs qtDialogs;
    return g_replacement ? *g_replacement : qtDialogs;
}

void setDialogs(Dialogs* replacement)
{
    g_replacement = replacement;
}

QString applicationTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(path).completeBaseName();
}

} // namespace korvo
