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

std::optional<QString> PrintedDialogs::input(QWidget*, const QString&, const QString&,
                                             const QString&)
{
    return std::nullopt;
}

QString PrintedDialogs::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return openTarget;
}

QString PrintedDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return saveTarget;
}

std::optional<QFont> PrintedDialogs::font(QWidget*, const QFont&)
{
    return std::nullopt;
}

std::optional<QColor> PrintedDialogs::color(QWidget*, const QColor&)
{
    return std::nullopt;
}

std::optional<Dialogs::ColouredFont> PrintedDialogs::textFont(QWidget*, const ColouredFont&, int,
                                                              int)
{
    return std::nullopt;
}

} // namespace korvo::bench
