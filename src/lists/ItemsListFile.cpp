#include "lists/ItemsListFile.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlFunctions.h"
#include "engines/ConverterEngine.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "platform/InputHold.h"
#include "platform/cGrid.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// The text after each "<ITEM>" marker of a list file, read a block at a time. A value longer than
// any the writer writes (a run of text without "<" or ">") keeps its first part, and so does a
// record longer than any written one: a file of one enormous value, from a list saved before
// cells had a bound, reads its records in little memory.
class RecordReader
{
public:
    QStringList records;
    qint32 markers = 0;

    void read(QFile &file)
    {
        for (QByteArray block; !(block = file.read(1 << 20)).isEmpty();) {
            platform::TurnEventLoopIfDue();
            for (const char c : block)
                take(c);
        }
        flushMatched();
        finish();
    }

private:
    static constexpr char kMarker[] = "<ITEM>";
    static constexpr int kMarkerSize = int(sizeof kMarker) - 1;

    void take(char c)
    {
        if (c == kMarker[m_matched]) {
            if (++m_matched < kMarkerSize)
                return;
            m_matched = 0;
            finish();
            m_inRecord = true;
            ++markers;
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
        if (m_inRecord && !m_record.isEmpty())
            records << mdlFunctions::BreaksAsCrLf(QString::fromUtf8(m_record));
        m_record.clear();
        m_run = 0;
    }

    QByteArray m_record;
    bool m_inRecord = false;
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
    // a large one that holds no record is no list either.
    const qint64 size = QFileInfo(path).size();
    if (size > kMaxReadBytes) {
        result.tooLarge = true;
        return result;
    }
    RecordReader reader;
    QFile file(path);
    if (mdlFileSystem::FileExists(path) && file.open(QIODevice::ReadOnly))
        reader.read(file);
    if (size > kMaxFileBytes && reader.markers == 0) {
        result.tooLarge = true;
        return result;
    }
    result.records = reader.markers;
    const auto value = [](const QString &tag, const QString &record) { return Unescape(GetTagValue(tag, record)); };

    // the files of the records are measured at once
    QStringList records, files;
    for (const QString &piece : std::as_const(reader.records)) {
        platform::TurnEventLoopIfDue();
        const QString file = value(Key(COL_FILE), piece);
        if (file.isEmpty() || !mdlFileSystem::FileExists(file))
            continue;
        records << piece;
        files << file;
    }
    ItemMeasurer measurer(converter, files, copyTags);

    for (int k = 0; k < records.size(); ++k) {
        const QString &piece = records.at(k);
        const QString &file = files.at(k);
        const ItemMeasurer::Item item = measurer.Take(k);
        if (!item.ok)
            continue;
        const int row = grid->Rows() + 1;
        if (progress)
            progress(row, result.records);

        // a value that is not what the writer writes loads as the default (unmarked, whole file)
        bool ok = false;
        const int inc = value(Key(COL_INC), piece).toInt(&ok);
        grid->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT,
                      ok && inc == ICON_MARKED ? ICON_MARKED : ICON_UNMARKED);
        grid->SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, GetTypeIconIndex(value(Key(COL_TYPE), piece)));
        grid->SetCell(row, COL_ITEM_NAME, value(Key(COL_ITEM_NAME), piece));
        const qint64 seconds = mdlFunctions::RoundHalfEven(item.durationMs / 1000.0);
        grid->SetCell(row, COL_TIME, TwoDigitHMS(seconds));
        const qint64 bytes = QFileInfo(file).size();
        grid->SetCell(row, COL_SIZE, mdlFileSystem::FormatFileSize(double(bytes)));
        grid->SetCell(row, COL_FILE, file);
        grid->SetCell(row, COL_CREATED, mdlFileTime::GetFileCreatedDate(file).ToText());
        grid->SetCell(row, COL_BYTES_SIZE, QString::number(bytes));

        bool startOk = false, lengthOk = false;
        const QString startText = value(Key(COL_RANGE_START_TIME), piece);
        const QString lengthText = value(Key(COL_RANGE_LENGTH_TIME), piece);
        const qint64 start = startText.toLongLong(&startOk);
        const qint64 length = lengthText.toLongLong(&lengthOk);
        if (value(Key(COL_RANGE_ALL), piece) == QLatin1String("0") && startOk && lengthOk && start >= 0
            && length >= 0) {
            grid->SetCell(row, COL_RANGE_ALL, QStringLiteral("0"));
            grid->SetCell(row, COL_RANGE_START_TIME, startText);
            grid->SetCell(row, COL_RANGE_LENGTH_TIME, lengthText);
            grid->SetCell(row, COL_RANGE, RangeText(start, length));
        } else {
            grid->SetCell(row, COL_RANGE_ALL, QStringLiteral("1"));
            grid->SetCell(row, COL_RANGE, QStringLiteral("All"));
        }

        if (copyTags) {
            for (int i = 0; i < 7; ++i)
                grid->SetCell(row, tagColumns[i], item.tags[i]);
        } else {
            for (const int column : tagColumns)
                grid->SetCell(row, column, value(Key(column), piece));
        }
        ++result.rows;
    }
    return result;
}

} // namespace ItemsListFile
