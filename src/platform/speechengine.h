#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

namespace korvo {

// One voice the synthesiser offers.
struct EngineVoice
{
    QString identifier;    // what selects it, e.g. "gmw/en-US"; unique over every engine
    QString name;          // its English name, e.g. "English (America)"
    QStringList languages; // language codes, best first, e.g. "en-us", "en"
    QString engine = QStringLiteral("espeak-ng"); // the synthesiser that speaks it
    // Whether its audio comes with word marks; without them only sentences can be followed.
    bool wordMarks = true;
    // Where the user declared it, for messages; empty for the engines' own voices.
    QString source;
};

// A stretch of text spoken with one voice and one set of parameters.
struct SynthesisPiece
{
    QString text;
    QString voice;         // EngineVoice::identifier
    int rate = 175;        // words per minute
    int volume = 100;      // 0..100
    int pitch = 50;        // 0..100, 50 = middle
    int offset = 0;        // where text starts in the caller's text; marks count from there
    bool endPause = false; // a sentence pause after the piece
};

// One unit of work for the synthesis worker: its pieces are spoken back to back.
struct SynthesisRequest
{
    QVector<SynthesisPiece> pieces;
    // Hand on the first audio at once (for the sound card), rather than in larger pieces.
    bool prompt = true;
};

// A word starts at sample of the job's audio; position and length in UTF-16 units of the
// caller's text.
struct SynthesisMark
{
    qint64 sample = 0;
    int position = 0;
    int length = 0;
};

// The speech synthesiser. Requests are served in order; results come back as signals, queued
// to the receiver's thread, never from within synthesize() or cancel().
class SpeechEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SpeechEngine() override;

    // Empty when the engine can speak, else why it cannot.
    virtual QString unavailableReason() = 0;
    // The installed voices; throws a Failure (FailureNumber::kComponentFailure) when the engine is
    // unavailable.
    virtual QVector<EngineVoice> voices() = 0;
    // Mono signed 16-bit samples per second of every job's audio.
    virtual int sampleRate() = 0;
    // Queues a job and returns its number; its audio arrives in audioReady, then finished.
    virtual quint64 synthesize(const SynthesisRequest& request) = 0;
    // Drops a queued job or stops a running one at once; nothing more is reported for it.
    virtual void cancel(quint64 job) = 0;
    // The voices left out, each with why ("voices/amy.voice, line 3: ..."); for the user.
    virtual QStringList leftOutVoices();

signals:
    // Samples in job order; marks carry job-relative sample numbers that fall within this
    // piece of audio (its first sample up to one past its last).
    void audioReady(quint64 job, const QVector<qint16>& samples,
                    const QVector<korvo::SynthesisMark>& marks);
    // The job's audio is complete; error is empty unless the synthesiser failed.
    void finished(quint64 job, qint64 samples, const QString& error);
};

} // namespace korvo

Q_DECLARE_METATYPE(korvo::SynthesisMark)
