#pragma once
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "lists/ListMerge.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class ConverterEngine;
class QFile;
namespace platform {
class cGrid;
}

// The ".flst" file of one items list: a run of "<ITEM>" records, one element per stored column.
// "&", "<" and ">" inside values are written as "&amp;", "&lt;" and "&gt;", so a tag read from an
// audio file can never split a record; values without them keep their bytes as they are.
namespace ItemsListFile {

// The list file's bytes of every row of the grid: the records and one CR LF.
QByteArray FileBytes(const platform::cGrid *grid);

// Writes the grid to the list file (records and one CR LF); false when it could not be written.
bool SaveGridToFile(const platform::cGrid *grid, const QString &path);

// The raw value of one element of a record: empty when either tag is missing or out of order.
QString GetTagValue(const QString &tag, const QString &record);

QString Escape(const QString &value);
QString Unescape(const QString &value);

// The values a list file keeps of one item, by column.
struct StoredItem {
    QString value[ItemRow::COLUMN_COUNT + 1];
};

// An item as its record in a list file gives it, each value unescaped and cut to what a cell
// keeps, and as a loaded row holds it: marked ("1") or not ("0"), the whole file ("1", no start
// or length) unless it has a range of whole seconds ("0", start and length).
StoredItem ParseRecord(const QString &record);
ListMerge::Print PrintOf(const StoredItem &item);
// The print of each row of a grid of items, as its record will read back.
std::vector<ListMerge::Print> GridPrints(const platform::cGrid *grid);

// Writes the parts of the item into a row of a grid of items, the range's text included.
void SetParts(platform::cGrid *grid, int row, const StoredItem &item, quint32 parts);
// Appends the item as a new row, with its file's measured length, size and date, and with
// copyTags the file's own tags in place of the stored ones; returns the characters its cells keep.
qint64 AppendRow(platform::cGrid *grid, StoredItem item, const ItemMeasurer::Item &measured, bool copyTags);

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

// What a load read, for a caller that keeps watch over the file: the file, still open, the time
// its reading began (ns) and the print of every record, also of those whose audio file is missing.
struct ReadFile {
    std::unique_ptr<QFile> file; // null when there was no file to read
    qint64 startNs = 0;
    std::vector<ListMerge::Print> prints;
};

// Reads the list file into an empty grid, measuring each item from its audio file again through
// the converter; items whose file is missing or unreadable are left out. copyTags: the tags come
// from the audio file instead of the list. progress, when given, is called with the row number.
LoadResult LoadGridFromFile(platform::cGrid *grid, const QString &path, ConverterEngine *converter, bool copyTags,
                            const std::function<void(int rowsSoFar, int records)> &progress = {},
                            ReadFile *read = nullptr);

// Every record of a list file opened for reading, as prints, and the items of those records for
// which keep says so (by the record's number, from 0). Bound as a load is.
struct FileRecords {
    std::vector<ListMerge::Print> prints;
    QHash<int, StoredItem> kept;
    bool tooLarge = false;
};
FileRecords ReadRecords(QFile &file, const std::function<bool(const ListMerge::Print &)> &keep);

} // namespace ItemsListFile
