#pragma once
#include <QString>

class frmMain;
namespace platform {
class Form;
}

// Handing marked rows to a job window: the checks on the selected list, the window's fields and
// its own copy of the rows, the modal show with the CD-drive poll off.
namespace JobLaunch {

// "Select the Items List." and its blanks, shown on a root of the lists tree.
QString RootMessage();

// The checks every job tool with list rows makes, in order: a root selected (its message, then its
// first child opened), an empty list ("Add Files" runs instead), no marks (the tool's message).
// False when the command ends here.
bool PassesListChecks(frmMain *main, const QString &marksMessage);

// Shows a loaded job window modally with the CD-drive poll off; afterwards the poll runs again
// when a CD drive is selected.
void ShowJobWindow(frmMain *main, platform::Form *window);

// "Audio Converter": the batch converter with the marked rows. False when a check ended the command.
bool AudioConverter(frmMain *main);

// "MP3 CD Maker" and "WMA CD Maker": the data disc maker with the marked rows, titled by the key,
// for a disc of that format. False when a check ended the command.
bool DataDiscMaker(frmMain *main, const QString &key);

} // namespace JobLaunch
