#pragma once

#include <QString>

class QWidget;

namespace korvo {

// The open dialog and the two save dialogs. Filters are written as pairs of description and
// patterns separated by "|" ("(*.txt)|*.txt"); patterns match regardless of case. The
// dialogs do not change the remembered folders: their callers do.
namespace Module1 {

// The chosen file, or defaultText when cancelled. One file per open.
QString ShowOpen(QWidget* owner, const QString& filter, const QString& title,
                 const QString& defaultText, const QString& folder);
// The chosen file, or "" when cancelled; the dialog asks before replacing a file.
QString ShowSave(QWidget* owner, const QString& filter, const QString& title,
                 const QString& defaultName, const QString& folder);

// "(*.TXT)|*.TXT" in Qt's form: "(*.TXT) (*.[tT][xX][tT])".
QString qtFilter(const QString& filter);
// The folder to remember for a chosen path (empty for a bare name).
QString folderOf(const QString& path);

} // namespace Module1

// The initial folders of the three dialogs, kept for the run only.
struct RememberedFolders
{
    QString open;
    QString save;
    QString exportAudio;
};

} // namespace korvo
