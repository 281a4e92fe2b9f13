/*
 * Loads libisoburn at run time and fills the Isoburn table of function pointers from it. For each
 * field, resolve checks at compile time that the table's type matches the header's prototype, then
 * looks the symbol up in the loaded files. fill needs every symbol to be found. It then starts
 * this program's libburn setup before isoburn_initialize, checks the loaded library's version
 * against the header's, and applies the library settings. IsoburnLibrary holds one static
 * RuntimeLibrary, which calls fill on first use.
 */
#include "engines/burn/IsoburnLibrary.h"

#include "engines/RuntimeLibrary.h"
#include "engines/burn/BurnLibrary.h"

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
// A change in the header's bit values fails the build instead of passing wrong flags at run time.
static_assert(isoburnflags::Joliet == isoburn_igopt_joliet);
static_assert(isoburnflags::JolietLongNames == isoburn_igopt_joliet_long_names);

// The header's prototype (through decltype, which links nothing) must be the table's type.
template <class Real, class Fn> bool resolve(engines::LibraryFiles &files, const char *symbol, Fn &fn)
{
    // Real comes from decltype on the header's function and Fn from the table field, so a
    // prototype change stops compilation.
    static_assert(std::is_same_v<Fn, Real>, "libisoburn changed a function's type");
    // A null result means the symbol is missing from the loaded library, and the whole table then
    // fails.
    fn = reinterpret_cast<Fn>(files.Find(symbol));
    return fn != nullptr;
}

// isoburn_disc_get_status returns libburn's enum, which the table takes as int.
bool resolveStatus(engines::LibraryFiles &files, int (*&fn)(burn::burn_drive *))
{
    // The enum return is read through an int pointer. That only holds while the enum and int have
    // the same size, which the next assertion checks.
    static_assert(std::is_same_v<decltype(&isoburn_disc_get_status), burn::burn_disc_status (*)(burn::burn_drive *)>);
    static_assert(sizeof(burn::burn_disc_status) == sizeof(int));
    fn = reinterpret_cast<int (*)(burn::burn_drive *)>(files.Find("isoburn_disc_get_status"));
    return fn != nullptr;
}

// The function name gives both the symbol string and the prototype, so the two cannot drift apart.
#define ISOBURN_RESOLVE(field, function) resolve<decltype(&function)>(files, #function, table.field)

bool fill(engines::LibraryFiles &files, Isoburn &table)
{
    decltype(&isoburn_initialize) initialize = nullptr;
    decltype(&isoburn_is_compatible) compatible = nullptr;
    // The && chain stops at the first missing symbol, leaving later fields unset. initialize and
    // compatible are local and used only here, not stored in the table.
    const bool complete = resolve<decltype(&isoburn_initialize)>(files, "isoburn_initialize", initialize)
        && resolve<decltype(&isoburn_is_compatible)>(files, "isoburn_is_compatible", compatible)
        && ISOBURN_RESOLVE(drive_aquire, isoburn_drive_aquire) && ISOBURN_RESOLVE(drive_release, isoburn_drive_release)
        && resolveStatus(files, table.disc_get_status) && ISOBURN_RESOLVE(ropt_new, isoburn_ropt_new)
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
    if (!complete)
        return false;
    // libisoburn starts libburn and libisofs too; ours come first so that their settings hold.
    char message[1024] = {};
    // isoburn_initialize writes its reason into `message` on failure. Because the buffer starts
    // zeroed, the text is empty if nothing is written.
    if (!Initialise() || initialize(message, 0) != 1) {
        files.Fail(QStringLiteral("libisoburn could not be started: %1").arg(QString::fromLocal8Bit(message)));
        return false;
    }
    // The version tested is the header's, fixed at build time. The loaded library must accept it,
    // or it is reported as older.
    if (compatible(isoburn_header_version_major, isoburn_header_version_minor, isoburn_header_version_micro, 0) != 1) {
        files.Fail(QStringLiteral("libisoburn is older than %1.%2.%3")
                       .arg(isoburn_header_version_major)
                       .arg(isoburn_header_version_minor)
                       .arg(isoburn_header_version_micro));
        return false;
    }
    // Runs only after libisoburn has started libburn and libisofs.
    ApplyLibrarySettings();
    // Never unloaded: its shutdown would shut libburn down for the other writers too.
    return true;
}

#undef ISOBURN_RESOLVE

} // namespace

engines::RuntimeLibrary<Isoburn> &IsoburnLibrary()
{
    // Built on the first call and shared by every later one. It loads by soname, and fill runs on
    // that first load.
    static engines::RuntimeLibrary<Isoburn> library("libisoburn.so.1", fill);
    return library;
}

} // namespace burner
