#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QWidget;

namespace korvo {

// Every message box and standard dialog goes through this interface, so that tests can
// answer them without a modal loop.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Yes, No, Ok, Cancel };
    // A font with its colour, as the text font chooser hands it over, and the colour the text
    // is seen on (the chooser's sample shows it there; invalid: the usual text background).
    struct ColouredFont
    {
        QFont font;
        QColor colour;
        QColor background = QColor();
    };

    virtual ~Dialogs();

    // A message box titled with the application name, with an OK button.
    virtual void message(QWidget* parent, const QString& text, Icon icon) = 0;
    // A Yes/No question titled with the application name.
    virtual Answer question(QWidget* parent, const QString& text, Icon icon) = 0;
    // An input box; returns the entered text, or nothing when cancelled.
    virtual std::optional<QString> input(QWidget* parent, const QString& title,
                                         const QString& prompt, const QString& initial) = 0;
    // File dialogs take a Qt name filter ("Text (*.txt);;All (*)"); an empty result means
    // cancelled. The save dialog asks before replacing an existing file.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                                 const QString& filter) = 0;
    virtual std::optional<QFont> font(QWidget* parent, const QFont& initial) = 0;
    virtual std::optional<QColor> color(QWidget* parent, const QColor& initial) = 0;
    // A font chooser with underline, strikethrough and a text colour, offering only whole
    // point sizes from minPoints to maxPoints.
    virtual std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                                 int minPoints, int maxPoints) = 0;
};

// The program's dialogs: the Qt ones unless a test installed its own.
Dialogs& dialogs();
// Installs a replacement (not owned); nullptr goes back to the Qt dialogs.
void setDialogs(Dialogs* replacement);

// Title of every message box: the base name of the program's executable.
QString applicationTitle();

} // namespace korvo
