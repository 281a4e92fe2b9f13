#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class ConverterEngine;
namespace platform {
class cGrid;
}

// The ".flst" file of one items list: a run of "<ITEM>" records, one element per stored column.
// "&", "<" and ">" inside values are written as "&amp;", "&lt;" and "&gt;", so a tag read from an
// audio file can never split a record; values without them keep their bytes as they are.
namespace ItemsListFile {

// The records of every row of the grid, without the closing line break.
QString RecordsText(const platform::cGrid *grid);

// Writes the grid to the list file (records and one CR LF); false when it could not be written.
bool SaveGridToFile(const platform::cGrid *grid, const QString &path);

// As SaveGridToFile, but the file is written and flushed to the disk on a thread of its own while
// this one keeps the windows painted (input waits meanwhile): a large list takes the disk a while.
bool SaveGridToFileRepainting(const platform::cGrid *grid, const QString &path);

// The raw value of one element of a record: empty when either tag is missing or out of order.
QString GetTagValue(const QString &tag, const QString &record);

QString Escape(const QString &value);
QString Unescape(const QString &value);

// Real lists stay far below this: a larger file that holds no record is no list, and is refused
// (and so never written over). A list file is read a record at a time, each value no longer than a
// cell holds, so a list saved larger than this still loads.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// A file larger than this is refused unread.
constexpr qint64 kMaxReadBytes = 1024 * 1024 * 1024;

// What a loaded list may hold. Its grid is all of a list in memory: a row costs some 250 bytes
// besides two bytes a character of its cells, and a real item (path, name, tags, the measured
// size, length and date) has about 300 characters, so a list of 100,000 items takes some 85 MB.
// Twice that many items, or 64 million characters in all (a few hundred an item), keep a loaded
// list under about 200 MB; a file of more records, or whose rows would hold more, is refused.
constexpr qint32 kMaxItems = 200000;
constexpr qint64 kMaxItemsChars = 64 * 1024 * 1024;

struct LoadResult {
    qint32 records = 0;    // markers found in the file
    qint32 rows = 0;       // rows written into the grid
    bool tooLarge = false; // refused: over kMaxReadBytes, over kMaxFileBytes without a record, or over
                           // what a list may hold (the grid is left empty)
};

// Reads the list file into an empty grid, measuring each item from its audio file again through
// the converter; items whose file is missing or unreadable are left out. copyTags: the tags come
// from the audio file instead of the list. progress, when given, is called with the row number.
LoadResult LoadGridFromFile(platform::cGrid *grid, const QString &path, ConverterEngine *converter, bool copyTags,
                            const std::function<void(int rowsSoFar, int records)> &progress = {});

} // namespace ItemsListFile
