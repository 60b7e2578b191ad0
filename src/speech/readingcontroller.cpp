/*
 * Controls reading the text aloud. Start and Repeat pick a range, kept as "start|length" text, and
 * SpeakRange sends that slice of the text area to the voice behind a pitch markup prefix. The
 * voice's sentence and word events give positions inside that prefixed string; textAreaPosition
 * maps them back to the text area, where the selection or the sentence background is moved. In
 * repeat mode each end of stream starts a single-shot timer whose timeout speaks the range again.
 * Stop, CancelReading and a voice failure all clear repeat mode, the timer and the sentence
 * background.
 */
#include "speech/readingcontroller.h"

#include "core/failure.h"
#include "core/messages.h"
#include "speech/readingview.h"
#include "speech/readingvoice.h"
#include "speech/speechmarkup.h"

namespace korvo {

namespace {
constexpr int kSpeakAsyncWithMarkup = 9;
// The rate limits that stepRate keeps to.
constexpr int kSlowest = -10;
constexpr int kFastest = 10;
constexpr int kVolumeStep = 10;
constexpr int kLoudest = 100;
constexpr qint32 kTooMuchText = 19;
constexpr qint32 kLessThanSign = 20;
constexpr int kPurge = 2;
constexpr int kAlertPriority = 2;
} // namespace

ReadingVoice::~ReadingVoice() = default;

// By default a voice is taken to report words; onSentence selects the whole sentence for a voice
// that does not.
bool ReadingVoice::reportsWords() const
{
    return true;
}
ReadingView::~ReadingView() = default;

ReadingController::ReadingController(ReadingVoice& voice, ReadingView& view, QObject* parent)
    : QObject(parent), m_voice(voice), m_view(view)
{
    // Single-shot, so only onEndStream starts each pause, once per finished reading.
    m_repeatTimer.setSingleShot(true);
    connect(&m_repeatTimer, &QTimer::timeout, this, &ReadingController::onRepeatTimer);
}

void ReadingController::Start()
{
    m_view.setStartAndRepeatEnabled(false);
    m_view.moveUnderlineUnder(ReadingView::Button::Start);
    m_repeatMode = false;

    const int size = m_view.textLength();
    // A cursor left past the end by a shorter text goes back to the start.
    if (m_view.selectionStart() >= size)
        m_view.setSelection(0, 0);

    // A range of length 0, and no range at all (an empty string's length reads as 0), means a new
    // range from the cursor. A range with a length is kept, so Start reads it again. With fewer
    // than kMaxFromCursor + 1 characters after the cursor, the length is the whole text's size,
    // which reaches past the end; otherwise it is kMaxFromCursor.
    if (m_readRange.section(QLatin1Char('|'), 1).toInt() == 0) {
        const int cursor = m_view.selectionStart();
        const int length = size - cursor < kMaxFromCursor + 1 ? size : kMaxFromCursor;
        setReadRange(cursor, length);
    }
    SpeakRange();
}

void ReadingController::Repeat()
{
    m_view.setStartAndRepeatEnabled(false);
    m_view.moveUnderlineUnder(ReadingView::Button::Repeat);
    m_repeatMode = true;
    SpeakRange();
}

void ReadingController::Stop()
{
    m_view.setStartAndRepeatEnabled(true);
    m_view.moveUnderlineUnder(ReadingView::Button::Stop);
    m_repeatMode = false;
    // A pause already running would otherwise restart the reading after Stop.
    stopRepeatTimer();
    runGuarded(nullptr, Dialogs::Icon::Critical, [&] { m_voice.Speak(QString(), kPurge); });

    // Resume point: the start of the sentence that was being spoken. Under the word highlight
    // the sentence is the one with the background, not the selected word.
    const bool words = m_highlight == Highlight::Word && m_sentenceLength > 0;
    const int start = words ? m_sentenceStart : m_view.selectionStart();
    const int length = words ? m_sentenceLength : m_view.selectionLength();
    clearSentenceBackground();
    // The saved span must still lie inside the text. The cursor then goes to where that sentence's
    // text is found from start on, with nothing selected.
    if (length > 0 && start >= 0 && length <= m_view.textLength() - start)
        m_view.setSelection(m_view.indexOf(m_view.textMid(start, length), start), 0);
}

void ReadingController::SpeakRange()
{
    // Only the range is read from the text area, however long its text.
    const int size = m_view.textLength();
    try {
        // Kept in m_readStart because textAreaPosition adds it to every event position.
        m_readStart = m_readRange.section(QLatin1Char('|'), 0, 0).toInt();
        const int length = m_readRange.section(QLatin1Char('|'), 1).toInt();
        // A range left over from a longer text (Repeat after an edit) points at nothing.
        if (m_readStart < 0 || length < 0 || (length == 0 && m_readStart > size))
            throw Failure(FailureNumber::kInvalidArgument);
        // A length of 0 reads from the range start to the end of the text.
        QString spoken = m_view.textMid(m_readStart, length != 0 ? length : size - m_readStart);
        // The replacements keep the text's length, so event positions still map one to one onto
        // the text area.
        spoken.replace(QLatin1Char('~'), QLatin1Char(' '));
        spoken.replace(QLatin1Char('_'), QLatin1Char(' '));

        m_voice.setPriority(kAlertPriority);
        // Stored because textAreaPosition subtracts the prefix's length from each event position.
        m_pitchMarkup = QStringLiteral("<pitch middle='%1'/>").arg(m_pitchValue);
        m_voice.Speak(m_pitchMarkup + spoken, kSpeakAsyncWithMarkup);
    } catch (const Failure& failure) {
        if (failure.number() == FailureNumber::kInvalidArgument) {
            dialogs().message(nullptr, LoadMessage(languageIndex, kTooMuchText),
                              Dialogs::Icon::Information);
        } else if (failure.number() == FailureNumber::kMarkupFailure && m_view.text().contains(QLatin1Char('<'))) {
            dialogs().message(nullptr, LoadMessage(languageIndex, kLessThanSign),
                              Dialogs::Icon::Information);
        } else {
            dialogs().message(nullptr, failure.description(), Dialogs::Icon::Critical);
        }
    } catch (const std::exception& error) {
        dialogs().message(nullptr, describeFailure(error), Dialogs::Icon::Critical);
    }
}

void ReadingController::CancelReading()
{
    try {
        // Asks the voice to skip as many sentences as the text has characters, which is at least
        // as many as it has sentences.
        m_voice.Skip(QStringLiteral("Sentence"), m_view.textLength());
    } catch (const std::exception&) {
        // Nothing was being spoken.
    }
    m_repeatMode = false;
    stopRepeatTimer();
    clearSentenceBackground();
    m_view.hideUnderline();
    m_view.setStartAndRepeatEnabled(true);
}

void ReadingController::setSentenceHighlight(bool on)
{
    // When off, both onSentence and onWord ignore every event.
    m_sentenceHighlight = on;
}

ReadingController::Highlight ReadingController::highlight() const
{
    return m_highlight;
}

void ReadingController::setHighlight(Highlight highlight)
{
    m_highlight = highlight;
    // Only the word highlight uses the sentence background, so switching to sentences removes it.
    if (highlight == Highlight::Sentence)
        clearSentenceBackground();
}

int ReadingController::textAreaPosition(int characterPosition) const
{
    // With the prefix <pitch middle='0'/> (19 characters) and a range starting at 100, an event at
    // 25 maps to 100 + 25 - 19 = 106.
    return characterPosition + m_readStart - int(m_pitchMarkup.size());
}

void ReadingController::clearSentenceBackground()
{
    if (m_sentenceLength == 0)
        return;
    m_sentenceLength = 0;
    m_view.setSentenceBackground(0, 0);
}

void ReadingController::onSentence(long, qint64, int characterPosition, int length)
{
    if (!m_sentenceHighlight)
        return;
    const int start = textAreaPosition(characterPosition);
    // A negative start means the event fell inside the markup prefix.
    if (start < 0 || length < 0)
        return;
    if (m_highlight == Highlight::Sentence) {
        m_view.setSelection(start, length);
        return;
    }
    // Kept so that Stop can resume at this sentence's start.
    m_sentenceStart = start;
    m_sentenceLength = length;
    m_view.setSentenceBackground(start, length);
    // A voice without word marks: the selection takes the whole sentence.
    if (!m_voice.reportsWords())
        m_view.setSelection(start, length);
}

void ReadingController::onWord(long, qint64, int characterPosition, int length)
{
    if (!m_sentenceHighlight || m_highlight != Highlight::Word)
        return;
    const int start = textAreaPosition(characterPosition);
    if (start >= 0 && length > 0)
        m_view.setSelection(start, length);
}

void ReadingController::onVoiceFailed(const QString& description)
{
    // Resets as Stop does, but neither silences the voice nor moves the cursor.
    m_view.setStartAndRepeatEnabled(true);
    m_view.moveUnderlineUnder(ReadingView::Button::Stop);
    m_repeatMode = false;
    stopRepeatTimer();
    clearSentenceBackground();
    dialogs().message(nullptr, description, Dialogs::Icon::Critical);
}

void ReadingController::onEndStream(long, qint64)
{
    if (!m_repeatMode)
        return;
    // 0 counts as one second, 1000 ms; 3 seconds gives 3000 ms.
    m_repeatTimer.start(m_repeatIntervalSeconds == 0 ? 1000 : m_repeatIntervalSeconds * 1000);
}

void ReadingController::onRepeatTimer()
{
    stopRepeatTimer();
    // The range is read anew from the text area, so an edit made during the pause shows in the
    // repeat.
    SpeakRange();
}

void ReadingController::stopRepeatTimer()
{
    m_repeatTimer.stop();
}

QString ReadingController::readRange() const
{
    return m_readRange;
}

void ReadingController::setReadRange(int start, int length)
{
    // For example "12|300": section(0, 0) gives the start and section(1) the length.
    m_readRange = QStringLiteral("%1|%2").arg(start).arg(length);
}

int ReadingController::readStart() const
{
    return m_readStart;
}

QString ReadingController::pitchMarkup() const
{
    return m_pitchMarkup;
}

void ReadingController::setPitchMarkup(const QString& markup)
{
    m_pitchMarkup = markup;
}

bool ReadingController::repeatMode() const
{
    return m_repeatMode;
}

int ReadingController::repeatIntervalSeconds() const
{
    return m_repeatIntervalSeconds;
}

void ReadingController::setRepeatIntervalSeconds(int seconds)
{
    m_repeatIntervalSeconds = seconds;
}

qint16 ReadingController::pitchValue() const
{
    return m_pitchValue;
}

void ReadingController::setPitchValue(qint16 value)
{
    m_pitchValue = value;
}

const QTimer& ReadingController::repeatTimer() const
{
    return m_repeatTimer;
}

void ReadingController::setRate(int rate)
{
    m_voice.Pause();
    m_voice.setRate(rate);
    m_voice.Resume();
}

bool ReadingController::stepRate(bool up)
{
    const int rate = m_voice.Rate();
    // At the limit the rate stays and nothing is emitted; the caller gets false.
    if (up ? rate >= kFastest : rate <= kSlowest)
        return false;
    // The highlighted sentence would be read again from its start after the change.
    m_view.setSelection(m_view.selectionStart(), 0);
    setRate(rate + (up ? 1 : -1));
    emit rateStepped(up);
    return true;
}

void ReadingController::setVolume(int volume)
{
    m_voice.setVolume(volume);
}

void ReadingController::stepVolume(bool up)
{
    const int volume = m_voice.Volume();
    // Steps of 10 within 0..100: at 95 the volume cannot go up (95 is above 90) and stays, yet
    // volumeStepped is emitted either way.
    if (up && volume <= kLoudest - kVolumeStep)
        m_voice.setVolume(volume + kVolumeStep);
    else if (!up && volume >= kVolumeStep)
        m_voice.setVolume(volume - kVolumeStep);
    emit volumeStepped(up);
}

} // namespace korvo
