#pragma once
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

namespace platform {
class cImageList;
}

// What the recorder, the audio editor and text to speech share: handing a file they made to the
// current items list, the checks before it, the main window's pictures and their captions.
namespace StudioParts {

// "The file:<path> was not found." for an empty path or no ordinary file there (a hidden file
// counts as missing), "The file:<path> is empty." for 64 bytes or fewer; each shown in an
// information box. True when the file may be handed to the list.
bool CheckProducedFile(const QString &path);

// Adds the one file as a new row of the main window's files grid through the add-files window,
// writes the list file and loads the list again from it. Nothing happens when the main window is
// not loaded.
void AddToItemsList(const QString &path);

// The main window's menu image list, or one filled alike when the main window is not loaded.
const platform::cImageList *MenuImages();
QIcon MenuIcon(int index);

// A plain-text label sized to its text, placed in twips.
QLabel *Caption(const QString &text, QWidget *parent, qint64 left, qint64 top, bool bold = false);

} // namespace StudioParts
