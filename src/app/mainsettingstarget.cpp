/*
 * Applies the settings dialog's reads and writes to the running program. The skin and the text
 * area's font and colours go to the window, the notes' font goes to the notes, and the repeat
 * pause and highlight mode go to the reading controller. Notes and reading are held as references
 * to the owner's unique_ptrs, so they can be created after this object. Each call checks whether
 * they exist yet; before then reads give 0 or false and writes are dropped.
 */
#include "app/mainsettingstarget.h"

#include "app/form1.h"
#include "app/qttranslations.h"
#include "app/textarea.h"
#include "core/messages.h"
#include "documents/notes/pillarnotes.h"
#include "speech/readingcontroller.h"

namespace korvo {

namespace {

// The palette is copied, changed in one role and set back, so the control's other roles keep their
// colours.
void setPaletteColour(QWidget& control, QPalette::ColorRole role, const QColor& colour)
{
    QPalette colours = control.palette();
    colours.setColor(role, colour);
    control.setPalette(colours);
}

} // namespace

MainSettingsTarget::MainSettingsTarget(Form1& window, const std::unique_ptr<PillarNotes>& notes,
                                       const std::unique_ptr<ReadingController>& reading)
    : m_window(window), m_notes(notes), m_reading(reading)
{
}

Skin MainSettingsTarget::skin() const
{
    return m_window.skin();
}

void MainSettingsTarget::setSkin(Skin skin)
{
    m_window.setSkin(skin);
}

QFont MainSettingsTarget::textFont() const
{
    return m_window.textArea().font();
}

void MainSettingsTarget::setTextFont(const QFont& font)
{
    m_window.textArea().setFont(font);
}

QColor MainSettingsTarget::textColour() const
{
    return m_window.textArea().palette().color(QPalette::Text);
}

void MainSettingsTarget::setTextColour(const QColor& colour)
{
    setPaletteColour(m_window.textArea(), QPalette::Text, colour);
}

QColor MainSettingsTarget::textBackground() const
{
    return m_window.textArea().palette().color(QPalette::Base);
}

void MainSettingsTarget::setTextBackground(const QColor& colour)
{
    setPaletteColour(m_window.textArea(), QPalette::Base, colour);
}

int MainSettingsTarget::textLength() const
{
    return m_window.textArea().textLength();
}

void MainSettingsTarget::setSelection(int start, int length)
{
    m_window.textArea().setSelection(start, length);
}

void MainSettingsTarget::setNotesFont(const QFont& font)
{
    if (m_notes)
        m_notes->setNotesFont(font);
}

// The global languageIndex is set first, then Qt's own translations are swapped and the window's
// tooltips are refreshed.
void MainSettingsTarget::setLanguage(qint16 language)
{
    languageIndex = language;
    applyQtTranslations(language);
    m_window.refreshTooltips();
}

int MainSettingsTarget::repeatIntervalSeconds() const
{
    return m_reading ? m_reading->repeatIntervalSeconds() : 0;
}

void MainSettingsTarget::setRepeatIntervalSeconds(int seconds)
{
    if (m_reading)
        m_reading->setRepeatIntervalSeconds(seconds);
}

// False when no reading exists yet; otherwise true only for word highlighting, so sentence mode
// reads as false.
bool MainSettingsTarget::highlightWords() const
{
    return m_reading && m_reading->highlight() == ReadingController::Highlight::Word;
}

// false selects sentence highlighting.
void MainSettingsTarget::setHighlightWords(bool words)
{
    if (m_reading)
        m_reading->setHighlight(words ? ReadingController::Highlight::Word
                                      : ReadingController::Highlight::Sentence);
}

} // namespace korvo
