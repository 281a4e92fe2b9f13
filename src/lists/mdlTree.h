#pragma once
#include "lists/ListFileLock.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {
class cTreeItem;
}

// The lists tree's two roots and the list files of the lists folder.
namespace mdlTree {

// Set by frmMain::setTree each time it builds the tree.
extern platform::cTreeItem *g_nodItemsListsRoot;
extern platform::cTreeItem *g_nodAudioCDsRoot;

// Node keys: "##MAINITEMS" + lists folder, "##MAINCDS" + "Audio CDs", "##CD" + drive text, or a list file's path.
QString ItemsListsRootKey(const QString &folder);
QString AudioCDsRootKey();
QString DriveNodeKey(const QString &driveName);

// The list files of the folder (names holding ".flst"), in name order; hidden files are left out.
QStringList ListFileNames(const QString &folder);

// True when the folder holds at least one ordinary file (sub-folders and hidden files do not count).
bool FolderHasOrdinaryFile(const QString &folder);

// True when a file or folder of that path exists, its name compared without regard to letter case.
bool NameExistsIgnoringCase(const QString &path);

// The path a list of that name has in the folder of the list file listPath.
QString ListPathNamed(const QString &listPath, const QString &name);

// "New Items List <n>.flst" with the first n whose name is free in the folder.
QString GetNewItemsListFileName(const QString &folder);

// Gives a list file a new name, never replacing another file, in the lists' turn (ListFileLock,
// waited for at most waitMs). False with why, as a sentence goes on after "could not be renamed: "
// (the system's words where the system refused).
bool RenameListFile(const QString &from, const QString &to, QString *why = nullptr, int waitMs = ListFileLock::kWaitMs);

// Deletes a list file in the lists' turn; false with why, as RenameListFile.
bool RemoveListFile(const QString &path, QString *why = nullptr, int waitMs = ListFileLock::kWaitMs);

// Makes an empty list file where there is none, writable by every user who can write the folder
// (ListFileLock::SharedBits); false with the system's words for why not.
bool CreateListFile(const QString &path, QString *why = nullptr);

} // namespace mdlTree
