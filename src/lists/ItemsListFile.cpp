#include "lists/ItemsListFile.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlFunctions.h"
#include "engines/ConverterEngine.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "platform/FileStamp.h"
#include "platform/InputHold.h"
#include "platform/cGrid.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <deque>
#include <optional>

using namespace ItemRow;
using platform::cGrid;

namespace ItemsListFile {

namespace {
// The stored elements, in their order in a record.
const int storedColumns[] = {COL_INC,
                             COL_TYPE,
                             COL_ITEM_NAME,
                             COL_FILE,
                             COL_RANGE_ALL,
                             COL_RANGE_START_TIME,
                             COL_RANGE_LENGTH_TIME,
                             COL_TAG_ALBUM,
                             COL_TAG_ARTIST,
                             COL_TAG_COMMENT,
                             COL_TAG_GEN,
                             COL_TAG_YEAR,
                             COL_TAG_TITLE,
                             COL_TAG_TRACK};

const int tagColumns[] = {COL_TAG_ALBUM, COL_TAG_ARTIST, COL_TAG_COMMENT, COL_TAG_GEN,
                          COL_TAG_YEAR,  COL_TAG_TITLE,  COL_TAG_TRACK};

// The longest value the writer writes: a full cell of "&" escaped.
constexpr qsizetype kMaxValueBytes = 5 * cGrid::kMaxCellChars;
// Far more than the elements of a record take.
constexpr qsizetype kMaxRecordBytes = 16 * kMaxValueBytes;

constexpr char kMarker[] = "<ITEM>";
constexpr int kMarkerSize = int(sizeof kMarker) - 1;

// The "<ITEM>" markers of a list file, counted a block at a time; the count stops once it is
// beyond limit.
qint32 CountMarkers(QFile &file, qint32 limit)
{
    const QByteArrayMatcher marker(kMarker, kMarkerSize);
    qint32 markers = 0;
    QByteArray text;
    for (QByteArray block; markers <= limit && !(block = file.read(1 << 20)).isEmpty();) {
        platform::TurnEventLoopIfDue();
        // the end of the block before, where a marker may have begun
        text = text.right(kMarkerSize - 1) + block;
        for (qsizetype at = 0; markers <= limit && (at = marker.indexIn(text, at)) >= 0; at += kMarkerSize)
            ++markers;
    }
    return markers;
}

// The "<ITEM>" markers of a list file, or none when it is no list to read. Anyone can drop a file
// into the lists folder: one far beyond any real list is not read, and a large one that holds no
// record is no list either; nor is one of more records than a list may hold, however little they say.
std::optional<qint32> countRecords(QFile &file)
{
    const qint64 size = file.size();
    if (size > kMaxReadBytes)
        return std::nullopt;
    const qint32 markers = CountMarkers(file, kMaxItems);
    if (markers > kMaxItems || (size > kMaxFileBytes && markers == 0))
        return std::nullopt;
    return markers;
}

// The text after each "<ITEM>" marker of a list file, read a block at a time and handed on one
// record at a time. A value longer than any the writer writes (a run of text without "<" or ">")
// keeps its first part, and so does a record longer than any written one: a file of one enormous
// value, from a list saved before cells had a bound, reads its records in little memory.
class RecordReader
{
public:
    // take: called with each record; false stops the reading
    explicit RecordReader(std::function<bool(const QString &record)> take) : m_take(std::move(take)) {}

    void read(QFile &file)
    {
        for (QByteArray block; !m_stopped && !(block = file.read(1 << 20)).isEmpty();) {
            platform::TurnEventLoopIfDue();
            for (const char c : block) {
                take(c);
                if (m_stopped)
                    return;
            }
        }
        flushMatched();
        finish();
    }

private:
    void take(char c)
    {
        if (c == kMarker[m_matched]) {
            if (++m_matched < kMarkerSize)
                return;
            m_matched = 0;
            finish();
            m_inRecord = true;
            return;
        }
        // what looked like the start of a marker is text after all
        flushMatched();
        if (c == '<')
            m_matched = 1;
        else
            keep(c);
    }

    void flushMatched()
    {
        for (int i = 0; i < m_matched; ++i)
            keep(kMarker[i]);
        m_matched = 0;
    }

    void keep(char c)
    {
        if (!m_inRecord)
            return; // before the first marker: no record
        if (c == '<' || c == '>') {
            m_run = 0;
        } else if (++m_run > kMaxValueBytes) {
            return; // cut far beyond what a cell keeps of it
        }
        if (m_record.size() < kMaxRecordBytes)
            m_record.append(c);
    }

    void finish()
    {
        if (m_inRecord && !m_record.isEmpty() && !m_stopped)
            m_stopped = !m_take(mdlFunctions::BreaksAsCrLf(QString::fromUtf8(m_record)));
        m_record.clear();
        m_run = 0;
    }

    std::function<bool(const QString &)> m_take;
    QByteArray m_record;
    bool m_inRecord = false;
    bool m_stopped = false;
    int m_matched = 0;
    qsizetype m_run = 0;
};

// The range as a loaded row holds it: a range of whole seconds, or the whole file.
void normaliseRange(StoredItem &item)
{
    bool startOk = false, lengthOk = false;
    const qint64 start = item.value[COL_RANGE_START_TIME].toLongLong(&startOk);
    const qint64 length = item.value[COL_RANGE_LENGTH_TIME].toLongLong(&lengthOk);
    if (item.value[COL_RANGE_ALL] == QLatin1String("0") && startOk && lengthOk && start >= 0 && length >= 0)
        return;
    item.value[COL_RANGE_ALL] = QStringLiteral("1");
    item.value[COL_RANGE_START_TIME].clear();
    item.value[COL_RANGE_LENGTH_TIME].clear();
}

QString markText(bool marked)
{
    return marked ? QStringLiteral("1") : QStringLiteral("0");
}

// Writes cells of one row, counting the characters they keep.
struct CellWriter {
    cGrid *grid;
    int row;
    qint64 chars = 0;

    void set(int column, const QString &text)
    {
        const QString kept = cGrid::CutToCell(text);
        chars += kept.size();
        grid->SetCell(row, column, kept);
    }
    void icon(int column, int index) { grid->SetCell(row, column, QString(), ICON_CELL_FORMAT, index); }

    void parts(const StoredItem &item, quint32 parts)
    {
        const auto has = [parts](int part) { return (parts & (1u << part)) != 0; };
        if (has(ListMerge::PART_MARK))
            icon(COL_INC, item.value[COL_INC] == QLatin1String("1") ? ICON_MARKED : ICON_UNMARKED);
        if (has(ListMerge::PART_NAME))
            set(COL_ITEM_NAME, item.value[COL_ITEM_NAME]);
        if (has(ListMerge::PART_RANGE)) {
            const bool whole = item.value[COL_RANGE_ALL] != QLatin1String("0");
            set(COL_RANGE_ALL, item.value[COL_RANGE_ALL]);
            set(COL_RANGE_START_TIME, item.value[COL_RANGE_START_TIME]);
            set(COL_RANGE_LENGTH_TIME, item.value[COL_RANGE_LENGTH_TIME]);
            set(COL_RANGE,
                whole ? QStringLiteral("All")
                      : RangeText(item.value[COL_RANGE_START_TIME].toLongLong(),
                                  item.value[COL_RANGE_LENGTH_TIME].toLongLong()));
        }
        for (int i = 0; i < 7; ++i)
            if (has(ListMerge::PART_TAG + i))
                set(tagColumns[i], item.value[tagColumns[i]]);
    }
};

// The grid's columns of the stored elements, looked up once: lists run to thousands of rows.
struct StoredColumns {
    explicit StoredColumns(const cGrid *grid)
    {
        for (const int column : storedColumns)
            at[column] = grid->ColumnIndex(Key(column));
    }
    // The row's item as the writer writes it.
    void read(const cGrid *grid, int row, StoredItem &item) const
    {
        for (const int column : storedColumns) {
            QString &value = item.value[column];
            if (column == COL_INC)
                value = markText(grid->CellIcon(row, at[column]) == ICON_MARKED);
            else if (column == COL_TYPE)
                value = QStringLiteral("Audio");
            else
                value = at[column] > 0 ? grid->CellText(row, at[column]) : QString();
        }
    }
    int at[COLUMN_COUNT + 1] = {};
};

constexpr quint32 kAllParts = (1u << ListMerge::PART_COUNT) - 1;
constexpr size_t kPrintSeed = 0x5eed1157;
} // namespace

QString Escape(const QString &value)
{
    const auto special = [](QChar c) {
        return c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>');
    };
    if (std::none_of(value.cbegin(), value.cend(), special))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString &value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('&')) {
            const QStringView rest = QStringView(value).mid(i);
            if (rest.startsWith(QLatin1String("&amp;"))) {
                out += QLatin1Char('&');
                i += 4;
                continue;
            }
            if (rest.startsWith(QLatin1String("&lt;"))) {
                out += QLatin1Char('<');
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("&gt;"))) {
                out += QLatin1Char('>');
                i += 3;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

namespace {
// Appends a value as the file holds it: escaped, a lone LF as CR LF, in UTF-8 (as TextFileBytes
// writes text). Most values are plain ASCII and are copied a character a byte, with no text made
// on the way: a save of a large list costs little more than its bytes.
void appendValue(QByteArray &out, QStringView value)
{
    const qsizetype at = out.size();
    out.resize(at + value.size());
    char *to = out.data() + at;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'&' || u == u'<' || u == u'>' || u == u'\n') {
            out.truncate(at);
            out += mdlFunctions::TextFileBytes(Escape(value.toString()));
            out.chop(2); // the text's closing CR LF
            return;
        }
        *to++ = char(u);
    }
}
} // namespace

QByteArray FileBytes(const cGrid *grid)
{
    struct Element {
        int column;
        QByteArray open, close;
    };
    std::vector<Element> elements;
    qsizetype tagBytes = 0;
    for (const int column : storedColumns) {
        const QByteArray tag = Key(column).toUtf8();
        elements.push_back({column, '<' + tag + '>', "</" + tag + '>'});
        tagBytes += elements.back().open.size() + elements.back().close.size();
    }
    const StoredColumns columns(grid);
    const int rows = grid->Rows();
    QByteArray bytes;
    bytes.reserve(rows * (tagBytes + 160) + 2);
    StoredItem item;
    for (int row = 1; row <= rows; ++row) {
        columns.read(grid, row, item);
        bytes += "<ITEM>";
        for (const Element &e : elements) {
            bytes += e.open;
            appendValue(bytes, item.value[e.column]);
            bytes += e.close;
        }
        bytes += "</ITEM>";
    }
    return bytes += "\r\n";
}

std::vector<ListMerge::Print> GridPrints(const cGrid *grid)
{
    const StoredColumns columns(grid);
    std::vector<ListMerge::Print> prints;
    prints.reserve(grid->Rows());
    StoredItem item;
    for (int row = 1; row <= grid->Rows(); ++row) {
        columns.read(grid, row, item);
        normaliseRange(item);
        prints.push_back(PrintOf(item));
    }
    return prints;
}

StoredItem ParseRecord(const QString &record)
{
    StoredItem item;
    for (const int column : storedColumns)
        item.value[column] = cGrid::CutToCell(Unescape(GetTagValue(Key(column), record)));
    // a value that is not what the writer writes loads as the default (unmarked, whole file)
    bool ok = false;
    const int inc = item.value[COL_INC].toInt(&ok);
    item.value[COL_INC] = markText(ok && inc == ICON_MARKED);
    normaliseRange(item);
    return item;
}

ListMerge::Print PrintOf(const StoredItem &item)
{
    using namespace ListMerge;
    const auto hash = [](const QString &value) { return quint64(qHash(value, kPrintSeed)); };
    Print p;
    p.file = hash(item.value[COL_FILE]);
    p.part[PART_MARK] = hash(item.value[COL_INC]);
    p.part[PART_NAME] = hash(item.value[COL_ITEM_NAME]);
    p.part[PART_RANGE] = quint64(qHashMulti(kPrintSeed, item.value[COL_RANGE_ALL], item.value[COL_RANGE_START_TIME],
                                            item.value[COL_RANGE_LENGTH_TIME]));
    for (int i = 0; i < 7; ++i)
        p.part[PART_TAG + i] = hash(item.value[tagColumns[i]]);
    return p;
}

void SetParts(cGrid *grid, int row, const StoredItem &item, quint32 parts)
{
    CellWriter{grid, row}.parts(item, parts);
}

qint64 AppendRow(cGrid *grid, StoredItem item, const ItemMeasurer::Item &measured, bool copyTags)
{
    if (copyTags)
        for (int i = 0; i < 7; ++i)
            item.value[tagColumns[i]] = measured.tags[i];
    CellWriter w{grid, grid->Rows() + 1};
    w.icon(COL_TYPE, GetTypeIconIndex(item.value[COL_TYPE]));
    const qint64 seconds = mdlFunctions::RoundHalfEven(measured.durationMs / 1000.0);
    w.set(COL_TIME, TwoDigitHMS(seconds));
    w.set(COL_BITRATE, QString::number(measured.bitrateKbps));
    const QString &file = item.value[COL_FILE];
    const qint64 bytes = QFileInfo(file).size();
    w.set(COL_SIZE, mdlFileSystem::FormatFileSize(double(bytes)));
    w.set(COL_FILE, file);
    w.set(COL_CREATED, mdlFileTime::GetFileCreatedDate(file).ToText());
    w.set(COL_BYTES_SIZE, QString::number(bytes));
    w.parts(item, kAllParts);
    return w.chars;
}

bool SaveGridToFile(const cGrid *grid, const QString &path)
{
    return mdlFunctions::WriteFileBytes(FileBytes(grid), path);
}

QString GetTagValue(const QString &tag, const QString &record)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = record.indexOf(open);
    const qsizetype end = record.indexOf(close);
    if (start < 0 || end < 0 || end < start + open.size())
        return QString();
    return record.mid(start + open.size(), end - start - open.size());
}

LoadResult LoadGridFromFile(cGrid *grid, const QString &path, ConverterEngine *converter, bool copyTags,
                            const std::function<void(int, int)> &progress, ReadFile *read)
{
    LoadResult result;
    if (QFileInfo(path).size() > kMaxReadBytes) {
        result.tooLarge = true;
        return result;
    }
    auto opened = std::make_unique<QFile>(path);
    if (!mdlFileSystem::FileExists(path) || !opened->open(QIODevice::ReadOnly))
        return result;
    QFile &file = *opened;
    std::vector<ListMerge::Print> *prints = nullptr;
    if (read) {
        read->startNs = platform::NowNs();
        read->file = std::move(opened);
        prints = &read->prints;
    }
    const std::optional<qint32> markers = countRecords(file);
    if (!markers) {
        result.tooLarge = true;
        return result;
    }
    result.records = *markers;
    if (*markers == 0 || !file.seek(0))
        return result;
    if (prints)
        prints->reserve(*markers);

    // A record's stored values, cut to what a cell keeps, while its file is measured.
    // Rows are made as the records are read; the files of the records read ahead are measured
    // meanwhile on the other cores. Enough wait that the workers keep busy while the window
    // paints, and never more than a few megabytes of their values.
    const int ahead = qBound(64, 64 * QThread::idealThreadCount(), 1024);
    constexpr qint64 kAheadChars = 4 * 1024 * 1024;
    std::deque<StoredItem> pending;
    qint64 pendingChars = 0;
    const auto charsOf = [](const StoredItem &item) {
        qint64 n = 0;
        for (const QString &v : item.value)
            n += v.size();
        return n;
    };
    ItemMeasurer measurer(converter, copyTags);
    int measured = 0;
    qint64 keptChars = 0;
    bool tooMuch = false;

    const auto makeRow = [&] {
        StoredItem record = std::move(pending.front());
        pending.pop_front();
        pendingChars -= charsOf(record);
        const ItemMeasurer::Item item = measurer.Take(measured++);
        if (!item.ok)
            return;
        if (progress)
            progress(grid->Rows() + 1, result.records);
        keptChars += AppendRow(grid, std::move(record), item, copyTags);
        ++result.rows;
        tooMuch = keptChars > kMaxItemsChars;
    };

    qint32 recordsRead = 0;
    RecordReader reader([&](const QString &record) {
        // rows are made only once the reading is ahead: the records read until then must not
        // hold the window either
        platform::TurnEventLoopIfDue();
        // the file may have grown since its markers were counted
        if (++recordsRead > kMaxItems) {
            tooMuch = true;
            return false;
        }
        StoredItem p = ParseRecord(record);
        if (prints)
            prints->push_back(PrintOf(p));
        const QString audio = p.value[COL_FILE];
        if (audio.isEmpty() || !mdlFileSystem::FileExists(audio))
            return true;
        if (copyTags)
            for (const int column : tagColumns)
                p.value[column].clear();
        pendingChars += charsOf(p);
        pending.push_back(std::move(p));
        measurer.Add(audio);
        while ((int(pending.size()) > ahead || pendingChars > kAheadChars) && !tooMuch)
            makeRow();
        return !tooMuch;
    });
    reader.read(file);
    while (!pending.empty() && !tooMuch)
        makeRow();

    if (tooMuch) {
        grid->Clear();
        result.rows = 0;
        result.tooLarge = true;
    }
    return result;
}

FileRecords ReadRecords(QFile &file, const std::function<bool(const ListMerge::Print &)> &keep)
{
    FileRecords out;
    const std::optional<qint32> markers = countRecords(file);
    if (!markers || !file.seek(0)) {
        out.tooLarge = true;
        return out;
    }
    qint64 keptChars = 0;
    RecordReader reader([&](const QString &record) {
        platform::TurnEventLoopIfDue();
        if (int(out.prints.size()) >= kMaxItems) {
            out.tooLarge = true;
            return false;
        }
        StoredItem item = ParseRecord(record);
        out.prints.push_back(PrintOf(item));
        if (keep(out.prints.back())) {
            for (const QString &v : item.value)
                keptChars += v.size();
            out.kept.insert(int(out.prints.size()) - 1, std::move(item));
        }
        out.tooLarge = keptChars > kMaxItemsChars;
        return !out.tooLarge;
    });
    reader.read(file);
    if (out.tooLarge) {
        out.prints.clear();
        out.kept.clear();
    }
    return out;
}

} // namespace ItemsListFile
