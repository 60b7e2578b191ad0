/*
 * Supplies the fallback dialogs, which print to standard error, and the switch that lets a
 * replacement take their place; the base class's input and file choosers answer as if cancelled.
 */
#include "core/dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace korvo {

namespace {

// Nobody is there to click: a message is a line for whoever reads the program's output.
class StandardErrorDialogs : public Dialogs
{
public:
    void message(QWidget*, const QString& text, Icon) override
    {
        printProblem(text);
    }
    Answer question(QWidget*, const QString& text, Icon) override
    {
        printProblem(text);
        return Answer::No;
    }
};

Dialogs* g_replacement = nullptr;

} // namespace

Dialogs::~Dialogs() = default;

std::optional<QString> Dialogs::input(QWidget*, const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

QString Dialogs::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

QString Dialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

Dialogs& dialogs()
{
    static StandardErrorDialogs standardError;
    // The replacement wins when one is set; it is not owned, so it has to outlive its
    // installation.
    return g_replacement ? *g_replacement : standardError;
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
    // For /usr/bin/korvo this gives "korvo"; completeBaseName keeps everything before the last
    // dot.
    return QFileInfo(path).completeBaseName();
}

void printProblem(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(applicationTitle()), text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace korvo
