#include "app/mainprogram.h"

#include "app/form1.h"
#include "core/dialogs.h"
#include "core/messages.h"
#include "platform/espeakengine.h"
#include "platform/pulsesoundsystem.h"
#include "platform/terminationwatch.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

namespace korvo {

MainProgram::MainProgram()
{
    // The speech engine and the sound server connection get ready on their own threads
    // while the window is built.
    EspeakEngine::instance();
    PulseSoundSystem::instance();
    m_window = std::make_unique<Form1>();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvo/korvo.svg")));
}

MainProgram::~MainProgram() = default;

bool MainProgram::start()
{
    if (!m_window->startUp())
        return false;
    // Reading on without sound would look like a fault of the program: say why, once.
    Form1* window = m_window.get();
    PulseSoundSystem::instance().setUnavailableNotice([window](const QString& problem) {
        QTimer::singleShot(0, window, [window, problem] {
            const QString text =
                languageIndex == 0
                    ? QStringLiteral("无法连接声音服务器（%1），朗读将没有声音。").arg(problem)
                    : QStringLiteral("No sound server is reachable (%1): speech goes on "
                                     "without sound.")
                          .arg(problem);
            dialogs().message(window, text, Dialogs::Icon::Warning);
        });
    });
    m_window->warmUpOfficeWhenShown();
    m_window->show();
    // Logout or kill: the same shutdown as a close, so no work or office is left behind.
    m_termination = std::make_unique<TerminationWatch>();
    QObject::connect(m_termination.get(), &TerminationWatch::terminationRequested, m_window.get(),
                     &QWidget::close);
    return true;
}

Form1& MainProgram::window()
{
    return *m_window;
}

} // namespace korvo
