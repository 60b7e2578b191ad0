/*
 * Answers every dialog request without showing a window: the open dialog returns the path given at
 * construction, the save dialog an empty name, questions No, and the input, font, colour and
 * text-font pickers nothing, while messages are printed to the error output.
 */
#include "chosenfile.h"

#include <cstdio>

ChosenFile::ChosenFile(QString path) : m_path(std::move(path)) {}

void ChosenFile::message(QWidget*, const QString& text, Icon)
{
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
}

korvo::Dialogs::Answer ChosenFile::question(QWidget*, const QString&, Icon)
{
    return Answer::No;
}

std::optional<QString> ChosenFile::input(QWidget*, const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

QString ChosenFile::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    // The same path comes back on every call, whatever title, folder or filter the caller passes.
    return m_path;
}

QString ChosenFile::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

std::optional<QFont> ChosenFile::font(QWidget*, const QFont&)
{
    return std::nullopt;
}

std::optional<QColor> ChosenFile::color(QWidget*, const QColor&)
{
    return std::nullopt;
}

std::optional<korvo::Dialogs::ColouredFont> ChosenFile::textFont(QWidget*, const ColouredFont&, int,
                                                                 int)
{
    return std::nullopt;
}
