#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {

// Several copies of the program may run on one program folder. Each keeps its temporary files in a
// folder of its own under a temporary folder of the program folder ("datacdtmp/<copy>/"), and holds
// a lock on that folder for as long as it runs; the system lets the lock go when the process ends,
// however it ends. So one copy never takes another's files for what a copy that has ended left.

// This copy's folder under root (a folder name of the program folder, "datacdtmp"), ending with
// "/": created and locked when missing, also when it has been taken away meanwhile.
QString OwnFolder(const QString &root);

// At the program's end: removes this copy's folders that are empty and lets go of the others,
// which a later start sweeps.
void LeaveOwnFolders();

// A lock on a file or folder, taken without waiting; the system lets it go when the process ends.
class FileLock
{
public:
    // Follows no link; Held() is false when the path cannot be opened or another holds the lock.
    explicit FileLock(const QString &path, bool create = false);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool Held() const { return m_fd >= 0; }
    // Whether the path still names what is locked: a folder taken away and made again is not it.
    bool Names(const QString &path) const;

private:
    int m_fd = -1;
};

// A folder that this copy holds for a sweep, so that no other copy sweeps it at the same time.
struct HeldFolder {
    QString path;                   // ending with "/"
    bool own = false;               // a copy's own folder, removed once empty; else a root
    std::shared_ptr<FileLock> lock; // the hold ends with the last holder
};

// The folders under each root of copies that have ended, held now. When no copy of a program that
// knew no folders of its own runs (each held a lock on the program folder's "instance.lock" for its
// whole run), the roots come too: their own plain files were left by such a copy. A root that is a
// link, and links in a root, are left alone: what they lead to is not the program's.
std::vector<HeldFolder> HoldLeftFolders(const QStringList &roots);

} // namespace platform
