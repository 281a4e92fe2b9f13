#pragma once
#include "platform/InputHold.h"

#include <QString>

#include <functional>
#include <optional>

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

    // Locks the folder that holds listPath, waiting at most waitMs for another copy to let go;
    // whileWaiting, when given, is called between looks (to keep the windows painted).
    explicit ListFileLock(const QString &listPath, int waitMs = kWaitMs,
                          const std::function<void()> &whileWaiting = {});
    ~ListFileLock();
    ListFileLock(const ListFileLock &) = delete;
    ListFileLock &operator=(const ListFileLock &) = delete;

    // Another copy held the lock all the while (or this one already holds it, further up).
    bool Busy() const { return m_busy; }

    // The lock file of the folder that holds listPath (hidden; never a list's name).
    static QString LockPath(const QString &listPath);

private:
    int m_fd = -1;
    bool m_busy = false;
    std::optional<platform::RepaintOnly> m_repaintOnly;
};
