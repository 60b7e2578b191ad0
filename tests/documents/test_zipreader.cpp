/*
 * Tests ZipReader on archives built by a test helper. Entry names are matched regardless of case.
 * Each reader's limits on inflated data build up over successive reads and end a read with
 * TooMuchData and an empty result. Opening reports a missing file apart from one that is not a
 * zip. The limits come as three numbers; per the test's comments, the first caps the total
 * unpacked across reads, and the zeros case turns on the third.
 */
#include "documents/zipreader.h"

#include "support/qtprinters.h"
#include "support/testepub.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korvo::ZipReader;
using Problem = ZipReader::Problem;

namespace {

// The fixed seed makes every call return the same bytes, so second.bin holds a copy of first.bin.
QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

TEST(ZipReader, ReadsEntriesByNameAndStopsAtItsLimitsWhileInflating)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    const QByteArray first = noise(600);
    const QByteArray zeros(3 * 1024 * 1024, '\0');
    ASSERT_TRUE(korvo::test::writeZip(path, {{QStringLiteral("Folder/First.bin"), first},
                                             {QStringLiteral("second.bin"), noise(600)},
                                             {QStringLiteral("zeros.bin"), zeros}}));

    // The 600 bytes of the first read count toward the total of 1000, so the second 600-byte read
    // reaches 1200 and fails.
    ZipReader reader(path, {1000, 100, 1024 * 1024});
    ASSERT_EQ(reader.openProblem(), Problem::None);
    QByteArray bytes;
    // The name differs in case from the stored "Folder/First.bin" and still matches.
    EXPECT_EQ(reader.read(QStringLiteral("folder/first.BIN"), bytes), Problem::None);
    EXPECT_EQ(bytes, first);
    EXPECT_EQ(reader.read(QStringLiteral("third.bin"), bytes), Problem::NoSuchEntry);
    // 1200 bytes unpacked in all: past the total.
    EXPECT_EQ(reader.read(QStringLiteral("second.bin"), bytes), Problem::TooMuchData);
    EXPECT_TRUE(bytes.isEmpty());

    // 3 MB of zeros pack a thousandfold: refused once past the first megabyte unless allowed.
    ZipReader strict(path);
    EXPECT_EQ(strict.read(QStringLiteral("zeros.bin"), bytes), Problem::TooMuchData);
    ZipReader lenient(path, {64 * 1024 * 1024, 100, 4 * 1024 * 1024});
    EXPECT_EQ(lenient.read(QStringLiteral("zeros.bin"), bytes), Problem::None);
    EXPECT_EQ(bytes, zeros);
}

TEST(ZipReader, TellsAMissingFileFromOneThatIsNoZip)
{
    QTemporaryDir dir;
    // openProblem reports the failure without any read being attempted.
    EXPECT_EQ(ZipReader(dir.filePath(QStringLiteral("none.zip"))).openProblem(),
              Problem::Unreadable);
    const QString text = dir.filePath(QStringLiteral("text.zip"));
    korvo::test::writeAll(text, "PK but not a zip archive");
    EXPECT_EQ(ZipReader(text).openProblem(), Problem::NotZip);
}
