#pragma once

#include "core/exportsettings.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace korvo {

// setting.dat: one line "voice,wavFormat,mp3Digit,outputMp3" followed by CR LF.
namespace SettingsFile {

// $XDG_CONFIG_HOME/korvo/setting.dat, or ~/.config/korvo/setting.dat.
QString defaultPath();

// Applies a line read from the file. A line that is not four numeric fields is ignored.
// The fields are applied in order; a field 2 outside 16 bits or a field 4 that cannot be
// converted throws a Failure, leaving the fields after it as they were. selectVoice is
// called only for an index inside 0..voiceCount-1.
void applyLine(const QByteArray& line, int voiceCount, const std::function<void(int)>& selectVoice,
               ExportSettings& settings);

// The line SaveSettingsFile writes, CR LF included.
QByteArray formatLine(int voiceIndex, const ExportSettings& settings);

} // namespace SettingsFile

// Reads the first line of the file at path, if there is one, through SettingsFile::applyLine.
// An existing file that cannot be read or is empty throws a Failure.
void LoadSettingsFile(const QString& path, int voiceCount,
                      const std::function<void(int)>& selectVoice, ExportSettings& settings);

// Replaces the file at path with one line, creating its folder; the old file stays whole if
// writing fails (a Failure is thrown). An empty path writes nothing.
void SaveSettingsFile(const QString& path, int voiceIndex, const ExportSettings& settings);

} // namespace korvo
