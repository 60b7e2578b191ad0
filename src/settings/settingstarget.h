#pragma once

#include <QColor>
#include <QFont>
#include <QtGlobal>

namespace korvo {

// The main window's skins, in the order the settings dialog lists them.
enum class Skin { Blue, Pink, Green };

// What the settings dialog changes in the main window. Every change takes effect at once.
class SettingsTarget
{
public:
    virtual ~SettingsTarget();

    virtual Skin skin() const = 0;
    virtual void setSkin(Skin skin) = 0;

    // The text area.
    virtual QFont textFont() const = 0;
    virtual void setTextFont(const QFont& font) = 0;
    virtual QColor textColour() const = 0;
    virtual void setTextColour(const QColor& colour) = 0;
    virtual QColor textBackground() const = 0;
    virtual void setTextBackground(const QColor& colour) = 0;
    virtual int textLength() const = 0;
    virtual void setSelection(int start, int length) = 0;

    // The notes take the font's face and keep their own size and style.
    virtual void setNotesFont(const QFont& font) = 0;

    // Makes language the interface language (languageIndex); the window's tooltips and Qt's
    // own dialogs follow it.
    virtual void setLanguage(qint16 language) = 0;

    // Pause between repetitions of a repeated reading; 0 counts as one second.
    virtual int repeatIntervalSeconds() const = 0;
    virtual void setRepeatIntervalSeconds(int seconds) = 0;

    // The reading's selection follows the spoken word (the sentence keeps a light
    // background) instead of the sentence.
    virtual bool highlightWords() const = 0;
    virtual void setHighlightWords(bool words) = 0;
};

} // namespace korvo
