/*
 * Lets tests see what the program does when it is denied access to files, even when the suite runs
 * as the superuser. StartAsUser sets a pre-exec hook on a ProgramStart so that the child drops its
 * supplementary groups, group and user; StartAsOrdinaryUser does this with the "nobody" account.
 * WithoutOverrideRights lowers the calling thread's DAC override capabilities for its own lifetime
 * and restores them in its destructor, calling capget and capset directly as system calls.
 */
#include "support/FileRights.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fixtures {

namespace {

// With these two capabilities the superuser ignores file modes. Both are numbered below 32, so
// they fit in the first capability word.
constexpr unsigned OverrideRights = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH);

// The capabilities of the calling thread (pid 0), which capset changes for it alone.
bool Capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

bool StartAsOrdinaryUser(testenv::ProgramStart &how)
{
    // Only the superuser can change user, so any other caller gets false and how is left
    // unchanged.
    const passwd *user = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    return user && StartAsUser(how, user->pw_uid, user->pw_gid);
}

bool StartAsUser(testenv::ProgramStart &how, uid_t uid, gid_t gid, std::optional<mode_t> umask)
{
    if (::geteuid() != 0)
        return false;
    // The group must change before the user, because after setuid to an ordinary user setgid would
    // fail. Exiting with 126 on any failure means the program never runs as the superuser.
    how.beforeExec = [uid, gid, umask] {
        // never on as the superuser
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
        if (umask)
            ::umask(*umask);
    };
    return true;
}

WithoutOverrideRights::WithoutOverrideRights()
{
    // Only data[0] matters below, since both rights live in the first word.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!Capabilities(data)) {
        ADD_FAILURE() << "the thread's capabilities cannot be read";
        return;
    }
    // The original effective set is kept so the destructor can put it back exactly.
    m_effective = data[0].effective;
    if (!(m_effective & OverrideRights))
        return; // an ordinary user: nothing to drop
    // Only the effective set is lowered and the permitted set is kept, which is what lets the
    // destructor raise the rights again.
    data[0].effective &= ~OverrideRights;
    m_dropped = SetCapabilities(data);
    if (!m_dropped)
        ADD_FAILURE() << "the superuser's override rights cannot be dropped";
}

WithoutOverrideRights::~WithoutOverrideRights()
{
    // Nothing is restored when nothing was dropped, whether the caller lacked the rights or capset
    // failed.
    if (!m_dropped)
        return;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (Capabilities(data)) {
        data[0].effective = m_effective;
        SetCapabilities(data);
    }
}

} // namespace fixtures
