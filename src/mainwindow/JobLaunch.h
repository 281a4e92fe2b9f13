#pragma once
#include <QString>
#include <functional>

class frmMain;
class JobForm;
class EditorEngine;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
namespace platform {
class Form;
class ProgressBarControl;
class cGrid;
class cStatusBar;
} // namespace platform

// The tool hand-over: the main window gives a tool window its own copy of the rows it works on,
// never the files grid. For each of the twelve tool keys: the checks on the selected node, the list
// and the marks (each refusal one message, before any window loads), the window's fields, its rows,
// and the modal show with the CD-drive poll off; when the window has closed the poll runs again if a
// CD drive is selected.
//
// Connecting a tool window. The hand-over knows a window only through a ToolWindow: the window
// itself and pointers to the members it writes. To connect a window, give its key a loader in the
// table of JobLaunch.cpp (ownWindows): the loader loads the window (Forms::get, so its Form_Load
// runs first) and returns its parts. A window on the job-form base starts from JobWindowParts(w)
// and adds the parts its key needs (below); any other window sets `form` and its own parts. The
// window itself does nothing for the hand-over: the fields are written after its load, the rows
// are in its cGrid1 when it is shown, and it unloads itself when closed.
//
//   key                                  parts written (besides form)
//   "Audio Converter", "ACM Converter"   JobWindowParts; ACM also cboBestAccordItem
//   "MP3 CD Maker", "WMA CD Maker"       JobWindowParts (lblTitle, cboTargetFormat) and txtCDName
//   "Audio CD Ripper"                    JobWindowParts, cboDevices, cmdOpenCD
//   "Audio Joiner"                       JobWindowParts (its total seconds are left alone)
//   "Audio Splitter"                     JobWindowParts and g_sFileToSplit
//   "Audio CD Maker"                     JobWindowParts, prgSize, lblDataSize
//   "Audio Analyser"                     txtWavFile, EditorEngine1 (the editor window)
//   "Audio CD Duplicator", "Audio Recorder", "Text To Speech"   form only
//
// Every tool key has its window; a key without a loader would open nothing and ask nothing. Tests
// stand other windows in for a key with InstallToolWindow.
namespace JobLaunch {

// The parts of a tool window that the hand-over writes. A window names the parts it has; one it
// lacks stays null and its step is skipped.
struct ToolWindow {
    platform::Form *form = nullptr;

    // the job windows
    QLabel *lblFilesToConvert = nullptr;
    platform::cStatusBar *cStatusBar1 = nullptr; // its panels keyed "Total Size" and "Total Time"
    qint32 *g_ltmrItemSecsTotal = nullptr;
    QLineEdit *txtUndeForlder = nullptr;
    platform::cGrid *cGrid1 = nullptr; // the hidden job grid

    // "ACM Converter": the codec-source box (its entries kept sorted)
    QComboBox *cboBestAccordItem = nullptr;
    // "MP3 CD Maker", "WMA CD Maker": the title strip's label, the target format and the disc name
    QLabel *lblTitle = nullptr;
    QComboBox *cboTargetFormat = nullptr;
    QLineEdit *txtCDName = nullptr;
    // "Audio CD Ripper": the drive list and the eject button, locked on the selected drive
    QComboBox *cboDevices = nullptr;
    QAbstractButton *cmdOpenCD = nullptr;
    // "Audio Splitter": the one file to split
    QString *g_sFileToSplit = nullptr;
    // "Audio CD Maker": the minutes bar against 80 minutes and its label
    platform::ProgressBarControl *prgSize = nullptr;
    QLabel *lblDataSize = nullptr;
    // "Audio Analyser": the editor window's path box and its waveform component
    QLineEdit *txtWavFile = nullptr;
    EditorEngine *EditorEngine1 = nullptr;
};

// The parts every job window has (the label, status bar, total seconds, sub-folder name, job grid,
// and the title label and target box where the window has them).
ToolWindow JobWindowParts(JobForm *window);

// Loads a tool's window (its Form_Load runs) and names its parts.
using ToolLoader = std::function<ToolWindow()>;

// The loader of a tool key: one installed for it, else the key's own window; empty while the
// key's window is not built (its command then opens nothing).
ToolLoader ToolWindowLoader(const QString &key);

// Stands another window in for a tool key; an empty loader brings back the key's own.
void InstallToolWindow(const QString &key, ToolLoader loader);

// Runs the hand-over of a tool key. False when it ended early: a refusal, a redirect, or no window.
bool HandOver(frmMain *main, const QString &key);

// "Select the Items List." and its blanks, shown on a root of the lists tree.
QString RootMessage();

// The checks every job tool with list rows makes, in order: a root selected (its message, then its
// first child opened), an empty list ("Add Files" runs instead), no marks (the tool's message).
// False when the command ends here.
bool PassesListChecks(frmMain *main, const QString &marksMessage);

// Shows a loaded tool window modally with the CD-drive poll off; afterwards the poll runs again
// when a CD drive is selected.
void ShowJobWindow(frmMain *main, platform::Form *window);

// The file the audio analyser converts a non-WAV item into: "tmpeditor.wav" in this copy's own
// folder in the program folder's "tmp", where no other copy of the program writes or deletes it.
QString EditorTempFile();

} // namespace JobLaunch
