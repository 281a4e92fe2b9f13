/*
 * Lists by name each libburn and libisofs function the disc writers call, and builds a table
 * struct from each list by expanding it with CORVANE_LIBRARY_FUNCTION. The same two lists are
 * expanded again with CORVANE_LIBRARY_RESOLVE where the libraries are opened. A name added to a
 * list therefore gets both its table member and its resolution. Libburn() and Libisofs() give the
 * tables of the opened libraries to code that runs after Initialise().
 */
#pragma once
#include "engines/RuntimeLibrary.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

// The functions of libburn and libisofs the disc writers call. Both are opened when a writer
// first needs them (the program does not link them); burner::Initialise() opens and starts both.
namespace burner {

// a list of names, laid out by hand
// clang-format off
#define CORVANE_LIBBURN_FUNCTIONS(X)                                                                     \
    X(burn::, burn_disc_add_session) X(burn::, burn_disc_available_space) X(burn::, burn_disc_create)    \
    X(burn::, burn_disc_free) X(burn::, burn_disc_get_profile) X(burn::, burn_disc_get_sectors)          \
    X(burn::, burn_disc_get_status) X(burn::, burn_disc_write) X(burn::, burn_drive_add_whitelist)       \
    X(burn::, burn_drive_cancel) X(burn::, burn_drive_clear_whitelist)                                   \
    X(burn::, burn_drive_convert_fs_adr) X(burn::, burn_drive_d_get_adr)                                 \
    X(burn::, burn_drive_free_speedlist) X(burn::, burn_drive_get_all_profiles)                          \
    X(burn::, burn_drive_get_speedlist) X(burn::, burn_drive_get_start_end_lba)                          \
    X(burn::, burn_drive_get_status) X(burn::, burn_drive_info_free) X(burn::, burn_drive_release)       \
    X(burn::, burn_drive_scan) X(burn::, burn_drive_scan_and_grab) X(burn::, burn_drive_set_speed)       \
    X(burn::, burn_drive_wrote_well) X(burn::, burn_fd_source_new) X(burn::, burn_initialize)            \
    X(burn::, burn_msgs_obtain) X(burn::, burn_msgs_set_severities) X(burn::, burn_session_add_track)    \
    X(burn::, burn_session_create) X(burn::, burn_session_free) X(burn::, burn_source_free)              \
    X(burn::, burn_track_create) X(burn::, burn_track_define_data) X(burn::, burn_track_free)            \
    X(burn::, burn_track_set_source) X(burn::, burn_write_opts_auto_write_type)                          \
    X(burn::, burn_write_opts_free) X(burn::, burn_write_opts_new) X(burn::, burn_write_opts_set_multi)  \
    X(burn::, burn_write_opts_set_simulate) X(burn::, burn_write_opts_set_underrun_proof)                \
    X(burn::, burn_write_opts_set_write_type) X(burn::, libdax_audioxtr_new)                             \
    X(burn::, libdax_audioxtr_get_id) X(burn::, libdax_audioxtr_get_size)                                \
    X(burn::, libdax_audioxtr_detach_fd) X(burn::, libdax_audioxtr_destroy)
// clang-format on

// a list of names, laid out by hand
// clang-format off
#define CORVANE_LIBISOFS_FUNCTIONS(X)                                                                     \
    X(::, iso_error_to_msg) X(::, iso_image_create_burn_source) X(::, iso_image_get_root)                 \
    X(::, iso_image_new) X(::, iso_image_set_data_preparer_id) X(::, iso_image_set_publisher_id)          \
    X(::, iso_image_set_volset_id) X(::, iso_image_set_volume_id) X(::, iso_image_unref) X(::, iso_init)  \
    X(::, iso_set_local_charset) X(::, iso_set_msgs_severities) X(::, iso_tree_add_new_node)              \
    X(::, iso_tree_set_follow_symlinks) X(::, iso_tree_set_ignore_special) X(::, iso_write_opts_free)     \
    X(::, iso_write_opts_new) X(::, iso_write_opts_set_iso_level) X(::, iso_write_opts_set_joliet)        \
    X(::, iso_write_opts_set_joliet_long_names) X(::, iso_write_opts_set_relaxed_vol_atts)
// clang-format on

struct LibburnFunctions {
    // Each pair's first part is burn:: because libburn declares its names inside namespace burn
    // when compiled as C++; the libisofs pairs use :: because its names are global.
    CORVANE_LIBBURN_FUNCTIONS(CORVANE_LIBRARY_FUNCTION)
};

struct LibisofsFunctions {
    CORVANE_LIBISOFS_FUNCTIONS(CORVANE_LIBRARY_FUNCTION)
};

// Each returns one library object shared by the whole process; its Get() gives the function table,
// or null when the library could not be opened.
engines::RuntimeLibrary<LibburnFunctions> &LibburnLibrary();
engines::RuntimeLibrary<LibisofsFunctions> &LibisofsLibrary();

// The functions, for code that runs once Initialise() has succeeded.
inline const LibburnFunctions &Libburn()
{
    // Get() is dereferenced here as it stands, so reach this only after Initialise() has returned
    // true, which proved both tables are there.
    return *LibburnLibrary().Get();
}
inline const LibisofsFunctions &Libisofs()
{
    // Same rule as Libburn(): Initialise() checks that libisofs loaded before either table is
    // used.
    return *LibisofsLibrary().Get();
}

} // namespace burner
