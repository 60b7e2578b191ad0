#pragma once

#include <QColor>
#include <QFont>

#include <optional>

class QWidget;

namespace korvo {

// The colour and font choosers of the windows, beside the program's Dialogs so that tests can
// answer them without a modal loop.
class StyleDialogs
{
public:
    // A font with its colour, as the text font chooser hands it over, and the colour the text
    // is seen on (the chooser's sample shows it there; invalid: the usual text background).
    struct ColouredFont
    {
        QFont font;
        QColor colour;
        QColor background = QColor();
    };

    virtual ~StyleDialogs();

    virtual std::optional<QColor> color(QWidget* parent, const QColor& initial) = 0;
    // A font chooser with underline, strikethrough and a text colour, offering only whole
    // point sizes from minPoints to maxPoints.
    virtual std::optional<ColouredFont> textFont(QWidget* parent, const ColouredFont& initial,
                                                 int minPoints, int maxPoints) = 0;
};

// The installed choosers; the Qt ones unless a test installed its own.
StyleDialogs& styleDialogs();
// Installs a replacement (not owned); nullptr goes back to the Qt choosers.
void setStyleDialogs(StyleDialogs* replacement);

} // namespace korvo
