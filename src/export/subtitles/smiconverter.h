#pragma once

#include "export/subtitles/smistyle.h"

#include <QString>
#include <functional>

class QWidget;

namespace korvo {

// Told before each LRC line: line index 0..last. The caller shows it as the "% [smi]"
// progress and lets pending window events run.
using SmiProgress = std::function<void(int line, int lastLine)>;

// "GB2312", "Shift_JIS" or "ks_c_5601-1987", chosen from the subtitle font's face name.
QString SmiCharsetForFace(const QString& faceName);
// The SMI file beside an LRC file: its path with ".smi" in place of the last four characters.
QString SmiPathFor(const QString& lrcPath);
// "<SAMI>" up to and including the empty line after "<body>".
QString SmiHead(const SmiStyle& style);
// The caption line of one LRC line, or an empty text when the line holds no time. Throws
// a Failure when the time is not a number.
QString SmiCaptionLine(const QString& lrcLine);
// The whole SMI text of an LRC text whose lines end with CR LF. Throws a Failure when the
// text has a single line (nothing was spoken) or holds a bad time.
QString LrcToSmiText(const QString& lrcText, const SmiStyle& style,
                     const SmiProgress& progress = {});
// The text with every character that the named character set cannot hold replaced by "?".
QString RestrictToCharset(const QString& text, const QString& charset);

// Turns an LRC file into the SMI file beside it, in the character set of the style's face.
// A problem is shown in a message box owned by window and leaves no SMI file; returns
// whether the SMI file was written.
bool ConvertLrcToSmi(const QString& lrcPath, const SmiStyle& style, QWidget* window,
                     const SmiProgress& progress = {});

} // namespace korvo
