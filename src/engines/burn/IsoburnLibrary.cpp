#include "engines/burn/IsoburnLibrary.h"

#include "engines/RuntimeLibrary.h"
#include "engines/burn/BurnLibrary.h"


#include <cstdint>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
// libisoburn's header names libburn's types as if they were global.
using namespace burn;
#include <libisoburn/libisoburn.h>

namespace burner {

namespace {

// Our copies of the header's values must be the header's.
static_assert(isoburnflags::ReadNoExtras == (isoburn_ropt_noaaip | isoburn_ropt_noacl | isoburn_ropt_noea));
static_assert(isoburnflags::Joliet == isoburn_igopt_joliet);
static_assert(isoburnflags::JolietLongNames == isoburn_igopt_joliet_long_names);

const char *const RealName = "libisoburn.so.1";

struct State {
    std::mutex lock;
    QString name;                        // "" for the real library
    std::map<QString, std::unique_ptr<Isoburn>> tried; // by name: the loaded table, or none
};

State &state()
{
    static State s;
    return s;
}

// The header's prototype (through decltype, which links nothing) must be the table's type.
template <class Real, class Fn> bool resolve(void *handle, const char *symbol, Fn &fn)
{
    static_assert(std::is_same_v<Fn, Real>, "libisoburn changed a function's type");
    fn = reinterpret_cast<Fn>(dlsym(handle, symbol));
    return fn != nullptr;
}

// isoburn_disc_get_status returns libburn's enum, which the table takes as int.
bool resolveStatus(void *handle, int (*&fn)(burn::burn_drive *))
{
    static_assert(std::is_same_v<decltype(&isoburn_disc_get_status), burn::burn_disc_status (*)(burn::burn_drive *)>);
    static_assert(sizeof(burn::burn_disc_status) == sizeof(int));
    fn = reinterpret_cast<int (*)(burn::burn_drive *)>(dlsym(handle, "isoburn_disc_get_status"));
    return fn != nullptr;
}

#define ISOBURN_RESOLVE(field, function) resolve<decltype(&function)>(handle, #function, table->field)

std::unique_ptr<Isoburn> load(const QString &name)
{
    void *handle = engines::OpenLibrary(name.isEmpty() ? QString::fromLatin1(RealName) : name);
    if (!handle)
        return nullptr;
    auto table = std::make_unique<Isoburn>();
    using Initialize = decltype(&isoburn_initialize);
    using Compatible = decltype(&isoburn_is_compatible);
    const auto initialize = reinterpret_cast<Initialize>(dlsym(handle, "isoburn_initialize"));
    const auto compatible = reinterpret_cast<Compatible>(dlsym(handle, "isoburn_is_compatible"));
    const bool complete = initialize && compatible && ISOBURN_RESOLVE(drive_aquire, isoburn_drive_aquire)
        && ISOBURN_RESOLVE(drive_release, isoburn_drive_release) && resolveStatus(handle, table->disc_get_status)
        && ISOBURN_RESOLVE(ropt_new, isoburn_ropt_new)
        && ISOBURN_RESOLVE(ropt_set_extensions, isoburn_ropt_set_extensions)
        && ISOBURN_RESOLVE(ropt_destroy, isoburn_ropt_destroy) && ISOBURN_RESOLVE(read_image, isoburn_read_image)
        && ISOBURN_RESOLVE(igopt_new, isoburn_igopt_new) && ISOBURN_RESOLVE(igopt_set_level, isoburn_igopt_set_level)
        && ISOBURN_RESOLVE(igopt_set_extensions, isoburn_igopt_set_extensions)
        && ISOBURN_RESOLVE(igopt_set_relaxed, isoburn_igopt_set_relaxed)
        && ISOBURN_RESOLVE(igopt_destroy, isoburn_igopt_destroy) && ISOBURN_RESOLVE(prepare_disc, isoburn_prepare_disc)
        && ISOBURN_RESOLVE(disc_available_space, isoburn_disc_available_space)
        && ISOBURN_RESOLVE(disc_write, isoburn_disc_write)
        && ISOBURN_RESOLVE(cancel_prepared_write, isoburn_cancel_prepared_write)
        && ISOBURN_RESOLVE(activate_session, isoburn_activate_session)
        && ISOBURN_RESOLVE(sync_after_write, isoburn_sync_after_write);
    char message[1024] = {};
    // libisoburn starts libburn and libisofs too; ours come first so that their settings hold.
    const bool ready = complete && Initialise() && initialize(message, 0) == 1
        && compatible(isoburn_header_version_major, isoburn_header_version_minor, isoburn_header_version_micro, 0) == 1;
    if (!ready) {
        dlclose(handle);
        return nullptr;
    }
    ApplyLibrarySettings();
    // Never unloaded: its shutdown would shut libburn down for the other writers too.
    return table;
}

#undef ISOBURN_RESOLVE

} // namespace

const Isoburn *LoadIsoburn()
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.tried.find(s.name);
    if (it == s.tried.end())
        it = s.tried.emplace(s.name, load(s.name)).first;
    return it->second.get();
}

void SetIsoburnLibraryName(const QString &name)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.name = name;
}

} // namespace burner
