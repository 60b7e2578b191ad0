#pragma once

#include "documents/ansicodepage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace korvo {

struct ExportContext;
struct ExportRequest;

struct DecimalDivision
{
    QString quotient;  // may start with zeros
    QString remainder; // no leading zeros
};

// Long division of a text of decimal digits (any length) by a positive divisor. An empty text
// gives an empty quotient and remainder. Throws a Failure for a character that is not a digit
// and for a divisor below 1.
DecimalDivision DivideDecimalString(const QString& digits, qint32 divisor);

// "[mm:ss.fff]" for the time at which position bytes of audio at bytesPerSecond end: minutes
// with at least two digits, milliseconds rounded half to even, a full second carried.
QString lrcTimeTag(qint64 position, qint32 bytesPerSecond);

// The same time in milliseconds, the unit of the other subtitle kinds.
qint64 positionMilliseconds(qint64 position, qint32 bytesPerSecond);

// The sentences of a one-voice subtitled export, in lower case, in speaking order: the text
// is cut at line ends, at 。？?！! and "，", and at a full stop that is followed by a space or
// follows a letter a-z, a CJK character or a character the ANSI code page cannot write
// ("3.14" stays whole). Double quotation marks are dropped, spaces around a sentence
// removed; empty sentences are left out. The last one may end in CR LF.
QStringList cutLrcSentences(const QString& text, const QByteArray& codePage = ansiCodePage());

// A sentence as the LRC shows it, and as the text has it: its case, its marks and quotation
// marks kept, with the marks that close it.
struct LrcSentence
{
    QString lrc;
    QString written;
};
// The sentences of cutLrcSentences with their written forms, for the other subtitle kinds.
QList<LrcSentence> cutSubtitleSentences(const QString& text,
                                        const QByteArray& codePage = ansiCodePage());

// text with each CR LF CR LF replaced by CR LF, in one pass from the left.
QString collapseBlankLines(QString text);

// Render the job's text like RenderOneVoice and RenderTwoVoices, timing each spoken piece
// into the subtitle files the settings ask for beside the WAV file: LRC, SMI made from the
// LRC, SRT and WebVTT. One voice reads the text sentence by sentence; two voices read it line
// by line. Subtitle files not asked for are left alone.
bool WriteLrcOneVoice(ExportContext& context, const ExportRequest& job, const QString& wavPath);
bool WriteLrcTwoVoices(ExportContext& context, const ExportRequest& job, const QString& wavPath);

} // namespace korvo
