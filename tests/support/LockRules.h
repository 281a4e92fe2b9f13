#pragma once

namespace fixtures {

// While one lives, flock behaves as on another file system, in every thread of this process; a
// helper process started with CORVANE_TEST_LOCK_RULE set to "nfs" or "none" gets the same rule
// from its start.
// Nfs: flock is a lock of a byte range, as NFS gives it: an exclusive lock needs a descriptor open
// for writing, a shared one a descriptor open for reading (EBADF otherwise, man 2 flock).
// None: a file system that locks nothing: every flock fails with ENOLCK.
class LockRule
{
public:
    enum Kind { Nfs, None };
    explicit LockRule(Kind kind);
    ~LockRule();
    LockRule(const LockRule &) = delete;
    LockRule &operator=(const LockRule &) = delete;
};

// A helper process started with CORVANE_TEST_LOCK_GATE set stops at its first shared flock: it
// prints "locking" and waits for a line on its standard input before the lock is asked, so that a
// test can look at its files between their making and their lock.

} // namespace fixtures
