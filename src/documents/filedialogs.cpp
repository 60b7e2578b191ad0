/*
 * Turns filters written as "|"-separated pairs of description and patterns into Qt's filter
 * string, making every pattern case-insensitive with bracketed letter classes. It also opens the
 * open and save dialogs through dialogs(), starting in the given folder or the home folder when
 * none is given. ShowOpen maps a cancelled dialog to defaultText, while ShowSave returns the save
 * dialog's result unchanged.
 */
#include "documents/filedialogs.h"

#include "core/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace korvo {

namespace {

// "*.txt" -> "*.[tT][xX][tT]": the file dialogs compare names case-sensitively.
QString anyCase(const QString& pattern)
{
    QString result;
    for (const QChar c : pattern) {
        // Letters without separate lower and upper forms pass through unchanged, since a class of
        // two equal letters adds nothing.
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

QString startPath(const QString& folder, const QString& name)
{
    const QString base = folder.isEmpty() ? QDir::homePath() : folder;
    return name.isEmpty() ? base : QDir(base).filePath(name);
}

} // namespace

QString Module1::qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read two at a time as description and patterns, so a trailing description with no
    // patterns is dropped; "Text|*.txt;*.log" becomes "Text (*.[tT][xX][tT] *.[lL][oO][gG])".
    for (int index = 0; index + 1 < parts.size(); index += 2) {
        QStringList patterns;
        for (const QString& pattern :
             parts.at(index + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns.append(anyCase(pattern.trimmed()));
        filters.append(parts.at(index) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString Module1::folderOf(const QString& path)
{
    const QFileInfo info(path);
    // A bare name such as "a.txt" gives an empty folder rather than the working directory that
    // absolutePath would report.
    return path.contains(QLatin1Char('/')) ? info.absolutePath() : QString();
}

QString Module1::ShowOpen(QWidget* owner, const QString& filter, const QString& title,
                          const QString& defaultText, const QString& folder)
{
    const QString chosen =
        dialogs().openFileName(owner, title, startPath(folder, QString()), qtFilter(filter));
    return chosen.isEmpty() ? defaultText : chosen;
}

QString Module1::ShowSave(QWidget* owner, const QString& filter, const QString& title,
                          const QString& defaultName, const QString& folder)
{
    return dialogs().saveFileName(owner, title, startPath(folder, defaultName), qtFilter(filter));
}

} // namespace korvo
