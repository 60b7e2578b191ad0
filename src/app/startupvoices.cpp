/*
 * Turns a Ctrl-digit into a voice list selection: with three entries, digit 7 selects entry 2.
 */
#include "app/startupvoices.h"

namespace korvo {

StartupVoices::~StartupVoices() = default;

void StartupVoices::selectEntryForDigit(int digit)
{
    const int count = entryCount();
    selectEntry(digit == 0 ? 0 : (count > digit ? digit : count - 1));
}

} // namespace korvo
