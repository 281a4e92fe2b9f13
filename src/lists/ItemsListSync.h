#pragma once
#include "lists/ItemsListFile.h"
#include "lists/ListMerge.h"
#include "platform/FileStamp.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConverterEngine;
class QFile;
namespace platform {
class cGrid;
}

// The items list a grid shows, and its file as this copy of the program last read or wrote it.
// Several running copies may show and change one list: before a save writes the file, its stamp
// tells (without reading it) whether another copy has written it since. If one has, the file is
// read again, this copy's change is applied to what it holds now, the grid shows the result and
// that is written: nothing either copy saved is lost. The copies take turns (ListFileLock) for the
// last look at the file and its replacement, so no other copy's save can fall in between; a save
// whose file another copy replaced since its first look goes round again, in its turn throughout.
class ItemsListSync
{
public:
    struct Saved {
        bool written = false;    // the file holds the grid, or needed no write
        bool tookIn = false;     // changes another copy made are now in the grid
        QStringList conflicts;   // names of items both copies changed in one part: this copy's value was kept
        QStringList keptHere;    // names of items another copy removed and this one changed: kept as changed here
        QStringList keptThere;   // names of items this copy removed and another changed: kept as changed there
        QString movedTo;         // another copy renamed the file: its path now, where the grid was written
        bool recreated = false;  // the file had been deleted, and is written again
        bool unreadable = false; // the file changed and is no list that can be read: it is left as it is
        bool busy = false;       // another copy was saving the folder's lists all the while: nothing was written
        // the file could not be written (nothing was), and why: its folder cannot be written, the
        // disk is full, or what the system said (failureText: the system's words, or a phrase that
        // names the file that stopped it, the list file that cannot be read or the lists' lock file),
        // or the lists' lock file is another user's that this user may not open (freedBy: what
        // would open it, as sentences)
        enum class Failure { None, FolderNotWritable, DiskFull, Other, LockFileShut };
        Failure failure = Failure::None;
        QString failureText;
        QString freedBy;
    };

    ItemsListSync();
    ~ItemsListSync();
    ItemsListSync(const ItemsListSync &) = delete;
    ItemsListSync &operator=(const ItemsListSync &) = delete;

    // Loads the list into an empty grid (ItemsListFile::LoadGridFromFile) and keeps watch over its file.
    ItemsListFile::LoadResult Load(platform::cGrid *grid, const QString &path, ConverterEngine *converter,
                                   bool copyTags, const std::function<void(int, int)> &progress = {});

    // Writes the grid over the list file, taking in first what another copy wrote since. converter
    // and copyTags measure the items another copy added, as a load does. repainting: the file is
    // written on a thread of its own while this one keeps the windows painted (input waits
    // meanwhile): a large list takes the disk a while. The list is written before the lists' turn
    // is taken, so the timers turn meanwhile too. It is written beside its file and takes its name,
    // so a list file another user made is replaced wherever the folder can be written. onlyIfChanged:
    // only another copy's change is taken in and written; a file as this copy left it is not written again.
    Saved Save(platform::cGrid *grid, const QString &path, ConverterEngine *converter, bool copyTags,
               bool repainting = false, bool onlyIfChanged = false);

    // Removes what saves of the folder's lists killed at their replacement left behind (hidden
    // ".NAME.<random>.part" files), under the lists' lock, so that no other copy is replacing a
    // list meanwhile. Where another copy holds the lock, the next save of each list removes its own.
    static void RemoveStaleParts(const QString &folder);

    // This copy gave the list file another name.
    void Renamed(const QString &from, const QString &to);

    // How often a save read the file again (for tests and benchmarks).
    static qint64 Reads();

    // How long a save waits for another copy's save of the folder's lists to end.
    void SetLockWaitMs(int ms) { m_lockWaitMs = ms; }
    int LockWaitMs() const { return m_lockWaitMs; }

private:
    enum class Outcome { Written, ChangedMeanwhile, Failed };
    struct Pending; // the list written beside its file, not yet in its place

    void forget();
    QString movedName() const;
    void readBase();
    bool takeIn(platform::cGrid *grid, const QString &target, ConverterEngine *converter, bool copyTags, Saved &out);
    bool prepare(const platform::cGrid *grid, const QString &target, bool repainting, Pending &pending, Saved &out);
    Outcome commit(const platform::cGrid *grid, const QString &target,
                   const std::optional<platform::FileStamp> &expected, Pending &pending, Saved &out);

    QString m_path;                             // empty: no file read or written yet
    std::unique_ptr<QFile> m_held;              // open, so that no other file takes its inode
    std::optional<platform::FileStamp> m_stamp; // none: there was no file
    bool m_settled = false;                     // the stamp alone proves the file unchanged
    std::vector<ListMerge::Print> m_base;       // the items of the file as read or written
    bool m_baseInHeld = false;                  // they are the records of the held file, read when a merge needs them
    int m_lockWaitMs;
};
