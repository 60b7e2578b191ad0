/*
 * Checks that WorkFolder makes a prefixed folder under a parent and deletes it when its object
 * goes, unless keep() was called. It also checks that removeStale deletes only the folders whose
 * run has ended. The OtherProcessFolder helpers are ended with kill() to leave behind the folders
 * of runs that are over.
 */
#include "core/workfolder.h"

#include "support/otherprocessworkfolder.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace korvo;
using korvo::test::OtherProcessFolder;

// Only what a run that has ended left behind goes; folders in use, folders given to the user
// and folders KORVO did not make stay.
TEST(WorkFolder, RemovesWhatKilledRunsLeftAndNothingElse)
{
    QTemporaryDir parent;
    const QString folder = parent.path();

    OtherProcessFolder killed(folder, WorkFolder::kExportPrefix);
    OtherProcessFolder killedParts(folder, WorkFolder::kPartsPrefix);
    OtherProcessFolder running(folder, WorkFolder::kExportPrefix);
    ASSERT_FALSE(killed.path().isEmpty());
    test::writeAll(QDir(killed.path()).filePath(QStringLiteral("talk.wav")), "half a talk");
    killed.kill();
    killedParts.kill();

    // Made by this process and still in use, so removeStale must leave it.
    const WorkFolder ours(folder, QLatin1String(WorkFolder::kPartsPrefix));
    ASSERT_TRUE(ours.isValid());
    std::optional<WorkFolder> given(std::in_place, folder,
                                    QLatin1String(WorkFolder::kExportPrefix));
    const QString givenPath = given->path();
    // keep() before destruction leaves the folder on disk, and removeStale must leave it too.
    given->keep();
    given.reset();
    // A folder made by hand with mkdir rather than by a WorkFolder, so it is not removed.
    const QString unmarked = QDir(folder).filePath(QStringLiteral(".korvo-export-byhand"));
    QDir(folder).mkdir(QStringLiteral(".korvo-export-byhand"));

    const QStringList removed = WorkFolder::removeStale(folder);

    // Exactly the two killed folders are removed; the returned list names what went.
    EXPECT_EQ(removed.size(), 2) << removed.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed.path()));
    EXPECT_FALSE(QFileInfo::exists(killedParts.path()));
    for (const QString& kept : {running.path(), ours.path(), givenPath, unmarked})
        EXPECT_TRUE(QFileInfo(kept).isDir()) << kept.toStdString();

    // Once its run ends, the folder it was using goes too.
    running.kill();
    EXPECT_EQ(WorkFolder::removeStale(folder), QStringList{running.path()});
}

TEST(WorkFolder, GoesWithItsObjectUnlessKept)
{
    QTemporaryDir parent;
    QString path;
    {
        // Leaving this scope destroys work, which deletes the folder along with the file written
        // into it.
        WorkFolder work(parent.path(), QLatin1String(WorkFolder::kExportPrefix));
        ASSERT_TRUE(work.isValid());
        path = work.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(WorkFolder::kExportPrefix));
        test::writeAll(work.filePath(QStringLiteral("talk.wav")), "sound");
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // A parent that does not exist gives an invalid object with a non-empty error string instead
    // of a folder.
    const WorkFolder missing(parent.filePath(QStringLiteral("no/such")),
                             QLatin1String(WorkFolder::kExportPrefix));
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.errorString().isEmpty());
}
