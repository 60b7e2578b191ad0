/*
 * Records power-off requests and journal lines; powerOff answers with startable, filling refusal
 * when false.
 */
#include "support/fakesystemshutdown.h"

namespace korvo::test {

bool FakeSystemShutdown::powerOff(QString& refusal)
{
    ++requests;
    if (!startable)
        refusal = refusalText;
    return startable;
}

void FakeSystemShutdown::writeToJournal(const QString& text)
{
    journal.append(text);
}

} // namespace korvo::test
