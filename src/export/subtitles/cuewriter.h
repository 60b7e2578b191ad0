#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace korvo {

// One spoken piece of an export: where it starts in the audio and what was said.
struct TimedText
{
    qint64 startMs = 0;
    QString text;
};

// Subtitle cues from an export's spoken pieces, in speaking order: each cue shows a piece from
// its start until the next piece starts, the last one until the end of the audio (audioMs).
// Pieces without text give no cue. Lines end with CR LF; saved as UTF-8.

// SubRip: cues numbered from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm", a blank line after each.
QString srtText(const std::vector<TimedText>& pieces, qint64 audioMs);
// WebVTT: the "WEBVTT" line, then each cue as "HH:MM:SS.mmm --> HH:MM:SS.mmm" and its text,
// with "&", "<" and ">" written as character references.
QString webVttText(const std::vector<TimedText>& pieces, qint64 audioMs);

} // namespace korvo
