#pragma once

#include <QString>

#include <vector>

namespace korvo::test {

// The start times of an LRC file's lines with text, in milliseconds.
std::vector<qint64> lrcStartTimes(const QString& lrcPath);
// The cue start times a real player's parser (ffprobe) reads from a subtitle file, in
// milliseconds; a test failure is recorded when it cannot read it.
std::vector<qint64> playerCueStarts(const QString& path);
// The length of an audio file as ffprobe reads it, in seconds; -1 when it cannot.
double playerDuration(const QString& path);

} // namespace korvo::test
