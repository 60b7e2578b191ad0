#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvo {

// Turns SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C) into a queued signal on the GUI
// thread, so that the program shuts down as on a close instead of dying with its work.
class TerminationWatch : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;

    // In a child process of this program, between fork and exec: Ctrl+C and the hang-up that a
    // terminal sends to the whole process group are left to this program, which ends its
    // children itself, so that a stop is told as a stop rather than as a child that died.
    static void leaveTerminalSignalsToParent();

signals:
    void terminationRequested();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace korvo
