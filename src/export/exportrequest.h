#pragma once

#include "core/exportsettings.h"
#include "export/subtitles/smistyle.h"

#include <QString>

namespace korvo {

// One export, as every caller asks for it: the window's convert command, the command line and
// the benchmarks build this value and hand it to ExportDriver.
struct ExportRequest
{
    // The text to speak; any line break counts as CR LF.
    QString text;
    // The voice list's entry that reads a one-voice export.
    QString voiceName;
    // The pitch slider, -10..10.
    qint16 pitchValue = 0;
    // The WAV format, the MP3 quality, the two voices with their rates and layout, the
    // subtitles wanted and the shutdown after the export.
    ExportSettings settings;
    SmiStyle smiStyle;
    // The file to make: MP3 when its name ends in ".mp3" (any case), WAV otherwise. Subtitles
    // go beside it with its base name.
    QString target;
    // False: the target is written as it is spoken, and a stopped export leaves a valid shorter
    // file there. True: the files are made beside the target and take their places only once
    // complete, so a stopped or failed export leaves the user's files as they were.
    bool replaceWhenComplete = false;
};

} // namespace korvo
