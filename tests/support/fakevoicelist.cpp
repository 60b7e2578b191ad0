/*
 * Fakes the startup voice list as a count of entries with a selection that starts at -1, and one
 * reading voice that it owns.
 */
#include "support/fakevoicelist.h"

#include "core/failure.h"

namespace korvo::test {

FakeVoiceList::FakeVoiceList(int entries, int locale) : count(entries), localeEntry(locale) {}

void FakeVoiceList::createVoiceAndFillList() {}

void FakeVoiceList::selectEntry(int index)
{
    if (index < 0 || index >= count)
        throw Failure(380, QStringLiteral("Invalid property value"));
    selected = index;
}

void FakeVoiceList::preselectForLocale()
{
    // A localeEntry of -1 selects nothing; one at or beyond count throws as selectEntry does.
    if (localeEntry >= 0)
        selectEntry(localeEntry);
}

int FakeVoiceList::entryCount() const
{
    return count;
}

int FakeVoiceList::selectedEntry() const
{
    return selected;
}

ReadingVoice* FakeVoiceList::readingVoice() const
{
    // The voice is mutable, so this const method can hand out a writable pointer.
    return &voice;
}

} // namespace korvo::test
