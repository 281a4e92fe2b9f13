// The items list file: the exact bytes written, and what reading them back gives.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "platform/cGrid.h"
#include "support/AudioFixtures.h"
#include "support/FakeConverterEngine.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"
#include "support/ThreadSanitizer.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>

using namespace ItemRow;
using platform::cGrid;

namespace {

// The tags follow the order in the comment, and addRow and record both use that order.
struct Item {
    bool marked;
    QString name, file;
    QString rangeAll, start, length;
    QStringList tags; // album, artist, comment, genre, year, title, track
};

// Appends after the last row, with row numbers starting at 1. Icon cells get empty text, and
// missing tags are written as empty cells because value(i) returns an empty string past the list's
// end.
void addRow(cGrid &grid, const Item &item)
{
    const int row = grid.Rows() + 1;
    grid.SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, item.marked ? ICON_MARKED : ICON_UNMARKED);
    grid.SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, ICON_AUDIO);
    grid.SetCell(row, COL_ITEM_NAME, item.name);
    grid.SetCell(row, COL_FILE, item.file);
    grid.SetCell(row, COL_RANGE_ALL, item.rangeAll);
    grid.SetCell(row, COL_RANGE_START_TIME, item.start);
    grid.SetCell(row, COL_RANGE_LENGTH_TIME, item.length);
    const int tagColumns[] = {COL_TAG_ALBUM, COL_TAG_ARTIST, COL_TAG_COMMENT, COL_TAG_GEN,
                              COL_TAG_YEAR,  COL_TAG_TITLE,  COL_TAG_TRACK};
    for (int i = 0; i < 7; ++i)
        grid.SetCell(row, tagColumns[i], item.tags.value(i));
}

// Builds the exact text SaveGridToFile is expected to write for one item, in a fixed element
// order. escapedTags and escapedName replace the raw values when the file text differs from the
// cell text; leaving them empty means the raw values are expected as they are.
QString record(const Item &item, const QStringList &escapedTags = {}, const QString &escapedName = {})
{
    const QStringList tags = escapedTags.isEmpty() ? item.tags : escapedTags;
    QString r = "<ITEM><Inc>" + QString::number(item.marked ? 1 : 0) + "</Inc><Type>Audio</Type><Item Name>"
        + (escapedName.isEmpty() ? item.name : escapedName) + "</Item Name><COL_FILE>" + item.file
        + "</COL_FILE><COL_RANGE_ALL>" + item.rangeAll + "</COL_RANGE_ALL><COL_RANGE_START_TIME>" + item.start
        + "</COL_RANGE_START_TIME><COL_RANGE_LENGTH_TIME>" + item.length + "</COL_RANGE_LENGTH_TIME>";
    const char *keys[] = {"COL_TAG_ALBUM", "COL_TAG_ARTIST", "COL_TAG_COMMENT", "COL_TAG_GEN",
                          "COL_TAG_YEAR",  "COL_TAG_TITLE",  "COL_TAG_TRACK"};
    for (int i = 0; i < 7; ++i)
        r += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(keys[i]), tags.value(i));
    return r + "</ITEM>";
}

class ListFile : public testing::Test
{
protected:
    // Each test gets a fresh folder and a grid with its columns set up, plus two real WAV files.
    // a.wav is 2.0 s long and b.wav 75.4 s, and the load test later reads these as "00:00:02" and
    // "00:01:15".
    void SetUp() override
    {
        folder = testenv::NewFolder("lists");
        SetGridColumns(&grid);
        wavA = fixtures::WriteWav(folder + "a.wav", 44100, 2, 16, 2.0);
        wavB = fixtures::WriteWav(folder + "b.wav", 22050, 1, 16, 75.4);
    }
    QString folder, wavA, wavB;
    cGrid grid;
};

TEST_F(ListFile, WritesExactRecords)
{
    const Item a{
        true, "First", "/music/a.wav", "1", "", "", {"Album", "Artist", "Comment", "Rock", "2001", "Title", "7"}};
    const Item b{false, "Second", "/music/b.wav", "0", "90", "60", {"", "", "", "", "", "", ""}};
    const Item c{true, "Tom & <Jerry>", "/music/c.mp3", "1", "", "", {"<ITEM>", "a</COL_FILE>b", "", "", "", "", ""}};
    // line breaks inside values, text beyond ASCII, a lone surrogate: as UTF-8, a lone LF as CR LF
    const QString lone(QChar(0xD800));
    const Item d{false,
                 QString::fromUtf8("Café – 日本 🎵"),
                 QString::fromUtf8("/música/d.ogg"),
                 "1",
                 "",
                 "",
                 {"\nstart", "one\ntwo\r\nthree\rfour", "a &\n<b>", lone + "x", "", "", ""}};
    // An empty grid still writes one CR LF. Records follow each other with no separator and a
    // single CR LF after the last one. In c, "&", "<" and ">" become entities in both the name and
    // the tags. In d, a lone LF becomes CR LF, an existing CR LF and a lone CR stay as they are,
    // and the bytes are the UTF-8 of that text.
    struct Case {
        QList<Item> items;
        QByteArray bytes;
    } cases[] = {
        {{}, "\r\n"},
        {{a}, (record(a) + "\r\n").toUtf8()},
        {{a, b}, (record(a) + record(b) + "\r\n").toUtf8()},
        {{c},
         (record(c, {"&lt;ITEM&gt;", "a&lt;/COL_FILE&gt;b", "", "", "", "", ""}, "Tom &amp; &lt;Jerry&gt;") + "\r\n")
             .toUtf8()},
        {{d, a},
         (record(d, {"\r\nstart", "one\r\ntwo\r\nthree\rfour", "a &amp;\r\n&lt;b&gt;", lone + "x", "", "", ""})
          + record(a) + "\r\n")
             .toUtf8()},
    };
    for (const Case &k : cases) {
        // A new grid for each case, so rows from earlier cases never end up in the bytes.
        cGrid g;
        SetGridColumns(&g);
        for (const Item &item : k.items)
            addRow(g, item);
        const QString path = folder + "out.flst";
        ASSERT_TRUE(ItemsListFile::SaveGridToFile(&g, path));
        EXPECT_EQ(testenv::ReadFile(path), k.bytes);
    }
}

// The middle row points at a file that was never created. Reading back counts three records but
// keeps only the two whose files exist. The load also fills columns that are not in the file:
// range text, duration, byte size and creation time.
TEST_F(ListFile, ReadsBackTheSameRowsAndDropsMissingFiles)
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const Item a{true, "Tom & <Jerry>", wavA, "1", "", "", {"Alb<um>", "Art&ist", "", "", "1999", "T", "1"}};
    const Item gone{true, "Gone", folder + "deleted.wav", "1", "", "", {}};
    const Item b{false, "Second", wavB, "0", "30", "15", {"", "", "", "", "", "", ""}};
    addRow(grid, a);
    addRow(grid, gone);
    addRow(grid, b);
    const QString path = folder + "list.flst";
    ASSERT_TRUE(ItemsListFile::SaveGridToFile(&grid, path));

    cGrid back;
    SetGridColumns(&back);
    const auto result = ItemsListFile::LoadGridFromFile(&back, path, converter.get(), false);
    EXPECT_EQ(result.records, 3);
    ASSERT_EQ(back.Rows(), 2);
    EXPECT_EQ(back.CellIcon(1, COL_INC), ICON_MARKED);
    EXPECT_EQ(back.CellIcon(2, COL_INC), ICON_UNMARKED);
    EXPECT_EQ(back.CellIcon(1, COL_TYPE), ICON_AUDIO);
    EXPECT_EQ(back.CellText(1, COL_ITEM_NAME), "Tom & <Jerry>");
    EXPECT_EQ(back.CellText(1, COL_TAG_ALBUM), "Alb<um>");
    EXPECT_EQ(back.CellText(1, COL_TAG_ARTIST), "Art&ist");
    EXPECT_EQ(back.CellText(1, COL_TAG_YEAR), "1999");
    EXPECT_EQ(back.CellText(1, COL_RANGE), "All");
    EXPECT_EQ(back.CellText(1, COL_RANGE_ALL), "1");
    EXPECT_EQ(back.CellText(1, COL_TIME), "00:00:02");
    EXPECT_EQ(back.CellText(1, COL_BYTES_SIZE), QString::number(QFile(wavA).size()));
    EXPECT_FALSE(back.CellText(1, COL_CREATED).isEmpty());
    EXPECT_EQ(back.CellText(2, COL_FILE), wavB);
    EXPECT_EQ(back.CellText(2, COL_RANGE_ALL), "0");
    EXPECT_EQ(back.CellText(2, COL_RANGE_START_TIME), "30");
    EXPECT_EQ(back.CellText(2, COL_RANGE_LENGTH_TIME), "15");
    // A range that is not "all" is shown as start to start plus length: 30 and 15 give "00:00:30 -
    // 00:00:45".
    EXPECT_EQ(back.CellText(2, COL_RANGE), "00:00:30 - 00:00:45");
    EXPECT_EQ(back.CellText(2, COL_TIME), "00:01:15");

    // the next save drops the missing item's record
    ASSERT_TRUE(ItemsListFile::SaveGridToFile(&back, path));
    EXPECT_FALSE(QString::fromUtf8(testenv::ReadFile(path)).contains("deleted.wav"));
}

// The first record has a non-numeric Inc and a non-numeric start, and it loads as unmarked with
// range "All" and an empty start cell. The second record lacks the range elements entirely.
// Neither record has a Type element.
TEST_F(ListFile, OddRecordsLoadWithDefaultsAndTheLoadGoesOn)
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const QString path = folder + "odd.flst";
    testenv::WriteFile(path,
                       ("<ITEM><Inc>x</Inc><Item Name>One</Item Name><COL_FILE>" + wavA
                        + "</COL_FILE><COL_RANGE_ALL>0</COL_RANGE_ALL><COL_RANGE_START_TIME>abc"
                          "</COL_RANGE_START_TIME><COL_RANGE_LENGTH_TIME>5</COL_RANGE_LENGTH_TIME></ITEM>"
                          "<ITEM><Inc>1</Inc><Item Name>Two</Item Name><COL_FILE>"
                        + wavB + "</COL_FILE></ITEM>\r\n")
                           .toUtf8());
    const auto result = ItemsListFile::LoadGridFromFile(&grid, path, converter.get(), false);
    EXPECT_EQ(result.rows, 2);
    ASSERT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.CellIcon(1, COL_INC), ICON_UNMARKED);
    EXPECT_EQ(grid.CellText(1, COL_RANGE), "All");
    EXPECT_EQ(grid.CellText(1, COL_RANGE_START_TIME), "");
    EXPECT_EQ(grid.CellText(2, COL_ITEM_NAME), "Two");
    EXPECT_EQ(grid.CellText(2, COL_RANGE_ALL), "1"); // no element: a whole-file item
}

TEST_F(ListFile, EmptyFilesReadAsEmptyLists)
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    // A file of zero bytes and one holding only the CR LF that an empty save writes both load as
    // no rows.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\r\n")}) {
        const QString path = testenv::WriteFile(folder + "empty.flst", bytes);
        const auto result = ItemsListFile::LoadGridFromFile(&grid, path, converter.get(), false);
        EXPECT_EQ(result.rows, 0);
        EXPECT_EQ(grid.Rows(), 0);
    }
    // A missing file also gives zero rows rather than stopping the test.
    EXPECT_EQ(ItemsListFile::LoadGridFromFile(&grid, folder + "missing.flst", converter.get(), false).rows, 0);
}

// The tags are written by a real conversion into tagged2.mp3. The same saved list is then loaded
// twice: with the last argument false the cells keep the list's edited tags, and with true they
// take the tags read from the file.
TEST_F(ListFile, CopyTagsTakesTheAudioFilesOwnTags)
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const QString mp3 = fixtures::WriteMp3(folder + "tagged.mp3", 44100, 2, 1.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    // tag the file through a conversion so that the engine itself wrote them
    converter->SetOutputFormat(3);
    converter->SetTagAlbum("Real Album");
    converter->SetTagArtist("Real Artist");
    converter->SetTagTitle("Real Title");
    converter->SetSourceFile(wavA);
    const QString tagged = folder + "tagged2.mp3";
    converter->SetDestinationFile(tagged);
    bool finished = false;
    QObject::connect(converter.get(), &ConverterEngine::Done, [&] { finished = true; });
    QObject::connect(converter.get(), &ConverterEngine::Error, [&] { finished = true; });
    converter->StartConversion();
    // Either signal ends the wait, bounded at 20 seconds; the existence check that follows tells a
    // finished conversion from a failed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    ASSERT_TRUE(QFile::exists(tagged));

    const Item item{true, "Edited", tagged, "1", "", "", {"Edited Album", "Edited Artist", "", "", "", "Edited", ""}};
    addRow(grid, item);
    const QString path = folder + "tags.flst";
    ItemsListFile::SaveGridToFile(&grid, path);
    cGrid off, on;
    SetGridColumns(&off);
    SetGridColumns(&on);
    ItemsListFile::LoadGridFromFile(&off, path, converter.get(), false);
    ItemsListFile::LoadGridFromFile(&on, path, converter.get(), true);
    ASSERT_EQ(off.Rows(), 1);
    ASSERT_EQ(on.Rows(), 1);
    EXPECT_EQ(off.CellText(1, COL_TAG_ALBUM), "Edited Album");
    EXPECT_EQ(on.CellText(1, COL_TAG_ALBUM), "Real Album");
    EXPECT_EQ(on.CellText(1, COL_TAG_ARTIST), "Real Artist");
    EXPECT_EQ(on.CellText(1, COL_TAG_TITLE), "Real Title");
}

// A save into a folder that does not exist must report failure. Then the folder is made read-only
// for its owner while kept.flst stays writable, so the expected refusal shows the save has to
// create something in the folder rather than write the file in place. The old bytes must survive
// that refusal.
TEST_F(ListFile, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    addRow(grid, Item{true, "One", "/music/one.wav", "1", "", "", {}});
    EXPECT_FALSE(ItemsListFile::SaveGridToFile(&grid, folder + "no/such/folder/list.flst"));
    const QString path = testenv::WriteFile(folder + "kept.flst", "old\r\n");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The probe shows whether the read-only folder really blocks writes for this process; when it
    // does not, the refusal checks are skipped.
    const bool refused = !QFile(folder + "probe").open(QIODevice::WriteOnly); // root writes anyway
    if (refused) {
        EXPECT_FALSE(ItemsListFile::SaveGridToFile(&grid, path));
        EXPECT_EQ(testenv::ReadFile(path), QByteArray("old\r\n"));
    }
    // Gives the owner write permission on the folder again, since this test took it away.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The value is the text between the first opening and the following closing tag, matched
// case-sensitively. An absent tag, a tag with no closing tag, or a closing tag that comes first
// all give an empty string.
TEST(ListFileTags, GetTagValue)
{
    const QString rec = "<ITEM><A>one</A><B></B><C>x</ITEM>";
    EXPECT_EQ(ItemsListFile::GetTagValue("A", rec), "one");
    EXPECT_EQ(ItemsListFile::GetTagValue("B", rec), "");
    EXPECT_EQ(ItemsListFile::GetTagValue("C", rec), "");        // no closing tag
    EXPECT_EQ(ItemsListFile::GetTagValue("D", rec), "");        // missing
    EXPECT_EQ(ItemsListFile::GetTagValue("a", rec), "");        // case-sensitive
    EXPECT_EQ(ItemsListFile::GetTagValue("E", "</E>x<E>"), ""); // out of order
}

} // namespace

TEST_F(ListFile, OnlyMarkedRecordsLoadAndHugeFilesAreRefusedUnread)
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const QString path = folder + "odd.flst";
    const QString stray = "<Item Name>Stray</Item Name><COL_FILE>" + wavA + "</COL_FILE>";
    const Item b{false, "Second", wavB, "1", "", "", {}};
    // what stands before the first marker, or in a file without any, is not a record
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {stray + record(b), {"Second"}},
        {stray, {}},
        {"\xEF\xBB\xBF" + record(b), {"Second"}},
    };
    for (const auto &c : cases) {
        cGrid g;
        SetGridColumns(&g);
        testenv::WriteFile(path, c.text.toUtf8());
        ItemsListFile::LoadGridFromFile(&g, path, converter.get(), false);
        QStringList names;
        for (int r = 1; r <= g.Rows(); ++r)
            names << g.CellText(r, COL_ITEM_NAME);
        EXPECT_EQ(names, c.names) << c.text.toStdString();
    }

    // a file beyond any real list (sparse here) is not read at all, and a large one without a
    // record is no list
    struct Huge {
        QByteArray head;
        qint64 size;
    };
    // resize extends each file to just past a limit. The first file holds a real record but is
    // larger than kMaxReadBytes. The second holds no record and is larger than kMaxFileBytes. Both
    // must be reported as too large with no rows loaded, and the file size must stay unchanged by
    // the load.
    for (const Huge &h : {Huge{record(b).toUtf8(), ItemsListFile::kMaxReadBytes + 1},
                          Huge{"not a list", ItemsListFile::kMaxFileBytes + 1}}) {
        const QString huge = folder + "huge.flst";
        testenv::WriteFile(huge, h.head);
        ASSERT_TRUE(QFile::resize(huge, h.size));
        const auto result = ItemsListFile::LoadGridFromFile(&grid, huge, converter.get(), false);
        EXPECT_TRUE(result.tooLarge);
        EXPECT_EQ(grid.Rows(), 0);
        EXPECT_EQ(QFileInfo(huge).size(), h.size);
    }
}

namespace {

// Takes every file as a second of audio without opening it: a list of many items loads in seconds.
class AcceptingConverter : public fixtures::FakeConverterEngine
{
public:
    // Every file opens with 0 as its result and reports 1000 ms, so loads in these tests never
    // read audio.
    qint32 OpenFile(const QString &) override { return 0; }
    qint32 DurationMs() const override { return 1000; }
};

// The child of the tests below: loads the list file it is given (tags from the list), with the
// real converter or, when CORVANE_TEST_ACCEPT is set, one that takes every file. It reports the
// number of rows, the first rows' name and title length, then its peak memory.
int ChildLoadList()
{
    // The converter is chosen by the environment the parent passes in.
    std::unique_ptr<ConverterEngine> converter(qEnvironmentVariableIsSet("CORVANE_TEST_ACCEPT")
                                                   ? new AcceptingConverter
                                                   : Engines::NewConverterEngine(nullptr));
    cGrid grid;
    SetGridColumns(&grid);
    const auto result =
        ItemsListFile::LoadGridFromFile(&grid, qEnvironmentVariable("CORVANE_TEST_LIST"), converter.get(), false);
    // loadInChild parses these lines by their prefixes. peakKb is printed last, so seeing it means
    // the child got through the whole load.
    std::printf("rows=%d\n", grid.Rows());
    for (int r = 1; r <= qMin(grid.Rows(), 10); ++r)
        std::printf("row=%s %lld %s\n", qPrintable(grid.CellText(r, COL_ITEM_NAME)),
                    static_cast<long long>(grid.CellText(r, COL_TAG_TITLE).size()),
                    qPrintable(grid.CellText(r, COL_TAG_TITLE).left(8)));
    std::printf("tooLarge=%d\npeakKb=%lld\n", int(result.tooLarge), static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
// Registers the child under the name RunChild uses during static initialization; the bool exists
// only so the call runs.
const bool childLoadList = testenv::RegisterChild("load-list", ChildLoadList);

struct ChildLoad {
    bool finished = false;
    // rowCount stays -1 unless a "rows=" line arrives, which tells a silent child apart from an
    // empty list.
    int rowCount = -1;
    QStringList rows; // the first ten
    bool tooLarge = false;
    qint64 peakKb = 0;
};

// Running the load in a child process means the peak memory it reports covers that load alone.
// finished depends on the last printed line, so a child that crashes or is killed partway shows up
// as unfinished.
ChildLoad loadInChild(const QString &path, bool acceptEveryFile = false)
{
    QStringList env{"CORVANE_TEST_LIST=" + path};
    if (acceptEveryFile)
        env << "CORVANE_TEST_ACCEPT=1";
    const QByteArray output = testenv::RunChild("load-list", env);
    ChildLoad load;
    load.finished = output.contains("peakKb=");
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("rows="))
            load.rowCount = line.mid(5).toInt();
        else if (line.startsWith("row="))
            load.rows << QString::fromUtf8(line.mid(4));
        else if (line.startsWith("tooLarge="))
            load.tooLarge = line.mid(9) == "1";
        else if (line.startsWith("peakKb="))
            load.peakKb = line.mid(7).toLongLong();
    }
    return load;
}

} // namespace

TEST_F(ListFile, AListSavedWithAnEnormousValueLoadsEveryItemInLittleMemory)
{
    // Saved before cells had a bound, with "copy tags" on: a title of 64 MiB, as a compressed
    // tag frame gave it, makes the file 67 MB, and the item beside it must not go with it.
    const QString path = folder + "large.flst";
    {
        // The big record is written with "@" as its title so the real title can be inserted in its
        // place.
        const QByteArray big = record(Item{true, "Big", wavA, "1", "", "", {"", "", "", "", "", "@", ""}}).toUtf8();
        const QByteArray small =
            record(Item{true, "Small", wavB, "1", "", "", {"", "", "", "", "", "Kept", ""}}).toUtf8();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 15 is the length of "<COL_TAG_TITLE>", so at points at the "@". The file gets everything
        // before it, then 64 chunks of 1 MiB of "T", then the rest of the record from just after
        // the "@", then the small record and the closing CR LF.
        const qsizetype at = big.indexOf("<COL_TAG_TITLE>@") + 15;
        file.write(big.left(at));
        const QByteArray title(1 << 20, 'T');
        for (int i = 0; i < 64; ++i)
            file.write(title);
        file.write(big.mid(at + 1) + small + "\r\n");
    }
    ASSERT_GT(QFileInfo(path).size(), 64 << 20);

    const ChildLoad load = loadInChild(path);
    ASSERT_TRUE(load.finished) << "the child did not finish";
    const QString cut = QString::number(cGrid::kMaxCellChars);
    // The huge title arrives cut to kMaxCellChars and the small item's title "Kept" (4 characters)
    // comes through whole. The load is not refused as too large, and when memory bounds can be
    // measured the peak stays under 100 MiB.
    EXPECT_EQ(load.rows, QStringList({"Big " + cut + " TTTTTTTT", "Small 4 Kept"}));
    EXPECT_FALSE(load.tooLarge);
    if (testenv::kMemoryBoundsHold) {
        EXPECT_LT(load.peakKb, 100 * 1024);
    }
}

TEST_F(ListFile, ALoadCostsMemoryForWhatTheListKeepsOrIsRefused)
{
    // A list the program saved with 100,000 items, names, paths and tags as a music library has
    // them: every item loads.
    const QString saved = folder + "library.flst";
    {
        cGrid many;
        SetGridColumns(&many);
        // Every third item (i divisible by 3) is unmarked. Paths alternate between the two WAVs,
        // and each name, title and track number differs so that no two rows are identical.
        for (int i = 0; i < 100000; ++i) {
            const QString n = QString::number(i);
            addRow(many,
                   Item{i % 3 != 0,
                        n + " The Title of a Song on an Album.wav",
                        i % 2 ? wavA : wavB,
                        "1",
                        "",
                        "",
                        {"An Album of Songs", "The Artist", "Ripped from the disc", "Rock", "2001",
                         "The Title of a Song " + n, QString::number(i % 20 + 1)}});
        }
        ASSERT_TRUE(ItemsListFile::SaveGridToFile(&many, saved));
    }
    // 64 MB of records of one byte each: no list the program writes, refused before its
    // records cost anything
    const QString tiny = folder + "tiny.flst";
    {
        QFile file(tiny);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each block repeats the 7-byte "<ITEM>x" 149,796 times, that is (1 << 20) / 7, making
        // 1,048,572 bytes. Blocks are added until the file reaches 64 MiB, roughly 9.6 million
        // one-byte records.
        const QByteArray block = QByteArray("<ITEM>x").repeated((1 << 20) / 7);
        while (file.size() < (64 << 20))
            file.write(block);
    }
    // few records, each a comment of a full cell: rows that would hold more text than a list
    // may are refused too
    const QString wordy = folder + "wordy.flst";
    {
        // The tags list holds only three entries, and record fills the missing ones with empty
        // strings.
        const QString comment(int(cGrid::kMaxCellChars), QLatin1Char('c'));
        const QByteArray one = record(Item{true, "Wordy", wavA, "1", "", "", {"", "", comment}}).toUtf8();
        QFile file(wordy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The loop runs kMaxItemsChars / kMaxCellChars + 1 times, so the comments alone hold more
        // text than kMaxItemsChars.
        for (qint64 i = 0; i <= ItemsListFile::kMaxItemsChars / cGrid::kMaxCellChars; ++i)
            file.write(one);
    }

    const struct {
        const char *name;
        QString path;
        int rows;
        bool refused;
        qint64 peakKb;
    } cases[] = {
        {"saved with 100,000 items", saved, 100000, false, 200 * 1024},
        {"countless tiny records", tiny, 0, true, 100 * 1024},
        {"too much text", wordy, 0, true, 200 * 1024},
    };
    for (const auto &c : cases) {
        // The accepting converter is used so that 100,000 items load without opening any audio.
        const ChildLoad load = loadInChild(c.path, true);
        ASSERT_TRUE(load.finished) << c.name << ": the child did not finish";
        EXPECT_EQ(load.rowCount, c.rows) << c.name;
        EXPECT_EQ(load.tooLarge, c.refused) << c.name;
        if (testenv::kMemoryBoundsHold) {
            EXPECT_LT(load.peakKb, c.peakKb) << c.name;
        }
    }
}
