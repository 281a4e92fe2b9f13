#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

class AudioCdBurnerEngine;
class QComboBox;
class QLabel;

// What the windows that write audio CDs share about the writer drive: the drive and speed lists,
// the disc's size, capacity and state, and the texts of a burn's events. Every disc call names the
// drive by the first character of the selected drive entry.
namespace AudioCdWriterPanel {

// Appends the writer drives to the list and selects the first, which runs the list's click
// handler; with no drive nothing is selected.
void FillDriveList(AudioCdBurnerEngine &engine, QComboBox *cboDrv);
// The drive's speeds as "<KB/s> KB/s (<n>x)", each with its KB/s as item data, then "Max."
// (item data 65535), which is selected.
void FillSpeedList(AudioCdBurnerEngine &engine, const QString &letter, QComboBox *cboSpeed);
// The selected drive's letter and speed: BurnRun::DriveLetter and BurnRun::SelectedSpeed.

// Whole minutes of a capacity of which 153535 x 60 make one, a half going to the even one; none
// when the count does not fit the 16 bits the label allows.
std::optional<qint32> CapacityMinutes(qint64 capacity);
// The disc labels of the drive: the size as it comes, the capacity in minutes ("<n> Min") and the
// state, "OK - Ready to be burn." in green when the disc can be written, else the reason in bold red.
void ShowDisc(AudioCdBurnerEngine &engine, const QString &letter, QLabel *lblDiskSize, QLabel *lblDiskCapacity,
              QLabel *lblState);

// The log line of the writer's error event: "Error:<text>(<code>)".
QString ErrorLine(qint32 code, const QString &text);

} // namespace AudioCdWriterPanel
