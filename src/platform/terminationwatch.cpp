/*
 * Uses a socket pair so that signals reach the event loop. The handler writes the signal number
 * into one end. A QSocketNotifier on the other end reads it in the GUI thread and emits
 * terminationRequested. The pair is file-static and made once. The constructor installs the
 * handlers and the destructor puts back the default actions.
 */
#include "platform/terminationwatch.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvo {

namespace {

// s_pair[0] is written by the handler; s_pair[1] is watched and read.
int s_pair[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pair.
void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    // The result is dropped, since a handler has no useful way to react to a failed write.
    [[maybe_unused]] const ssize_t written = ::write(s_pair[0], &byte, 1);
}

} // namespace

TerminationWatch::TerminationWatch(QObject* parent) : QObject(parent)
{
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // action; SOCK_CLOEXEC keeps the pair out of exec'd children.
    if (s_pair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pair) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

TerminationWatch::~TerminationWatch()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

void TerminationWatch::leaveTerminalSignalsToParent()
{
    // Only async-signal-safe calls; an ignored signal stays ignored across exec.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // SIGTERM is left alone, so a child can still be ended by it.
    for (const int number : {SIGINT, SIGHUP})
        ::sigaction(number, &ignore, nullptr);
}

void TerminationWatch::readSignal()
{
    char byte = 0;
    // Each byte read is one signal caught.
    if (::read(s_pair[1], &byte, 1) == 1)
        emit terminationRequested();
}

} // namespace korvo
