#pragma once

#include "settings/settingstarget.h"

#include <memory>

namespace korvo {

class Form1;
class PillarNotes;
class ReadingController;

// What the settings dialog changes: the skin, the text area's font and colours, the notes'
// font, the interface language and the pause between repetitions.
class MainSettingsTarget : public SettingsTarget
{
public:
    MainSettingsTarget(Form1& window, const std::unique_ptr<PillarNotes>& notes,
                       const std::unique_ptr<ReadingController>& reading);

    Skin skin() const override;
    void setSkin(Skin skin) override;
    QFont textFont() const override;
    void setTextFont(const QFont& font) override;
    QColor textColour() const override;
    void setTextColour(const QColor& colour) override;
    QColor textBackground() const override;
    void setTextBackground(const QColor& colour) override;
    int textLength() const override;
    void setSelection(int start, int length) override;
    void setNotesFont(const QFont& font) override;
    void setLanguage(qint16 language) override;
    int repeatIntervalSeconds() const override;
    void setRepeatIntervalSeconds(int seconds) override;
    bool highlightWords() const override;
    void setHighlightWords(bool words) override;

private:
    Form1& m_window;
    const std::unique_ptr<PillarNotes>& m_notes;
    const std::unique_ptr<ReadingController>& m_reading;
};

} // namespace korvo
