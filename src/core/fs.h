#pragma once

#include <QString>

namespace korvo {

// Where finished files are put: every move of a result, every kept intermediate file and every
// path shown to the user goes through here, so that no file of the user is replaced by
// accident.
namespace Fs {

// The path as the user reads it.
QString shown(const QString& path);

// The program's folder in the user's configuration: $XDG_CONFIG_HOME/korvo, or
// ~/.config/korvo (a relative XDG_CONFIG_HOME is not used).
QString configFolder();

// Moves a finished file over target, a file the user asked for. Throws a Failure (file
// access) naming target when the system refuses.
void moveOver(const QString& from, const QString& target);

// Moves a file to target only when nothing holds that name; false when it is taken (or the
// move failed), and the file stays where it was.
bool moveToFreeName(const QString& from, const QString& target);

// Makes a new empty file in folder named after pattern, whose "XXXXXX" becomes characters that
// no file there has; returns its path, or an empty text with why in error.
QString createFreeFile(const QString& folder, const QString& pattern, QString* error = nullptr);

// Keeps file, an intermediate file that is the only copy of the user's work, beside wanted:
// under wanted's name when that is free; otherwise where it is if it already sits in wanted's
// folder; otherwise under wanted's base name with "-XXXXXX" added. Returns where it is now;
// throws a Failure (file access) when it cannot be moved.
QString keepBeside(const QString& file, const QString& wanted);

} // namespace Fs

} // namespace korvo
