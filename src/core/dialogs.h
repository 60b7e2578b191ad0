#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace korvo {

// Every message box and file or text question goes through this interface, so that tests can
// answer them without a modal loop and a run without a window can print them. The windows
// install the Qt dialogs; until then messages go to standard error.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Yes, No, Ok, Cancel };

    virtual ~Dialogs();

    // A message box titled with the application name, with an OK button.
    virtual void message(QWidget* parent, const QString& text, Icon icon) = 0;
    // A Yes/No question titled with the application name.
    virtual Answer question(QWidget* parent, const QString& text, Icon icon) = 0;
    // An input box; returns the entered text, or nothing when cancelled. Cancelled unless
    // overridden.
    virtual std::optional<QString> input(QWidget* parent, const QString& title,
                                         const QString& prompt, const QString& initial);
    // File dialogs take a Qt name filter ("Text (*.txt);;All (*)"); an empty result means
    // cancelled, as it is unless overridden. The save dialog asks before replacing an existing
    // file.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                                 const QString& filter);
};

// The program's dialogs: the ones installed, else messages on standard error with every
// question answered No.
Dialogs& dialogs();
// Installs a replacement (not owned); nullptr goes back to standard error.
void setDialogs(Dialogs* replacement);

// Title of every message box: the base name of the program's executable.
QString applicationTitle();

// A line on standard error, behind the program's name.
void printProblem(const QString& text);

} // namespace korvo
