#pragma once

#include "app/form1.h"
#include "app/mainprogram.h"
#include "support/fakesystemshutdown.h"
#include "support/fakevoicelist.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QByteArray>

#include <memory>

class QPlainTextEdit;

namespace korvo {
class WebBrowser;
}

namespace korvo::test {

// The program as a user of the locale starts it, in a configuration folder of its own, with
// its dialogs recorded and the computer's power-off faked; its voices are a fake list of
// fakeVoices entries (the locale preselecting localeVoice), or the installed ones for
// fakeVoices < 0. browser opens web pages (null: the desktop's).
struct StartedProgram
{
    explicit StartedProgram(const QByteArray& locale = "en_US.UTF-8", int fakeVoices = 2,
                            int localeVoice = -1, WebBrowser* browser = nullptr);

    // The start-up sequence, then the window on the screen; false when the program cannot run.
    bool start();
    Form1& window();
    // The text area RTB.
    QPlainTextEdit& text();

    UserEnvironment user;
    RecordingDialogs dialogs;
    FakeSystemShutdown shutdown;
    std::unique_ptr<FakeVoiceList> voices;
    std::unique_ptr<MainProgram> program;
};

} // namespace korvo::test
