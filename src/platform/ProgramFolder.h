#pragma once
#include <QString>

namespace platform {

// The folder where lists, path history, notes and temporary files live: $CORVANE_HOME, else
// $XDG_DATA_HOME/corvane (never the build tree). Always ends with "/"; created when missing.
QString ProgramFolder();

// The folder that holds the running executable, ending with "/".
QString ExecutableFolder();

// The running executable's file name ("corvane").
QString ExecutableName();

// The user's home folder, ending with "/". Stands in for a drive root such as "C:\".
QString HomeFolder();

// Folder for the settings hives: $CORVANE_REGISTRY, else $XDG_CONFIG_HOME/corvane/.
QString RegistryFolder();

// $XDG_CONFIG_HOME (or ~/.config), ending with "/".
QString ConfigHome();

// Makes sure a folder text ends with "/".
QString WithSlash(const QString &folder);

} // namespace platform
