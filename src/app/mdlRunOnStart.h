#pragma once
#include <QString>
#include <QtGlobal>

// Starting the program with the user's session, through an XDG autostart entry named after the
// product. The entry starts the program hidden in the tray ("-st").
namespace mdlRunOnStart {
// Enable: writes the entry (-1 written, 0 not). Otherwise removes it (0 removed, 2 there was none).
qint32 SetRunOnStart(bool Enable);
// True when the entry holds exactly the command that SetRunOnStart writes.
bool IsRunOnStart();

// The entry's file and its command text.
QString AutostartFile();
QString RunOnStartCommand();
} // namespace mdlRunOnStart
