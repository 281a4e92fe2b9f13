#include "lists/ItemsListFile.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlFunctions.h"
#include "engines/ConverterEngine.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "platform/InputHold.h"
#include "platform/cGrid.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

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

QString RecordsText(const cGrid *grid)
{
    // the elements' tags and the grid's columns looked up once, not per row (lists run to thousands)
    struct Element {
        int column;
        int gridColumn;
        QString open, close;
    };
    std::vector<Element> elements;
    qsizetype tagBytes = 0;
    for (const int column : storedColumns) {
        const QString tag = Key(column);
        elements.push_back({column, grid->ColumnIndex(tag), QLatin1Char('<') + tag + QLatin1Char('>'),
                            QStringLiteral("</") + tag + QLatin1Char('>')});
        tagBytes += elements.back().open.size() + elements.back().close.size();
    }
    const int rows = grid->Rows();
    QString text;
    text.reserve(rows * (tagBytes + 160));
    for (int row = 1; row <= rows; ++row) {
        text += QLatin1String("<ITEM>");
        for (const Element &e : elements) {
            text += e.open;
            if (e.column == COL_INC)
                text += QString::number(grid->CellIcon(row, e.gridColumn) == ICON_MARKED ? ICON_MARKED : ICON_UNMARKED);
            else if (e.column == COL_TYPE)
                text += QLatin1String("Audio");
            else if (e.gridColumn > 0)
                text += Escape(grid->CellText(row, e.gridColumn));
            text += e.close;
        }
        text += QLatin1String("</ITEM>");
    }
    return text;
}

bool SaveGridToFile(const cGrid *grid, const QString &path)
{
    return mdlFunctions::WriteTextFile(RecordsText(grid), path);
}

bool SaveGridToFileRepainting(const cGrid *grid, const QString &path)
{
    platform::TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
    const QString text = RecordsText(grid);
    std::packaged_task<bool()> write([&text, &path] { return mdlFunctions::WriteTextFile(text, path); });
    std::future<bool> written = write.get_future();
    std::thread writer(std::move(write));
    while (written.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        platform::TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
    writer.join();
    return written.get();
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
                            const std::function<void(int, int)> &progress)
{
    LoadResult result;
    // Anyone can drop a file into the lists folder: one far beyond any real list is not read, and
    // a large one that holds no record is no list either; nor is one of more records than a list
    // may hold, however little they say.
    const qint64 size = QFileInfo(path).size();
    if (size > kMaxReadBytes) {
        result.tooLarge = true;
        return result;
    }
    QFile file(path);
    const bool readable = mdlFileSystem::FileExists(path) && file.open(QIODevice::ReadOnly);
    const qint32 markers = readable ? CountMarkers(file, kMaxItems) : 0;
    if (markers > kMaxItems || (size > kMaxFileBytes && markers == 0)) {
        result.tooLarge = true;
        return result;
    }
    result.records = markers;
    if (markers == 0 || !file.seek(0))
        return result;

    // A record's stored values by column, cut to what a cell keeps, while its file is measured.
    struct Pending {
        QString value[COLUMN_COUNT + 1];
    };
    // Rows are made as the records are read; the files of the records read ahead are measured
    // meanwhile on the other cores. Enough wait that the workers keep busy while the window
    // paints, and never more than a few megabytes of their values.
    const int ahead = qBound(64, 64 * QThread::idealThreadCount(), 1024);
    constexpr qint64 kAheadChars = 4 * 1024 * 1024;
    std::deque<Pending> pending;
    qint64 pendingChars = 0;
    ItemMeasurer measurer(converter, copyTags);
    int measured = 0;
    qint64 keptChars = 0;
    bool tooMuch = false;

    const auto makeRow = [&] {
        const Pending record = std::move(pending.front());
        pending.pop_front();
        for (const QString &v : record.value)
            pendingChars -= v.size();
        const ItemMeasurer::Item item = measurer.Take(measured++);
        if (!item.ok)
            return;
        const int row = grid->Rows() + 1;
        if (progress)
            progress(row, result.records);
        const auto set = [&](int column, const QString &text) {
            const QString kept = cGrid::CutToCell(text);
            keptChars += kept.size();
            grid->SetCell(row, column, kept);
        };

        // a value that is not what the writer writes loads as the default (unmarked, whole file)
        bool ok = false;
        const int inc = record.value[COL_INC].toInt(&ok);
        grid->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT,
                      ok && inc == ICON_MARKED ? ICON_MARKED : ICON_UNMARKED);
        grid->SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, GetTypeIconIndex(record.value[COL_TYPE]));
        set(COL_ITEM_NAME, record.value[COL_ITEM_NAME]);
        const qint64 seconds = mdlFunctions::RoundHalfEven(item.durationMs / 1000.0);
        set(COL_TIME, TwoDigitHMS(seconds));
        const QString &file = record.value[COL_FILE];
        const qint64 bytes = QFileInfo(file).size();
        set(COL_SIZE, mdlFileSystem::FormatFileSize(double(bytes)));
        set(COL_FILE, file);
        set(COL_CREATED, mdlFileTime::GetFileCreatedDate(file).ToText());
        set(COL_BYTES_SIZE, QString::number(bytes));

        bool startOk = false, lengthOk = false;
        const QString &startText = record.value[COL_RANGE_START_TIME];
        const QString &lengthText = record.value[COL_RANGE_LENGTH_TIME];
        const qint64 start = startText.toLongLong(&startOk);
        const qint64 length = lengthText.toLongLong(&lengthOk);
        if (record.value[COL_RANGE_ALL] == QLatin1String("0") && startOk && lengthOk && start >= 0 && length >= 0) {
            set(COL_RANGE_ALL, QStringLiteral("0"));
            set(COL_RANGE_START_TIME, startText);
            set(COL_RANGE_LENGTH_TIME, lengthText);
            set(COL_RANGE, RangeText(start, length));
        } else {
            set(COL_RANGE_ALL, QStringLiteral("1"));
            set(COL_RANGE, QStringLiteral("All"));
        }

        for (int i = 0; i < 7; ++i)
            set(tagColumns[i], copyTags ? item.tags[i] : record.value[tagColumns[i]]);
        ++result.rows;
        tooMuch = keptChars > kMaxItemsChars;
    };

    qint32 read = 0;
    RecordReader reader([&](const QString &record) {
        // rows are made only once the reading is ahead: the records read until then must not
        // hold the window either
        platform::TurnEventLoopIfDue();
        // the file may have grown since its markers were counted
        if (++read > kMaxItems) {
            tooMuch = true;
            return false;
        }
        const QString file = Unescape(GetTagValue(Key(COL_FILE), record));
        if (file.isEmpty() || !mdlFileSystem::FileExists(file))
            return true;
        Pending p;
        // with copyTags the file's own tags take the place of the stored ones
        for (const int column : storedColumns)
            if (!copyTags || column < COL_TAG_ALBUM) {
                p.value[column] = cGrid::CutToCell(Unescape(GetTagValue(Key(column), record)));
                pendingChars += p.value[column].size();
            }
        pending.push_back(std::move(p));
        measurer.Add(file);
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

} // namespace ItemsListFile
