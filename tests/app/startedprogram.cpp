/*
 * Builds MainProgram with the optional fake voice list and browser, gives it the fake power-off,
 * and runs its start-up only in start().
 */
#include "startedprogram.h"

#include <QPlainTextEdit>

namespace korvo::test {

StartedProgram::StartedProgram(const QByteArray& locale, int fakeVoices, int localeVoice,
                               WebBrowser* browser)
    : user(locale)
{
    // Below zero, voices stays null, and MainProgram receives a null list.
    if (fakeVoices >= 0)
        voices = std::make_unique<FakeVoiceList>(fakeVoices, localeVoice);
    program = std::make_unique<MainProgram>(voices.get(), browser);
    program->setSystemShutdown(&shutdown);
}

bool StartedProgram::start()
{
    if (!program->startUp())
        return false;
    window().show();
    return true;
}

Form1& StartedProgram::window()
{
    return program->window();
}

QPlainTextEdit& StartedProgram::text()
{
    return *window().findChild<QPlainTextEdit*>(QStringLiteral("RTB"));
}

} // namespace korvo::test
