#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// The program folder's temporary folders. Each holds a folder of its own per running copy of the
// program (platform/OwnFolders.h), so that nothing one copy does takes another's files away.
namespace TempFolders {

// The data disc maker's prepared files.
inline const QString DataDisc = QStringLiteral("datacdtmp");
// The CD duplicator's ripped tracks.
inline const QString Duplicator = QStringLiteral("duptmp");
// The audio analyser's and text to speech's single files, and the audio CD burner's track caches.
inline const QString Studio = QStringLiteral("tmp");

inline QStringList All()
{
    return {DataDisc, Duplicator, Studio};
}

// At the program's start: empties of their files, hidden ones too, and removes, off the
// user-interface thread, the folders that copies which have ended left (one that died, or could
// not wait for its erase). What cannot be deleted stays, and so does everything of a copy that
// runs. Gives the sweep, which goes when it has ended, or null when nothing was left.
QObject *SweepLeftFolders();

} // namespace TempFolders
