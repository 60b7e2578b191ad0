#pragma once

#include <QString>
#include <QtGlobal>

namespace korvo {

// The 36 PCM formats of a WAV export, in list order: nine rates, each as 8 bit mono,
// 8 bit stereo, 16 bit mono and 16 bit stereo. The speech audio format number of entry i
// is i + 4.
namespace WavFormatTable {

constexpr int kEntryCount = 36;
constexpr int kFirstFormatNumber = 4;

struct Entry
{
    int rateKhz;    // as named: 8, 11, 12, 16, 22, 24, 32, 44, 48
    int sampleRate; // Hz
    int bits;       // 8 or 16
    int channels;   // 1 or 2
    int formatNumber;
};

// Throws a Failure for an index outside 0..35.
Entry entry(int index);
// "SAFT22kHz16BitStereo".
QString formatName(int index);
// What the format list shows: "22kHz16BitStereo" in English (language 1),
// "22千赫16位立体声" in Chinese (language 0).
QString listText(int index, qint16 language);
// The entry of a format name, -1 when there is none.
int indexOfName(const QString& name);
// The entry a list text of either language stands for, -1 when there is none.
int indexOfListText(const QString& text);

} // namespace WavFormatTable

} // namespace korvo
