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

signals:
    void terminationRequested();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace korvo
