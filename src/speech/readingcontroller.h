#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace korvo {

class ReadingVoice;
class ReadingView;

// Reading the text area aloud: start, stop, endless repetition with a pause, and the
// highlight that follows the spoken sentence, or the spoken word within its sentence.
class ReadingController : public QObject
{
    Q_OBJECT

public:
    // A reading from the cursor speaks at most this many characters.
    static constexpr int kMaxFromCursor = 120000;

    // What the selection follows; the sentence unless the user chooses words.
    enum class Highlight { Sentence, Word };

    ReadingController(ReadingVoice& voice, ReadingView& view, QObject* parent = nullptr);

    void Start();
    void Stop();
    void Repeat();
    void SpeakRange();
    void CancelReading();

    // "start|length"; a length of 0 reads from start to the end of the text.
    QString readRange() const;
    void setReadRange(int start, int length);
    int readStart() const;
    QString pitchMarkup() const;
    void setPitchMarkup(const QString& markup);
    bool repeatMode() const;
    int repeatIntervalSeconds() const;
    void setRepeatIntervalSeconds(int seconds);
    qint16 pitchValue() const;
    void setPitchValue(qint16 value);
    const QTimer& repeatTimer() const;
    // Off while the voice speaks into a file: its sentences are not the text area's.
    void setSentenceHighlight(bool on);
    Highlight highlight() const;
    void setHighlight(Highlight highlight);

    // Speed and volume of the voice, -10..10 and 0..100. A new speed is set between Pause and
    // Resume, so it is heard from the word being spoken rather than the next sentence.
    void setRate(int rate);
    // One step; false, with nothing changed, when the speed is already at that end.
    bool stepRate(bool up);
    void setVolume(int volume);
    // One step of 10; the volume stays as it is where the step would leave 0..100.
    void stepVolume(bool up);

signals:
    // The speed went one step up or down.
    void rateStepped(bool up);
    // A volume step was asked for; the volume thumb steps even where the volume stays (95 and
    // up).
    void volumeStepped(bool up);

public slots:
    void onSentence(long streamNumber, qint64 streamPosition, int characterPosition, int length);
    void onWord(long streamNumber, qint64 streamPosition, int characterPosition, int length);
    void onEndStream(long streamNumber, qint64 streamPosition);
    // The voice stopped because it could not speak: the reading ends, and the user is told why.
    void onVoiceFailed(const QString& description);
    void onRepeatTimer();

private:
    void stopRepeatTimer();
    // The place in the text area of a place in the text given to the voice.
    int textAreaPosition(int characterPosition) const;
    void clearSentenceBackground();

    ReadingVoice& m_voice;
    ReadingView& m_view;
    QString m_readRange = QStringLiteral("0|0");
    int m_readStart = 0;
    QString m_pitchMarkup;
    bool m_repeatMode = false;
    int m_repeatIntervalSeconds = 0;
    qint16 m_pitchValue = 0;
    bool m_sentenceHighlight = true;
    Highlight m_highlight = Highlight::Sentence;
    // The sentence under the word highlight, in the text area.
    int m_sentenceStart = 0;
    int m_sentenceLength = 0;
    QTimer m_repeatTimer;
};

} // namespace korvo
