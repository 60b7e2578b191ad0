#include "core/failure.h"
#include "core/fs.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A kept file takes the name asked for only when it is free; a file of the user's with that
// name is never replaced, and the kept one goes under a fresh name beside it instead, or stays
// where it is when it already sits in that folder.
TEST(Fs, AKeptFileNeverReplacesAFileOfTheUser)
{
    const struct
    {
        const char* name;
        bool userFile; // talk.wav is there already
        bool fromWorkFolder;
        const char* keptAs; // a pattern for the kept file's name
    } cases[] = {
        {"free name", false, true, "^talk\\.wav$"},
        {"taken name, from elsewhere", true, true, "^talk-.{6}\\.wav$"},
        {"taken name, already beside it", true, false, "^talk\\.rec-.{6}\\.wav$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString wanted = QDir(folder.path()).filePath(QStringLiteral("talk.wav"));
        if (c.userFile)
            test::writeAll(wanted, "the user's talk");
        const QString made =
            c.fromWorkFolder
                ? QDir(elsewhere.path()).filePath(QStringLiteral("talk.wav"))
                : Fs::createFreeFile(folder.path(), QStringLiteral("talk.rec-XXXXXX.wav"));
        ASSERT_FALSE(made.isEmpty());
        test::writeAll(made, "the only copy");

        const QString kept = Fs::keepBeside(made, wanted);

        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(wanted).absolutePath());
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.keptAs))
                        .match(QFileInfo(kept).fileName())
                        .hasMatch())
            << kept.toStdString();
        EXPECT_EQ(test::readAll(kept), "the only copy");
        if (c.userFile) {
            EXPECT_EQ(test::readAll(wanted), "the user's talk");
        }
        EXPECT_EQ(entries(folder.path()).size(), c.userFile ? 2 : 1);
        EXPECT_TRUE(entries(elsewhere.path()).isEmpty());
    }
}

// A finished file replaces the target the user chose; a refusal names the target.
TEST(Fs, AFinishedFileMovesOverItsTargetOrSaysWhyNot)
{
    QTemporaryDir folder;
    const QString made = QDir(folder.path()).filePath(QStringLiteral("made.wav"));
    const QString target = QDir(folder.path()).filePath(QStringLiteral("talk.wav"));
    test::writeAll(made, "new");
    test::writeAll(target, "old");
    Fs::moveOver(made, target);
    EXPECT_EQ(test::readAll(target), "new");
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("talk.wav")});

    const QString nowhere = QDir(folder.path()).filePath(QStringLiteral("missing/talk.wav"));
    try {
        Fs::moveOver(target, nowhere);
        ADD_FAILURE() << "moved into a folder that is not there";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), FailureNumber::kFileAccess);
        EXPECT_TRUE(failure.description().contains(Fs::shown(nowhere)));
    }
    EXPECT_EQ(test::readAll(target), "new");
    EXPECT_FALSE(Fs::moveToFreeName(target, target));
}
