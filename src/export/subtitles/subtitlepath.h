#pragma once

#include "core/exportsettings.h"

#include <QString>

namespace korvo {

// The subtitle files an export can write beside its audio.
enum class SubtitleKind { Lrc, Smi, Srt, Vtt };
constexpr SubtitleKind kSubtitleKinds[] = {SubtitleKind::Lrc, SubtitleKind::Smi, SubtitleKind::Srt,
                                           SubtitleKind::Vtt};

// The subtitle file of a kind beside an audio file: the audio file's extension replaced
// ("talk.wav" gives "talk.srt"), or added to a name without one. Never the audio file itself,
// in any case of its letters: "talk.smi" gives "talk.smi.smi" for SMI.
QString subtitlePath(const QString& audioPath, SubtitleKind kind);

// Whether the settings ask for the kind, and for any kind at all.
bool subtitleWanted(const ExportSettings& settings, SubtitleKind kind);
bool anySubtitleWanted(const ExportSettings& settings);

} // namespace korvo
