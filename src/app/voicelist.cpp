/*
 * Ties the voice combo box to one speech voice object. createVoiceAndFillList makes the voice (on
 * the given sound system when one was passed) and fills the list, with no entry selected. After
 * that, selecting an entry sets that voice and moves the focus to the text area. The ReadingVoice
 * calls and connectEvents go straight to the voice, so each needs createVoiceAndFillList to have
 * run first. Enter in the list steps to the next entry, and both hiding the popup and activating
 * an entry hand the focus back through a zero-delay timer.
 */
#include "app/voicelist.h"

#include "core/failure.h"
#include "core/systemlocale.h"
#include "platform/combinedengine.h"
#include "speech/readingcontroller.h"
#include "speech/speechvoice.h"
#include "speech/voicecatalogue.h"
#include "speech/voicelookup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

namespace korvo {

VoiceList::VoiceList(QComboBox& combo, QWidget& focusTarget, SoundSystem* sound, QObject* parent)
    : QObject(parent), m_combo(combo), m_focusTarget(focusTarget), m_sound(sound)
{
    // Whatever ends a use of the list (a pick, the same voice again, Escape), the hotkeys of the
    // text area must work again. The popup is made before the list is watched: making it adds
    // children to the list.
    m_popup = m_combo.view()->window();
    m_popup->installEventFilter(this);
    m_combo.installEventFilter(this);
    connect(&m_combo, &QComboBox::currentIndexChanged, this, &VoiceList::onSelectionChanged);
    connect(&m_combo, &QComboBox::activated, this, &VoiceList::returnFocus);
}

void VoiceList::returnFocus()
{
    // After the list has put the focus back on itself.
    QTimer::singleShot(0, &m_focusTarget, [this] { m_focusTarget.setFocus(); });
}

VoiceList::~VoiceList() = default;

void VoiceList::createVoiceAndFillList()
{
    m_voice = m_sound ? new SpeechVoice(CombinedEngine::instance(), *m_sound, this)
                      : new SpeechVoice(this);
    QStringList ids;
    for (const SpeechVoiceToken& token : m_voice->GetVoices())
        ids.append(token.Id);
    // Declared voices that could not be taken are named on standard error, not in a box at
    // every start.
    printLeftOutVoices(m_voice->leftOutVoices());
    const QStringList names = voiceListEntries(ids);
    // The blocker keeps clear, addItems and setCurrentIndex(-1) from reaching onSelectionChanged,
    // so filling the list sets no voice and leaves nothing selected.
    const QSignalBlocker quiet(m_combo);
    m_combo.clear();
    m_combo.addItems(names);
    m_combo.setCurrentIndex(-1);
}

void VoiceList::selectEntry(int index)
{
    // An index outside [0, count) throws rather than quietly deselecting; with an empty list every
    // index throws.
    if (index < 0 || index >= m_combo.count())
        throw Failure(FailureNumber::kInvalidPropertyValue);
    m_combo.setCurrentIndex(index);
}

void VoiceList::preselectForLocale()
{
    QStringList entries;
    for (int index = 0; index < m_combo.count(); ++index)
        entries.append(m_combo.itemText(index));
    // When no entry suits the locale the result is -1 and the selection stays as it was.
    const int index = localeVoiceEntry(entries);
    if (index >= 0)
        selectEntry(index);
}

int VoiceList::entryCount() const
{
    return m_combo.count();
}

int VoiceList::selectedEntry() const
{
    return m_combo.currentIndex();
}

ReadingVoice* VoiceList::readingVoice() const
{
    // The list is its own ReadingVoice; the cast only removes the const of this method.
    return const_cast<VoiceList*>(this);
}

void VoiceList::setPriority(int priority)
{
    m_voice->setPriority(priority);
}

long VoiceList::Speak(const QString& text, int flags)
{
    return m_voice->Speak(text, flags);
}

int VoiceList::Skip(const QString& type, int count)
{
    return m_voice->Skip(type, count);
}

int VoiceList::Rate() const
{
    return m_voice->Rate();
}

void VoiceList::setRate(int rate)
{
    m_voice->setRate(rate);
}

int VoiceList::Volume() const
{
    return m_voice->Volume();
}

void VoiceList::setVolume(int volume)
{
    m_voice->setVolume(volume);
}

void VoiceList::Pause()
{
    m_voice->Pause();
}

void VoiceList::Resume()
{
    m_voice->Resume();
}

bool VoiceList::reportsWords() const
{
    return m_voice->reportsWords();
}

void VoiceList::connectEvents(ReadingController& reading)
{
    connect(m_voice, &SpeechVoice::Sentence, &reading, &ReadingController::onSentence);
    connect(m_voice, &SpeechVoice::Word, &reading, &ReadingController::onWord);
    connect(m_voice, &SpeechVoice::EndStream, &reading, &ReadingController::onEndStream);
    connect(m_voice, &SpeechVoice::failed, &reading, &ReadingController::onVoiceFailed);
}

void VoiceList::selectNext()
{
    const int index = m_combo.currentIndex();
    // Wraps around: with 3 entries, index 2 gives 0 and index 1 gives 2; with nothing selected
    // (-1), the first entry is chosen.
    selectEntry(index < m_combo.count() - 1 ? index + 1 : 0);
}

SpeechVoice* VoiceList::voice() const
{
    return m_voice;
}

bool VoiceList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && event->type() == QEvent::Hide)
        returnFocus();
    if (watched == &m_combo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and Enter are consumed here, so the combo box never sees them; an empty list
        // still takes the focus and emits the signal.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_combo.count() > 0)
                selectNext();
            m_combo.setFocus();
            emit enterPressed();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void VoiceList::onSelectionChanged(int index)
{
    if (index < 0 || m_combo.itemText(index).isEmpty() || !m_voice)
        return;
    // A voice that cannot be set leaves the previous one.
    try {
        // The entry's display text is looked up; when no token matches, the voice stays and the
        // focus is not moved.
        const auto token = FindVoiceToken(m_combo.itemText(index));
        if (!token)
            return;
        m_voice->setVoice(*token);
        m_focusTarget.setFocus();
    } catch (const std::exception&) {
    }
}

} // namespace korvo
