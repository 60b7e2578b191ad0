#include "app/mainsettingstarget.h"

#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/qttranslations.h"
#include "app/textarea.h"
#include "core/messages.h"
#include "documents/pillarnotes.h"
#include "speech/readingcontroller.h"

namespace korvo {

namespace {

void setPaletteColour(QWidget& control, QPalette::ColorRole role, const QColor& colour)
{
    QPalette colours = control.palette();
    colours.setColor(role, colour);
    control.setPalette(colours);
}

} // namespace

MainSettingsTarget::MainSettingsTarget(MainProgram& program) : m_program(program) {}

Skin MainSettingsTarget::skin() const
{
    return m_program.window().skin();
}

void MainSettingsTarget::setSkin(Skin skin)
{
    m_program.window().setSkin(skin);
}

QFont MainSettingsTarget::textFont() const
{
    return m_program.window().textArea().font();
}

void MainSettingsTarget::setTextFont(const QFont& font)
{
    m_program.window().textArea().setFont(font);
}

QColor MainSettingsTarget::textColour() const
{
    return m_program.window().textArea().palette().color(QPalette::Text);
}

void MainSettingsTarget::setTextColour(const QColor& colour)
{
    setPaletteColour(m_program.window().textArea(), QPalette::Text, colour);
}

QColor MainSettingsTarget::textBackground() const
{
    return m_program.window().textArea().palette().color(QPalette::Base);
}

void MainSettingsTarget::setTextBackground(const QColor& colour)
{
    setPaletteColour(m_program.window().textArea(), QPalette::Base, colour);
}

int MainSettingsTarget::textLength() const
{
    return m_program.window().textArea().textLength();
}

void MainSettingsTarget::setSelection(int start, int length)
{
    m_program.window().textArea().setSelection(start, length);
}

void MainSettingsTarget::setNotesFont(const QFont& font)
{
    if (PillarNotes* notes = m_program.notesOrNull())
        notes->setNotesFont(font);
}

void MainSettingsTarget::setLanguage(qint16 language)
{
    languageIndex = language;
    applyQtTranslations(language);
    m_program.window().refreshTooltips();
}

int MainSettingsTarget::repeatIntervalSeconds() const
{
    const ReadingController* reading = m_program.readingOrNull();
    return reading ? reading->repeatIntervalSeconds() : 0;
}

void MainSettingsTarget::setRepeatIntervalSeconds(int seconds)
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->setRepeatIntervalSeconds(seconds);
}

bool MainSettingsTarget::highlightWords() const
{
    const ReadingController* reading = m_program.readingOrNull();
    return reading && reading->highlight() == ReadingController::Highlight::Word;
}

void MainSettingsTarget::setHighlightWords(bool words)
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->setHighlight(words ? ReadingController::Highlight::Word
                                    : ReadingController::Highlight::Sentence);
}

} // namespace korvo
