#pragma once
#include "platform/InputHold.h"

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// Running copies of the program that write the items lists of one folder take turns: a copy holds
// this lock from its last look at a list file until the file is replaced (or renamed), so that no
// other copy's replacement can fall between the two. It is an advisory lock (flock) on a hidden
// file in the lists folder; the system lets go of it when its holder ends, however it ends, so a
// copy that died never keeps the others waiting. Every user who can write the folder can take it,
// also in a lock file another user made. While it is held, the event loop only repaints (see
// platform::RepaintOnly): nothing that could open a window and so keep the others waiting runs.
class ListFileLock
{
public:
    // How long a save waits for another copy's: far longer than any save of a real list takes.
    static constexpr int kWaitMs = 15000;
    // A wait shorter than this is not worth a word to the user.
    static constexpr int kNoticeMs = 100;

    // Locks the folder that holds listPath, waiting at most waitMs for another copy to let go;
    // whileWaiting, when given, is called between looks (to keep the windows painted).
    explicit ListFileLock(const QString &listPath, int waitMs = kWaitMs,
                          const std::function<void()> &whileWaiting = {});
    ~ListFileLock();
    ListFileLock(const ListFileLock &) = delete;
    ListFileLock &operator=(const ListFileLock &) = delete;

    // Another copy held the lock all the while (or this one already holds it, further up).
    bool Busy() const { return m_busy; }
    // The lock could not be taken at all: its file cannot be opened or made, or the file system
    // locks no file. Nothing may be written then.
    bool Failed() const { return m_error != 0; }
    // It failed because the folder has no lock file and refuses a new one: it cannot be written.
    bool FolderNotWritable() const { return m_folderNotWritable; }
    // It failed because the lock file is another user's and this user may not open it (an older
    // copy made it for its user alone). It is never removed or replaced here: its user's copy may
    // hold it.
    bool Shut() const { return m_shut; }
    // What would let this user open a shut lock file, as sentences for the user.
    QString FreedBy() const;
    // The system's number for why it failed.
    int Error() const { return m_error; }
    // Why it failed, as a sentence goes on after "could not be saved: ", naming the lock file.
    QString FailureText() const;
    // Why nothing may be written now, busy or failed, as FailureText; empty while it is held.
    QString WhyNot() const { return m_busy ? BusyText() : FailureText(); }
    static QString BusyText();

    // The lock file of the folder that holds listPath (hidden; never a list's name).
    static QString LockPath(const QString &listPath);

    // A whileWaiting that keeps the windows painted and the timers turning, input held back.
    static void KeepWindowsGoing();

    // Waits at most waitMs until the lock file of the folder that holds listPath can be opened
    // (or is gone); false when it is still shut.
    static bool WaitUntilOpen(const QString &listPath, int waitMs, const std::function<void()> &whileWaiting = {});

    // What a wait for another copy's turn tells the user (the main window's status bar): called with
    // true once a wait has lasted kNoticeMs, then with false when it ends, got saying whether the
    // lock was had. One for the process, set by its owner (the main window) and dropped by it alone.
    using WaitNotice = std::function<void(bool waiting, bool got)>;
    static void SetWaitNotice(const void *owner, WaitNotice notice);
    static void DropWaitNotice(const void *owner);

    // The rights a file made in the folder gets beside those of the user's umask, so that every
    // user who can write the folder can write the file too: the group's, where the group may write
    // the folder.
    static mode_t SharedBits(const QString &folder);

private:
    int m_fd = -1;
    bool m_busy = false;
    int m_error = 0;
    bool m_folderNotWritable = false;
    bool m_locking = false; // the error is flock's, not the open's
    bool m_shut = false;
    uid_t m_owner = 0; // of a shut lock file
    QString m_path;
    std::optional<platform::RepaintOnly> m_repaintOnly;
};
