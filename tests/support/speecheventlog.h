#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

namespace korvo {
class SpeechVoice;
}

namespace korvo::test {

// Records a voice's events with the time they arrived, and waits for them.
class SpeechEventLog : public QObject
{
    Q_OBJECT

public:
    enum Kind { Sentence, Word, EndStream };
    struct Event
    {
        Kind kind;
        long stream;
        qint64 position;
        int character;
        int length;
        qint64 atMs; // since the log was made
    };

    explicit SpeechEventLog(SpeechVoice& voice);

    // Runs the event loop until stream has ended (or timeoutMs passed); true when it ended.
    bool waitForEnd(long stream, int timeoutMs = 60000);
    // Runs the event loop until count events of kind have arrived in total.
    bool waitFor(Kind kind, int count, int timeoutMs = 60000);

    QVector<Event> of(Kind kind, long stream = 0) const;
    qint64 elapsedMs() const;

    QVector<Event> events;

signals:
    void recorded();

private:
    QElapsedTimer m_clock;
};

} // namespace korvo::test
