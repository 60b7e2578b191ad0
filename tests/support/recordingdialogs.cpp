/*
 * Fakes the program's dialogs and style dialogs: each call is logged, and answers are taken from
 * the front of queues the test fills beforehand, so nothing waits for a user.
 */
#include "support/recordingdialogs.h"

namespace korvo::test {

RecordingDialogs::RecordingDialogs()
{
    // Installed as both kinds of dialog for the object's lifetime, and uninstalled by the
    // destructor.
    setDialogs(this);
    setStyleDialogs(this);
}

RecordingDialogs::~RecordingDialogs()
{
    setDialogs(nullptr);
    setStyleDialogs(nullptr);
}

void RecordingDialogs::message(QWidget*, const QString& text, Icon icon)
{
    shown.append({text, icon});
}

Dialogs::Answer RecordingDialogs::question(QWidget*, const QString& text, Icon icon)
{
    shown.append({text, icon});
    // With no answer queued, every question is answered No.
    return answers.isEmpty() ? Answer::No : answers.takeFirst();
}

std::optional<QString> RecordingDialogs::input(QWidget*, const QString&, const QString& prompt,
                                               const QString&)
{
    // Records only the prompt, with no icon, and always cancels.
    shown.append({prompt, Icon::None});
    return std::nullopt;
}

QString RecordingDialogs::openFileName(QWidget*, const QString& title, const QString& folder,
                                       const QString& filter)
{
    fileDialogs.append({title, folder, filter});
    // Open and save dialogs share one queue of names, so the order of queued names must follow the
    // order the dialogs open.
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString RecordingDialogs::saveFileName(QWidget*, const QString& title, const QString& path,
                                       const QString& filter)
{
    fileDialogs.append({title, path, filter});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

std::optional<QColor> RecordingDialogs::color(QWidget*, const QColor&)
{
    if (colors.isEmpty())
        return std::nullopt;
    return colors.takeFirst();
}

std::optional<StyleDialogs::ColouredFont>
RecordingDialogs::textFont(QWidget*, const ColouredFont& initial, int minPoints, int maxPoints)
{
    // The request is logged even when no font is queued and the chooser cancels.
    textFontRequests.append({initial, minPoints, maxPoints});
    if (textFonts.isEmpty())
        return std::nullopt;
    return textFonts.takeFirst();
}

} // namespace korvo::test
