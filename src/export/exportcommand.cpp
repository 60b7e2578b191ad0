/*
 * Carries out the window's convert command. It refuses an empty text or one opening with a
 * sentence mark, then asks for a target with a filter that lists the last used format first. It
 * records the chosen folder and format, lets the options dialog edit the shared settings, and
 * hands the completed request to the driver. Settings, SMI style and folder are held by reference,
 * so every change outlives the call, even one made before a cancel.
 */
#include "export/exportcommand.h"

#include "core/dialogs.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "export/exportdriver.h"
#include "mp3/runencoder.h"

#include <QFileInfo>

namespace korvo {

namespace {
// Message numbers handed to LoadMessage.
constexpr qint32 kNoTextMessage = 12;
constexpr qint32 kLeadingPunctuationMessage = 13;
constexpr qint32 kSaveTitleMessage = 14;
} // namespace

QString exportFilter(qint16 outputMp3)
{
    return outputMp3 == 1 ? QStringLiteral("(*.mp3)|*.mp3|(*.wav)|*.wav")
                          : QStringLiteral("(*.wav)|*.wav|(*.mp3)|*.mp3");
}

// Only U+0020 is skipped. A text of nothing but spaces gives false. The marks cover the ASCII
// forms and their full-width forms.
bool startsWithPunctuation(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    if (first == text.size())
        return false;
    static const QString marks = QStringLiteral(".。!！,，?？");
    return marks.contains(text[first]);
}

// A message number, nonzero, so the caller can test the result directly.
qint32 exportTextProblem(const QString& text)
{
    if (text.isEmpty())
        return kNoTextMessage;
    if (startsWithPunctuation(text))
        return kLeadingPunctuationMessage;
    return 0;
}

ExportCommand::ExportCommand(ExportDriver& driver, ExportOptionsDialog optionsDialog,
                             ExportSettings& settings, SmiStyle& smiStyle, QString& folder)
    : m_driver(driver), m_optionsDialog(std::move(optionsDialog)), m_settings(settings),
      m_smiStyle(smiStyle), m_folder(folder)
{
}

void ExportCommand::ExportAudio(ExportRequest draft, const QStringList& voiceEntries,
                                QWidget* window)
{
    if (const qint32 problem = exportTextProblem(draft.text)) {
        dialogs().message(window, LoadMessage(languageIndex, problem), Dialogs::Icon::Information);
        return;
    }
    QString target = Module1::ShowSave(window, exportFilter(m_settings.outputMp3),
                                       LoadMessage(languageIndex, kSaveTitleMessage),
                                       QStringLiteral("Untitled"), m_folder);
    // An empty name means the save dialog was cancelled.
    if (target.isEmpty())
        return;
    // A name without a suffix becomes WAV: "book" gives "book.wav".
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".wav");
    m_folder = Module1::folderOf(target);
    // The remembered format decides the filter order of the next save dialog.
    m_settings.outputMp3 = isMp3Target(target) ? 1 : 0;

    m_optionsDialog(m_settings, m_smiStyle, voiceEntries, window);
    // On a cancel the folder and format are already remembered.
    if (m_settings.dialogCancelled == -1)
        return;
    // The draft is a copy, so the request carries the edited settings without the window's own
    // draft changing.
    draft.settings = m_settings;
    draft.smiStyle = m_smiStyle;
    draft.target = target;
    m_driver.run(draft);
}

} // namespace korvo
