/*
 * A message is echoed to standard error, added to shown and sets failed; each question is answered
 * No, and the file dialogs return the preset targets.
 */
#include "benchdialogs.h"

#include <cstdio>

namespace korvo::bench {

void PrintedDialogs::message(QWidget*, const QString& text, Icon)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    shown.append(text);
    failed = true;
}

Dialogs::Answer PrintedDialogs::question(QWidget*, const QString&, Icon)
{
    return Answer::No;
}

QString PrintedDialogs::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return openTarget;
}

QString PrintedDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return saveTarget;
}

} // namespace korvo::bench
