#pragma once

#include <QString>
#include <QStringList>

namespace korvo {

// The part of a voice token's Id after its last "\".
QString voiceTail(const QString& tokenId);

// The name the voice list shows for a token: its tail, with vendor "TTS_MS_" tails shortened
// (first 10 characters dropped, "_10.0" and "_11.0" removed).
QString voiceDisplayName(const QString& tokenId);

// The display-name prefix of the voice that suits a locale ("809" -> "GB_"); "EN_" for any
// locale not in the table.
QString voicePrefixForLocale(const QString& localeHex);

// Index of the first entry containing text (case-sensitive), or -1.
int FindVoiceEntry(const QStringList& entries, const QString& text);

// Where a sorted list (ascending, ignoring case) takes a new entry: after its equals.
int sortedInsertPosition(const QStringList& entries, const QString& entry);
// What the voice list shows for the tokens: their display names, sorted.
QStringList voiceListEntries(const QStringList& tokenIds);
// The entry that suits the system's locale, or -1.
int localeVoiceEntry(const QStringList& entries);

// Tells on standard error why voices are left out of the list, one line each.
void printLeftOutVoices(const QStringList& reasons);

} // namespace korvo
