#pragma once

#include "gui/styledialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korvo {

// Font, style, whole point size within limits, underline, strikethrough and text colour in
// one dialog. Its labels come from Qt's own font and colour dialogs, so they follow Qt's
// translation like those dialogs do.
class FontChooser : public QDialog
{
    Q_OBJECT

public:
    FontChooser(const StyleDialogs::ColouredFont& initial, int minPoints, int maxPoints,
                QWidget* parent = nullptr);

    StyleDialogs::ColouredFont chosen() const;

    // A font's style name ("Bold Oblique") in the interface language.
    static QString shownStyle(const QString& style);

private:
    void fillStyles();
    void chooseColour();
    void showSample();

    QFontComboBox* m_family;
    QComboBox* m_style;
    QSpinBox* m_size;
    QCheckBox* m_underline;
    QCheckBox* m_strikeOut;
    QPushButton* m_colourButton;
    QLineEdit* m_sample;
    QColor m_colour;
    QColor m_background;
    // The family whose styles the style list holds.
    QString m_stylesFamily;
};

} // namespace korvo
