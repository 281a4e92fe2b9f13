#pragma once
#include <QString>

// The system's own folders.
namespace mdlConstDir {
// The folder that holds the system's shared data; its sounds are in GetMediaDir().
QString GetWindowsDir();
// The folder of the system's sounds, where the sound dialog starts.
QString GetMediaDir();
// The system's library folder.
QString GetSystemDir();
} // namespace mdlConstDir
