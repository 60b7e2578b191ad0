#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace korvo {

class OfficeSession;

// Shows the vocabulary trainer (modeless), made on first use (open is null); the caller owns
// the window it returns and keeps it, with its word list and score, for the rest of the run.
// office holds its workbooks; voiceEntries gives the main window's voice list; openFolder the
// open dialog's folder.
QWidget* showTrainerWindow(QWidget* open, OfficeSession& office,
                           std::function<QStringList()> voiceEntries,
                           std::function<QString()> openFolder);

// As the program ends: saves the marks and closes the workbook, without waiting for a click.
void closeTrainerWindow(QWidget* window);

} // namespace korvo
