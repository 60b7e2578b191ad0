/*
 * Declares QtDialogs, one class that answers both the program's Dialogs and the StyleDialogs
 * choosers with modal Qt windows. install makes it the Dialogs in use, and styleDialogs falls back
 * to it unless a replacement is set.
 */
#pragma once

#include "core/dialogs.h"
#include "gui/styledialogs.h"

namespace korvo {

// The real dialogs, modal Qt windows.
class QtDialogs : public Dialogs, public StyleDialogs
{
public:
    void message(QWidget* parent, const QString& text, Icon icon) override;
    Answer question(QWidget* parent, const QString& text, Icon icon) override;
    std::optional<QString> input(QWidget* parent, const QString& title, const QString& prompt,
                                 const QString& initial) override;
    // An empty name means the dialog was cancelled.
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                         const QString& filter) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                         int minPoints, int maxPoints) override;

    // The program's windows ask through these from now on.
    static void install();
};

} // namespace korvo
