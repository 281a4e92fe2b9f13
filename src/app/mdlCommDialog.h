#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The standard dialogs every window uses: folder browser, open (several files), save and colour.
// They run through platform::Services::CommonDialog(). A dialog centred on its owner gets the owner
// as parent; one centred on the screen gets none.
namespace mdlCommDialog {

// Flags of the open and save dialogs, by their usual values.
constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
constexpr qint32 OFN_HIDEREADONLY = 0x4;
constexpr qint32 OFN_ALLOWMULTISELECT = 0x200;
constexpr qint32 OFN_CREATEPROMPT = 0x2000;
constexpr qint32 OFN_EXPLORER = 0x80000;
constexpr qint32 OFN_NODEREFERENCELINKS = 0x100000;
constexpr qint32 OFN_LONGNAMES = 0x200000;

constexpr qint32 OpenDialogFlags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_CREATEPROMPT | OFN_EXPLORER
    | OFN_NODEREFERENCELINKS | OFN_LONGNAMES;                                                             // 3678724
constexpr qint32 SaveDialogFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES; // 2621446

// The record shared by every open and save dialog. Callers set Filter and Title (and DefaultExt
// for saving); the dialogs set the rest, so one dialog's filter and extension carry over to the next.
struct OpenFileName {
    QWidget *Owner = nullptr;
    QString Filter;         // pairs of description and pattern, each followed by a NUL
    qint32 FilterIndex = 1; // from 1
    QString InitialDir;     // the open dialog sets it; the save dialog keeps it
    QString Title;
    qint32 Flags = 0;
    QString DefaultExt;
    // The folder of the files the last open dialog returned, "/" at its end; save dialogs start
    // there ("" before any open dialog returned a file).
    QString OpenedFolder;
};
extern OpenFileName g_OFN;

// What the open and save dialogs return.
struct OpenFileResult {
    qint32 Count = 0;  // number of chosen files; 0 when cancelled
    QStringList Files; // Files[0] is the first chosen: bare names (open), the full path (save)
    QString Folder;    // open: without its final "/" (a root stays "/"); save: with it; "" when cancelled
    bool Cancelled = true;
};

// The colour picker's answer: red in the low byte, then green, then blue; -1 when cancelled.
struct ColorChoice {
    qint32 Color = -1;
    bool Cancelled = true;
};

// Where the open dialog keeps the last file chosen: UserSettings under this name, "path", "last_path".
extern const QString LastPathAppName;

// The chosen folder as the dialog gives it (no final "/" except for the root), "" when cancelled.
QString BrowseForFolder(const QString &Title, const QString &StartFolder, QWidget *Owner);
// MultiSelect false lets the user choose one file only.
OpenFileResult ShowOpen(QWidget *Owner, bool CentreOnOwner = true, bool MultiSelect = true);
OpenFileResult ShowSave(QWidget *Owner, const QString &DefaultFileName, bool CentreOnOwner = true);
ColorChoice ShowColor(QWidget *Owner, bool CentreOnOwner);

// The picker's sixteen custom colours: they keep the user's changes until the program ends.
QList<QColor> CustomColors();

} // namespace mdlCommDialog
