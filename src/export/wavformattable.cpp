/*
 * Computes the 36 WAV export formats from nine rates rather than listing each one. It converts
 * between an entry index, the format's name and the text the format list shows in English or
 * Chinese. formatName is the one place that builds names. indexOfName compares against it, and
 * indexOfListText rebuilds a name from list text and looks it up there, so the two directions stay
 * in step.
 */
#include "export/wavformattable.h"

#include "core/failure.h"

namespace korvo::WavFormatTable {

namespace {

struct Rate
{
    int khz;
    int hz;
};

// Kept in list order; index / 4 picks the rate, so nine rates times four variants make the 36
// entries.
constexpr Rate kRates[] = {{8, 8000},   {11, 11025}, {12, 12000}, {16, 16000}, {22, 22050},
                           {24, 24000}, {32, 32000}, {44, 44100}, {48, 48000}};

const QString kKhz = QStringLiteral("kHz");
const QString kBit = QStringLiteral("Bit");
const QString kKhzChinese = QStringLiteral("千赫");
const QString kBitChinese = QStringLiteral("位");
const QString kStereoChinese = QStringLiteral("立体声");

} // namespace

Entry entry(int index)
{
    if (index < 0 || index >= kEntryCount)
        throw Failure(FailureNumber::kSubscriptOutOfRange,
                      QStringLiteral("No WAV format number %1; there are formats 0 to %2.")
                          .arg(index)
                          .arg(kEntryCount - 1));
    // Index 31: 31 / 4 = 7 picks 44 kHz, and variant 31 % 4 = 3 is 16 bit stereo. Its format
    // number is 31 + 4 = 35.
    const Rate& rate = kRates[index / 4];
    const int variant = index % 4;
    return {rate.khz, rate.hz, variant < 2 ? 8 : 16, variant % 2 == 0 ? 1 : 2,
            index + kFirstFormatNumber};
}

QString formatName(int index)
{
    const Entry e = entry(index);
    return QStringLiteral("SAFT%1kHz%2Bit%3")
        .arg(e.rateKhz)
        .arg(e.bits)
        .arg(e.channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
}

QString listText(int index, qint16 language)
{
    const Entry e = entry(index);
    // Drops the four-character prefix of the name. Any language other than 1 gets the Chinese
    // text.
    if (language == 1)
        return formatName(index).mid(4);
    return QStringLiteral("%1千赫%2位%3")
        .arg(e.rateKhz)
        .arg(e.bits)
        .arg(e.channels == 1 ? QStringLiteral("单声道") : QStringLiteral("立体声"));
}

int indexOfName(const QString& name)
{
    // A linear search that rebuilds each name in turn; the match is exact and case-sensitive.
    for (int i = 0; i < kEntryCount; ++i) {
        if (formatName(i) == name)
            return i;
    }
    return -1;
}

int indexOfListText(const QString& text)
{
    // Rate before "kHz"/"千赫", bit count before "Bit"/"位" in the rest, stereo when named.
    qsizetype rateEnd = text.indexOf(kKhz);
    qsizetype rateUnit = kKhz.size();
    if (rateEnd < 0) {
        rateEnd = text.indexOf(kKhzChinese);
        rateUnit = kKhzChinese.size();
    }
    if (rateEnd < 0)
        return -1;
    // The bit count is searched only after the rate unit, so the digits of the rate cannot be
    // mistaken for it.
    const QString rest = text.mid(rateEnd + rateUnit);
    qsizetype bitsEnd = rest.indexOf(kBit);
    if (bitsEnd < 0)
        bitsEnd = rest.indexOf(kBitChinese);
    if (bitsEnd < 0)
        return -1;
    // Looked for in the whole text; without either word the format is taken as mono.
    const bool stereo = text.contains(QLatin1String("Stereo")) || text.contains(kStereoChinese);
    // The parts go back into an English name and through indexOfName, so text of mixed languages
    // such as "22kHz16位立体声" is still found. A value not in the table, such as "23kHz", gives -1.
    return indexOfName(QStringLiteral("SAFT%1kHz%2Bit%3")
                           .arg(text.left(rateEnd), rest.left(bitsEnd),
                                stereo ? QStringLiteral("Stereo") : QStringLiteral("Mono")));
}

} // namespace korvo::WavFormatTable
