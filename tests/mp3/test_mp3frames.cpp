#include "mp3/mp3frames.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace korvo;

namespace {

// One byte at a time, straight from the polynomial: what the faster one must agree with.
quint16 bitwiseCrc16(QByteArrayView bytes, quint16 crc)
{
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

} // namespace

// The LAME tag's CRC-16 (ARC): its check value, and every length and split of a run of bytes,
// including the tails shorter than one step.
TEST(Mp3Crc16, AgreesWithThePolynomialForEveryLengthAndSplit)
{
    EXPECT_EQ(mp3::crc16(QByteArrayView("123456789")), 0xBB3D);
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes.append(char((i * 151 + 7) & 0xFF));
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        const QByteArrayView run(bytes.constData(), length);
        SCOPED_TRACE(length);
        EXPECT_EQ(mp3::crc16(run), bitwiseCrc16(run, 0));
        const qsizetype split = length / 3;
        EXPECT_EQ(mp3::crc16(run.sliced(split), mp3::crc16(run.first(split))),
                  bitwiseCrc16(run, 0));
    }
}
