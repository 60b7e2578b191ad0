#pragma once

namespace korvo {

class ReadingVoice;

// Start-up steps 4 to 6 and the voice list's selection, supplied by the speech side.
class StartupVoices
{
public:
    virtual ~StartupVoices();

    // Creates the main window's voice object and fills the voice list.
    virtual void createVoiceAndFillList() = 0;
    // Selects a voice list entry; an index outside the list throws a Failure.
    virtual void selectEntry(int index) = 0;
    // Selects the voice that suits the system's locale, if there is one.
    virtual void preselectForLocale() = 0;
    virtual int entryCount() const = 0;
    // -1 when nothing is selected.
    virtual int selectedEntry() const = 0;
    // The main window's voice object; null before createVoiceAndFillList.
    virtual ReadingVoice* readingVoice() const = 0;

    // Ctrl with a digit: that entry, the last one for a digit past the list's end.
    void selectEntryForDigit(int digit);
};

} // namespace korvo
