#pragma once

#include <QString>
#include <QStringList>

namespace korvo {

// A hidden folder for an export's or a recording's intermediate files, made beside the target
// so that finished files move into place in one step. It is marked as KORVO's and locked for
// as long as this object lives; the lock goes with the process however it ends, so the next
// export or recording into the same folder can tell what a killed run left behind from a
// folder in use, and removes it.
class WorkFolder
{
public:
    static constexpr const char* kExportPrefix = ".korvo-export-";
    static constexpr const char* kPartsPrefix = ".korvo-parts-";

    // A new folder in parent whose name starts with prefix; see isValid().
    WorkFolder(const QString& parent, const QString& prefix);
    // Removes the folder with everything in it, unless it was kept.
    ~WorkFolder();

    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const;
    // Why the folder could not be made.
    QString errorString() const;
    QString path() const;
    QString filePath(const QString& name) const;
    // Leaves the folder and what is in it to the user: unmarked, no clean-up takes it.
    void keep();

    // Removes the work folders in parent that a run no longer alive left behind (killed,
    // crashed, or from before a restart). Folders in use, folders without our mark and folders
    // of other users stay. Returns the paths removed.
    static QStringList removeStale(const QString& parent);

private:
    QString m_path;
    QString m_error;
    int m_lock = -1;
    bool m_kept = false;
};

} // namespace korvo
