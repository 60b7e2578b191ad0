#pragma once

#include "core/exportsettings.h"
#include "export/exportrequest.h"
#include "export/subtitles/smistyle.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace korvo {

class ExportDriver;

// Shows the export options dialog modally; it writes the outcome into the settings.
using ExportOptionsDialog = std::function<void(ExportSettings& settings, SmiStyle& smiStyle,
                                               const QStringList& voiceNames, QWidget* parent)>;

// "(*.mp3)|*.mp3|(*.wav)|*.wav" after an MP3 export, the WAV filter first otherwise.
QString exportFilter(qint16 outputMp3);
// The first character of the text without outer spaces is one the text may not start with.
bool startsWithPunctuation(const QString& text);
// The message of a text that cannot be exported (empty, or starting with a sentence mark);
// 0 for one that can.
qint32 exportTextProblem(const QString& text);

// The window's convert command: checks the text, asks for the target and the options, and has
// the driver make the file. The choices it changes are the program's, kept for the run: the
// export settings and SMI style, which the options dialog edits, and the folder of the last
// target.
class ExportCommand
{
public:
    ExportCommand(ExportDriver& driver, ExportOptionsDialog optionsDialog, ExportSettings& settings,
                  SmiStyle& smiStyle, QString& folder);

    // draft: the text, voice and pitch as the window has them. voiceEntries: the voice list,
    // for the options dialog.
    void ExportAudio(ExportRequest draft, const QStringList& voiceEntries, QWidget* window);

private:
    ExportDriver& m_driver;
    ExportOptionsDialog m_optionsDialog;
    ExportSettings& m_settings;
    SmiStyle& m_smiStyle;
    QString& m_folder;
};

} // namespace korvo
