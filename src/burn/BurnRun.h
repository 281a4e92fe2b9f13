#pragma once
#include <QString>
#include <functional>

class AudioCdBurnerEngine;
class QComboBox;
class QPlainTextEdit;
class QWidget;
namespace platform {
class cGrid;
}

// What the burning windows share around their writer: the drive and speed boxes, the selected
// drive's letter and root folder, the job rows offered as audio tracks, and the error line of a
// burn.
namespace BurnRun {

// Appends the names of drives 1 to count; the first is then selected, which runs the box's
// selection as a user's choice does. With no drive nothing is selected.
void FillDriveList(QComboBox *cboDrv, qint32 count, const std::function<QString(qint32)> &driveName);

// Lists speeds 1 to count (KB/s) as "706 KB/s (4x)" with the speed as item data, then "Max."
// (the fastest, 65535), which is selected.
void FillSpeedList(QComboBox *cboSpeed, qint32 count, const std::function<QString(qint32)> &speed);

// The item data of the selected speed; the fastest when nothing is selected.
qint32 SelectedSpeed(const QComboBox *cboSpeed);

// The letter every writer call names: the first character of the selected drive entry.
QString DriveLetter(const QComboBox *cboDrv);

// Opens the selected drive's root folder ("E:" and a slash) in the shell: a writer folder, or where
// the device's disc is mounted. A disc that is not mounted opens nothing.
void OpenDriveRoot(QWidget *owner, const QComboBox *cboDrv);

// Offers the file of every job row, in order, to the writer as its next track; each file it refuses
// gets the log line "Cannot add " and its name. The writer's track count afterwards.
qint32 AddTracks(AudioCdBurnerEngine &writer, const platform::cGrid *grid, QPlainTextEdit *log);

// A failed burn as the log and the step label show it: "Error:" text "(" code ")".
QString ErrorLine(qint32 code, const QString &text);

} // namespace BurnRun
