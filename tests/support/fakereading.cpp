/*
 * Stands in for the voice and the text view of reading aloud: the voice keeps each Speak, Skip and
 * control call in lists, and the view keeps its text and selection in plain fields and logs every
 * selection and sentence background it is given, so a test can read back what reading asked for.
 */
#include "support/fakereading.h"

namespace korvo::test {

void FakeReadingVoice::setPriority(int value)
{
    priority = value;
}

long FakeReadingVoice::Speak(const QString& text, int flags)
{
    // The failure is cleared before it runs, so it fires once, and a throwing failure leaves this
    // call out of spoken.
    if (failWith) {
        auto fail = std::move(failWith);
        failWith = nullptr;
        fail();
    }
    spoken.append({text, flags});
    // Numbers calls from 1: the first Speak returns 1, the third returns 3.
    return spoken.size();
}

int FakeReadingVoice::Skip(const QString&, int count)
{
    skips.append(count);
    return count;
}

int FakeReadingVoice::Rate() const
{
    return rate;
}

void FakeReadingVoice::setRate(int value)
{
    rate = value;
    // Controls keeps each change with its value, so setting 150 twice leaves two "Rate 150"
    // entries.
    controls.append(QStringLiteral("Rate %1").arg(value));
}

int FakeReadingVoice::Volume() const
{
    return volume;
}

void FakeReadingVoice::setVolume(int value)
{
    volume = value;
    controls.append(QStringLiteral("Volume %1").arg(value));
}

void FakeReadingVoice::Pause()
{
    controls.append(QStringLiteral("Pause"));
}

bool FakeReadingVoice::reportsWords() const
{
    return words;
}

void FakeReadingVoice::Resume()
{
    controls.append(QStringLiteral("Resume"));
}

QString FakeReadingView::text() const
{
    return content;
}

int FakeReadingView::textLength() const
{
    return int(content.size());
}

QString FakeReadingView::textMid(int start, int length) const
{
    return content.mid(start, length);
}

int FakeReadingView::indexOf(const QString& needle, int from) const
{
    const qsizetype found = content.indexOf(needle);
    return found >= 0 && found <= from ? int(found) : -1;
}

int FakeReadingView::selectionStart() const
{
    return start;
}

int FakeReadingView::selectionLength() const
{
    return length;
}

void FakeReadingView::setSelection(int newStart, int newLength)
{
    start = newStart;
    length = newLength;
    // The selection fields hold only the latest values; selections keeps each one, repeats
    // included.
    selections.append({newStart, newLength});
}

void FakeReadingView::setSentenceBackground(int newStart, int newLength)
{
    // Backgrounds are only logged; no field holds the current one.
    backgrounds.append({newStart, newLength});
}

void FakeReadingView::setStartAndRepeatEnabled(bool enabled)
{
    buttonsEnabled = enabled;
}

void FakeReadingView::moveUnderlineUnder(Button button)
{
    // Moving the underline also shows it, and hideUnderline leaves underlineUnder as it was.
    underlineShown = true;
    underlineUnder = button;
}

void FakeReadingView::hideUnderline()
{
    underlineShown = false;
}

} // namespace korvo::test
