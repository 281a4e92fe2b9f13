#pragma once
#include <QString>
#include <functional>

class QComboBox;
class QPlainTextEdit;
class QWidget;

// What the burning windows share around their writer: the drive and speed boxes, the selected
// drive's letter and root folder.
namespace BurnRun {

// Lists speeds 1 to count (KB/s) as "706 KB/s (4x)" with the speed as item data, then "Max."
// (the fastest, 65535), which is selected.
void FillSpeedList(QComboBox *cboSpeed, qint32 count, const std::function<QString(qint32)> &speed);

// The item data of the selected speed; the fastest when nothing is selected.
qint32 SelectedSpeed(const QComboBox *cboSpeed);

// The letter every writer call names: the first character of the selected drive entry.
QString DriveLetter(const QComboBox *cboDrv);

// Opens the selected drive's root folder ("E:" and a slash) in the shell: a writer folder, or where
// the device's disc is mounted. A disc that is not mounted opens nothing. A root the desktop could not
// open is told in a message box, or in logBox when given (the end of a run).
void OpenDriveRoot(QWidget *owner, const QComboBox *cboDrv, QPlainTextEdit *logBox = nullptr);

} // namespace BurnRun
