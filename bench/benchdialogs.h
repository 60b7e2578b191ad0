#pragma once

#include "core/dialogs.h"

#include <QStringList>

namespace korvo::bench {

// Messages go to the terminal: there is no window to show them in. The open dialog answers
// openTarget, the save dialog saveTarget; every other question is answered No, every other dialog
// cancelled.
class PrintedDialogs : public Dialogs
{
public:
    void message(QWidget*, const QString& text, Icon) override;
    Answer question(QWidget*, const QString&, Icon) override;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override;

    QString openTarget;
    QString saveTarget;
    QStringList shown;
    // A message was shown.
    bool failed = false;
};

} // namespace korvo::bench
