#pragma once
#include "engines/RuntimeLibrary.h"

#include <QString>

#include <sys/types.h>

typedef struct Iso_Image IsoImage;

namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_disc;
struct burn_write_opts;
} // namespace burn

struct isoburn_read_opts;
struct isoburn_imgen_opts;

// libisoburn, loaded at run time when the second data-disc writer first needs it: the program
// works without it, and that writer then tells it is not installed.
namespace burner {

// The functions of libisoburn the writer uses.
struct Isoburn {
    int (*drive_aquire)(burn::burn_drive_info **, char *, int);
    void (*drive_release)(burn::burn_drive *, int);
    int (*disc_get_status)(burn::burn_drive *); // enum burn_disc_status
    int (*ropt_new)(isoburn_read_opts **, int);
    int (*ropt_set_extensions)(isoburn_read_opts *, int);
    int (*ropt_destroy)(isoburn_read_opts **, int);
    int (*read_image)(burn::burn_drive *, isoburn_read_opts *, IsoImage **);
    int (*igopt_new)(isoburn_imgen_opts **, int);
    int (*igopt_set_level)(isoburn_imgen_opts *, int);
    int (*igopt_set_extensions)(isoburn_imgen_opts *, int);
    int (*igopt_set_relaxed)(isoburn_imgen_opts *, int);
    int (*igopt_destroy)(isoburn_imgen_opts **, int);
    int (*prepare_disc)(burn::burn_drive *, burn::burn_disc **, isoburn_imgen_opts *);
    off_t (*disc_available_space)(burn::burn_drive *, burn::burn_write_opts *);
    void (*disc_write)(burn::burn_write_opts *, burn::burn_disc *);
    int (*cancel_prepared_write)(burn::burn_drive *, burn::burn_drive *, int);
    int (*activate_session)(burn::burn_drive *);
    int (*sync_after_write)(burn::burn_drive *, burn::burn_drive *, int);
};

// The library, opened and started when first asked for (the table is nullptr when it cannot be:
// missing, broken, too old or failing to start), with the test hook of every run-time library.
engines::RuntimeLibrary<Isoburn> &IsoburnLibrary();
inline const Isoburn *LoadIsoburn()
{
    return IsoburnLibrary().Get();
}

// Flags and option bits of libisoburn the writer passes.
namespace isoburnflags {
constexpr int LoadTray = 1; // isoburn_drive_aquire: close the tray
constexpr int OverwritableIsBlank = 2;
constexpr int NoAcl = 32;
constexpr int NoXattr = 64;
constexpr int ReadNoExtras = 32 | 64 | 128; // isoburn_ropt: no AAIP, ACL, xattr
constexpr int Joliet = 2;                   // isoburn_igopt_joliet
constexpr int JolietLongNames = 32768;      // isoburn_igopt_joliet_long_names
} // namespace isoburnflags

} // namespace burner
