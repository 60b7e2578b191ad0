#pragma once

#include <QString>

namespace korvo {

// The lock file an office keeps beside a document it has open for editing (".~lock.<name>#").
// It names the holder: user, computer and the office's profile. An office that died leaves it
// behind; another office would then refuse the document for good.
class OfficeLockFile
{
public:
    explicit OfficeLockFile(const QString& documentPath);

    QString path() const;
    bool exists() const;
    // Whether a live office holds the document. A lock of another user or computer, or one that
    // cannot be read, counts as held: whether its office still runs cannot be told from here.
    bool isHeld() const;
    // Removes the lock when its office is gone, and the temporary files that offices killed
    // while storing left beside it (with or without their lock). False when a lock is left.
    bool removeIfStale() const;

private:
    QString m_path;
};

} // namespace korvo
