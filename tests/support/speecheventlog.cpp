/*
 * Logs a speech voice's Sentence, Word and EndStream signals with their stream, position,
 * character range and the milliseconds since the log was made. Each logged event emits recorded,
 * which the waits use to run the event loop until enough events have come or a time limit passes.
 */
#include "support/speecheventlog.h"

#include "speech/speechvoice.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace korvo::test {

namespace {

// Checks before waiting and once more after the loop, so a condition met on the last event or at
// the timeout still returns true.
bool waitUntil(SpeechEventLog& log, const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    // The condition is checked again only when an event arrives.
    QObject::connect(&log, &SpeechEventLog::recorded, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

SpeechEventLog::SpeechEventLog(SpeechVoice& voice)
{
    // Timestamps count from construction, so events from a voice used earlier compare on one
    // clock.
    m_clock.start();
    connect(&voice, &SpeechVoice::Sentence, this,
            [this](long stream, qint64 position, int character, int length) {
                events.append({Sentence, stream, position, character, length, m_clock.elapsed()});
                emit recorded();
            });
    connect(&voice, &SpeechVoice::Word, this,
            [this](long stream, qint64 position, int character, int length) {
                events.append({Word, stream, position, character, length, m_clock.elapsed()});
                emit recorded();
            });
    connect(&voice, &SpeechVoice::EndStream, this, [this](long stream, qint64 position) {
        // Stream end carries no character range, so both are stored as 0.
        events.append({EndStream, stream, position, 0, 0, m_clock.elapsed()});
        emit recorded();
    });
}

bool SpeechEventLog::waitForEnd(long stream, int timeoutMs)
{
    return waitUntil(
        *this, [this, stream] { return !of(EndStream, stream).isEmpty(); }, timeoutMs);
}

bool SpeechEventLog::waitFor(Kind kind, int count, int timeoutMs)
{
    // Counts events of the kind from every stream.
    return waitUntil(
        *this, [this, kind, count] { return of(kind).size() >= count; }, timeoutMs);
}

QVector<SpeechEventLog::Event> SpeechEventLog::of(Kind kind, long stream) const
{
    QVector<Event> result;
    for (const Event& event : events) {
        // A stream of 0 matches events of every stream.
        if (event.kind == kind && (stream == 0 || event.stream == stream))
            result.append(event);
    }
    return result;
}

qint64 SpeechEventLog::elapsedMs() const
{
    return m_clock.elapsed();
}

} // namespace korvo::test
