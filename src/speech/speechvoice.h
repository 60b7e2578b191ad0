#pragma once

#include "speech/speechvoicetoken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <deque>
#include <memory>
#include <optional>

class QEventLoop;

namespace korvo {

class Failure;
class SoundOutput;
class SoundSystem;
class SpeechEngine;
class SpeechPlan;
class SpeechSink;
struct SpeechSegment;
struct SynthesisMark;

// A voice object: speaks texts one after the other, to the sound card or into a file stream,
// and reports which sentence and word is heard (or written) as it goes. Several voice objects
// may speak at once. Everything, the events included, happens on the thread that made it.
class SpeechVoice : public QObject
{
    Q_OBJECT

public:
    enum Flags { SVSFlagsAsync = 1, SVSFPurgeBeforeSpeak = 2, SVSFIsXML = 8 };

    // Speaks with the program's engine and sound system.
    explicit SpeechVoice(QObject* parent = nullptr);
    SpeechVoice(SpeechEngine& engine, SoundSystem& sound, QObject* parent = nullptr);
    ~SpeechVoice() override;

    // The installed voices, sorted by tail. Attributes are "Key=value" pairs joined by ";"
    // (keys Name, Language, Vendor); every required one must match, tokens matching the
    // optional ones come first. Throws a Failure when the engine cannot speak.
    QList<SpeechVoiceToken> GetVoices(const QString& required = {}, const QString& optional = {});

    // Why voices of the engines are not offered, one line each, for the user.
    QStringList leftOutVoices();

    // Until one is set, the voice for American English (or the first voice).
    SpeechVoiceToken Voice() const;
    // Whether its voice reports the words it speaks; otherwise only sentences.
    bool reportsWords() const;
    // Throws Failure(FailureNumber::kVoiceNotInstalled) for a token that is not installed. Applies
    // from the next sentence on.
    void setVoice(const SpeechVoiceToken& token);

    // 0 normal, 1 alert, 2 over; voices always speak side by side here.
    int Priority() const;
    void setPriority(int priority);
    // -10..10, 0 normal; applies from the next sentence on, or, when changed while paused, from
    // the word being heard once speech resumes. Else Failure 5.
    int Rate() const;
    void setRate(int rate);
    // 0..100; heard at once. Else Failure 5.
    int Volume() const;
    void setVolume(int volume);

    // Queues text behind what is being spoken and returns its stream number. Flags: 1
    // returns at once (else only when done), 2 first stops everything in progress and
    // queued, 8 the text holds mark-up. Throws a Failure for broken mark-up (nothing
    // changes then) or when the engine cannot speak.
    long Speak(const QString& text, int flags);
    void Pause();
    void Resume();
    // Skips count sentences of the text being spoken, from the one being heard (negative:
    // back). Past the end the text ends (with its EndStream). Returns how many were skipped.
    int Skip(const QString& type, int count);

    // Speech goes into stream (a WAV file, or memory) instead of the sound card (nullptr: the
    // sound card again). The stream must stay alive while set. Changing the output stops what
    // is being spoken.
    void setAudioOutputStream(SpeechSink* stream);
    SpeechSink* AudioOutputStream() const;

    // Runs the event loop until everything queued is done or milliseconds have passed (-1:
    // no limit). Returns whether everything is done. Throws the Failure that ended a speech
    // into a file stream (a full disk, for example).
    bool WaitUntilDone(int milliseconds);
    bool isSpeaking() const;

signals:
    // A sentence starts being heard (or written): its place in the text given to Speak.
    void Sentence(long streamNumber, qint64 streamPosition, int characterPosition, int length);
    // A word starts being heard (or written): its place without the white space around it;
    // a word with nothing but white space is not reported.
    void Word(long streamNumber, qint64 streamPosition, int characterPosition, int length);
    // The last sample of a text has been heard (or written).
    void EndStream(long streamNumber, qint64 streamPosition);
    // The engine could not speak (a declared voice's program failed, for one): everything
    // queued is dropped; description names the voice and why.
    void failed(const QString& description);

private:
    struct Stream;
    struct Job;
    struct Mark;

    void onAudio(quint64 job, const QVector<qint16>& samples, const QVector<SynthesisMark>& marks);
    void onFinished(quint64 job, qint64 samples, const QString& error);
    void deliverMarks();
    void scheduleMarks();
    void pump();
    bool canRequestMore() const;
    // Whether the sound card has so little left to play that the next segment, of characters
    // characters, is to be made now.
    bool nextIsDue(int characters) const;
    // Samples ahead of the end at which a segment of that length is asked for.
    qint64 leadSamples(int characters) const;
    int nextSegmentCharacters() const;
    bool waitsForSynthesis() const;
    void requestSegment(Stream& stream);
    void endStreamLater(Stream& stream);
    void purge();
    // Cancels the engine's jobs and the marks to come, and lets the sound output go.
    void stopEngineAndOutput();
    void becameIdleIfDone();
    // Cancels everything made but not yet heard; the current stream's positions go on from
    // what was heard of it.
    void dropAudioAfterHeard(Stream& current);
    int firstUnheardSentence(const Stream& stream) const;
    void restartStream(int sentence, int fromWord);
    static QVector<SpeechSegment> segmentsFrom(const QVector<SpeechSegment>& segments,
                                               int position);
    void failWith(const Failure& failure);
    void ensureOutput();
    void addMark(const Mark& mark);
    Stream* findStream(long number);
    Job* findJob(quint64 id);
    void removeJob(quint64 id);
    QString engineVoiceFor(int script) const;
    const SpeechVoiceToken& currentVoice() const;
    bool toFile() const;
    qint64 writeToFile(const qint16* samples, qsizetype count);

    SpeechEngine& m_engine;
    SoundSystem& m_sound;
    mutable SpeechVoiceToken m_voice;
    int m_priority = 0;
    int m_rate = 0;
    int m_volume = 100;
    bool m_paused = false;
    bool m_remakeOnResume = false;
    SpeechSink* m_file = nullptr;
    long m_lastStream = 0;
    // Changes whenever speech is cut short (purge, skip, a new output, a rate change on
    // resume). Sentence, Word and EndStream handlers may do exactly that (Stop, Skip, a new
    // Speak), so after every emit the delivery loops compare it and leave at once: the jobs,
    // marks and streams they were walking may be gone.
    quint64 m_generation = 0;
    std::deque<std::unique_ptr<Stream>> m_streams;
    std::deque<Job> m_jobs;
    std::deque<Mark> m_marks;
    std::unique_ptr<SoundOutput> m_output;
    QTimer m_markTimer;
    qint64 m_lastPolled = -1;
    // How long the engine took per character of text so far (sound card only); 0 until known.
    double m_msPerCharacter = 0;
    QList<QEventLoop*> m_waitLoops;
    std::unique_ptr<Failure> m_failure;
};

} // namespace korvo
