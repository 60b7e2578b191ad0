#pragma once

#include "app/startupvoices.h"
#include "support/fakereading.h"

namespace korvo::test {

// A voice list of count entries; selecting outside it fails as the list control would.
// localeEntry is the entry the locale preselects (-1: none).
class FakeVoiceList : public StartupVoices
{
public:
    explicit FakeVoiceList(int count, int localeEntry = -1);

    void createVoiceAndFillList() override;
    void selectEntry(int index) override;
    void preselectForLocale() override;
    int entryCount() const override;
    int selectedEntry() const override;
    ReadingVoice* readingVoice() const override;

    int count;
    int localeEntry;
    int selected = -1;
    mutable FakeReadingVoice voice;
};

} // namespace korvo::test
