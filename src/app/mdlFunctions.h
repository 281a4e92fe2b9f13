#pragma once
#include <QString>
#include <QtGlobal>

class QComboBox;
class QDate;
class QPlainTextEdit;
class QTime;
class QWidget;

// Shared helpers every window calls: path parts, file names, folders, text files, the path
// history, job log lines and duration texts. None of them shows a message box.
namespace mdlFunctions {

// ---- path parts (texts only, the disk is not touched; folders end with "/") ----------------
// The part after the last "/"; the whole text without one; empty for a path ending in "/".
QString GetFileName(const QString &path);
// The path up to and including its last "/"; empty without one.
QString GetFolderPart(const QString &path);
// The folder (with its "/") in front of the file name; empty when there is no file name or no "/".
QString GetFolderOfFile(const QString &path);
// The text after the last dot, at most 12 characters; empty without a dot.
QString GetFileExt(const QString &name);
// The text after the last dot, whole; empty without a dot.
QString GetExtension(const QString &name);
// The dot-separated parts before the last one joined without their dots ("a.b.wav" gives "ab");
// empty without a dot.
QString RemoveExtension(const QString &name);

// ---- file names --------------------------------------------------------------------------------
// Replaces each character that is unsafe in a file or folder name by "-".
QString MakeLegalFileName(const QString &text);
// False when the text holds one of / \ : ? * < > " |. An empty text is legal.
bool IsLegalFileName(const QString &text);
// Key-press filter of the name boxes: refuses / \ : ? * < > " | with a balloon on the box and sets
// the key code to 0; every other key passes unchanged.
void FilterFileNameKey(QWidget *textBox, qint32 &KeyAscii);

// ---- folders and files --------------------------------------------------------------------------
bool IsFolder(const QString &path);
// Creates every missing level of the folder; 0 when it exists afterwards, else the error number
// of the level that failed (the levels made before it stay).
qint32 CreateFolderPath(const QString &path);
// Before a folder is opened: a missing one is offered for creation (and a failure told).
enum class FolderOffer { Exists, Created, NotCreated, Declined };
FolderOffer OfferToCreateFolder(const QString &folder);
// Opens a document, folder or web address with the desktop's handler; the answer is not looked at.
void ShellOpen(QWidget *owner, const QString &target);
// Opens a folder with the desktop's handler; false when none could. Then the user is told where
// the folder is: in a message box, or in the log box when one is given (the end of a job, which
// must not wait for an answer).
bool OpenFolder(QWidget *owner, const QString &folder, QPlainTextEdit *logBox = nullptr);
// Writes the text and one line break (CR LF; lone LF in the text become CR LF too); false when
// the file could not be written, which leaves any old file as it was.
bool WriteTextFile(const QString &text, const QString &path);
// The bytes WriteTextFile writes.
QByteArray TextFileBytes(const QString &text);
// Writes the bytes as WriteTextFile writes its text's.
bool WriteFileBytes(const QByteArray &bytes, const QString &path);
// The whole file, lines joined by CR LF without a final break; empty when the file is missing.
QString ReadTextFile(const QString &path);
// The text with every line break (CR LF, a lone CR or a lone LF) as CR LF.
QString BreaksAsCrLf(QString text);
// Replaces the box's list by the non-empty lines of the file.
void LoadComboFromFile(const QString &path, QComboBox *box);
// Adds an entry to a sorted drop-down list at its place without regard to case (after entries
// that equal it), keeping the selected entry and raising no change of selection.
void AddSortedItem(QComboBox *box, const QString &text);
// Empties a keyed collection.
template <typename Collection> void ClearCollection(Collection &collection)
{
    collection.clear();
}

// ---- path history and log ---------------------------------------------------------------------
// Puts the box's text at the top of the shared path history (at most 16 paths, no repeats).
void SavePathHistory(QComboBox *box);
// Fills the box's list from the path history, newest first, and selects the newest.
void LoadPathHistory(QComboBox *box);
// The path of the history file.
QString PathHistoryFile();
// "Select a new directory" from the box's folder: the chosen folder, with its "/", becomes the
// newest history entry and the box's selection. False when the browser was cancelled.
bool BrowseIntoPathHistory(QComboBox *box, QWidget *owner);
// Opens the box's folder (a "/" added to the box first) followed by subFolder, offering to create
// it when it is missing; a folder so created puts the box's text at the top of the history.
void OpenPathBoxFolder(QComboBox *box, const QString &subFolder, QWidget *owner);
// Appends "<time>:<message>" CR LF to the log box and scrolls to it.
void AddLogLine(const QString &message, QPlainTextEdit *logBox);
// A time as the locale writes it in full, without the time zone ("2:03:07 PM", "14:03:07").
QString LongTimeText(const QTime &time);
// A date in the locale's short format, always with the full year ("12/13/2026").
QString ShortDateText(const QDate &date);

// ---- durations ---------------------------------------------------------------------------------
// "H:MM:SS", hours unpadded and not limited to 23 (90061 gives "25:01:01").
QString FormatHMS(const qint32 &seconds);
// Seconds of a time of day text ("0:03:25", "00:03:25", "3:25:00 AM"); 0 when it does not read.
qint32 TimeToSeconds(const QString &time);

// Nearest whole number, a half going to the even neighbour.
qint64 RoundHalfEven(double value);

} // namespace mdlFunctions
