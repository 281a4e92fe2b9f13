#pragma once
#include <optional>
#include <sys/types.h>

namespace testenv {
struct ProgramStart;
}

namespace fixtures {

// Where this process is the superuser (as CI runs), a helper program is set to start as the
// ordinary user "nobody", without groups: a second user of a shared folder. False where it cannot
// be (the test then has no second user). What the program needs must be open to that user.
bool StartAsOrdinaryUser(testenv::ProgramStart &how);

// The same as the user uid of the one group gid, made-up numbers as good as any (no entry in the
// user database is needed), with the umask given where one is. False where this process is not the
// superuser.
// A child that cannot become the user exits with 126.
bool StartAsUser(testenv::ProgramStart &how, uid_t uid, gid_t gid, std::optional<mode_t> umask = std::nullopt);

// The superuser passes every permission check, so a file or folder made unreadable or unwritable
// with chmod stays open to it (CI runs as root). While this lives, the calling thread and the
// threads it starts check permissions as an ordinary user does: the rights to override them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are dropped from its effective capabilities and given
// back at the end. For an ordinary user it changes nothing. access(2), and so
// QFileInfo::isWritable, still answers with the superuser's rights: what counts is what an open
// or a create does.
class WithoutOverrideRights
{
public:
    WithoutOverrideRights();
    ~WithoutOverrideRights();
    WithoutOverrideRights(const WithoutOverrideRights &) = delete;
    WithoutOverrideRights &operator=(const WithoutOverrideRights &) = delete;

private:
    bool m_dropped = false;
    unsigned m_effective = 0;
};

} // namespace fixtures
