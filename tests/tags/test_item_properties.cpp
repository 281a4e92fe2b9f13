// The item properties dialog over the main window's files grid: what each page shows of a row,
// the range pickers and their limit, stepping through the rows, and what OK and Apply write into
// the row and the items list file.
#include "app/frmOptions.h"
#include "app/g_frmProgParameters.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "platform/BalloonTip.h"
#include "platform/DateTimePickerControl.h"
#include "platform/LinkLabel.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"
#include "support/HostileFiles.h"
#include "support/MainListsFixture.h"
#include "support/Mp3Fixture.h"
#include "tags/g_frmItem.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace ItemRow;

namespace {

struct Row {
    Row(const QString &name, const QString &rangeAll = "1", const QString &start = QString(),
        const QString &length = QString(), const QString &file = QString())
        : name(name), rangeAll(rangeAll), start(start), length(length), file(file)
    {
    }
    QString name;
    QString rangeAll;
    QString start;
    QString length;
    QString file; // a short mono WAV named after the item when empty
};

class ItemProperties : public fixtures::MainListsTest
{
protected:
    // Writes "Songs.flst" with the rows and loads it in the main window.
    void openRows(const QList<Row> &rows)
    {
        const QString audio = testenv::NewFolder("items");
        QString text;
        for (const Row &r : rows) {
            const QString file =
                r.file.isEmpty() ? fixtures::WriteWav(audio + r.name + ".wav", 8000, 1, 16, 0.2) : r.file;
            text += "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + r.name + "</Item Name><COL_FILE>" + file
                + "</COL_FILE><COL_RANGE_ALL>" + r.rangeAll + "</COL_RANGE_ALL><COL_RANGE_START_TIME>" + r.start
                + "</COL_RANGE_START_TIME><COL_RANGE_LENGTH_TIME>" + r.length
                + "</COL_RANGE_LENGTH_TIME><COL_TAG_ARTIST>Artist of " + r.name + "</COL_TAG_ARTIST></ITEM>";
        }
        testenv::WriteFile(list(), (text + "\r\n").toUtf8());
        mdlOptions::g_bCopyID3FromSource = false;
        open();
        ASSERT_EQ(main->cGrid1->Rows(), rows.size());
    }
    // Range cells as no list file holds them (the list reader makes such rows whole files).
    void setRange(int row, const QString &all, const QString &start, const QString &length)
    {
        main->cGrid1->SetCellText(row, COL_RANGE_ALL, all);
        main->cGrid1->SetCellText(row, COL_RANGE_START_TIME, start);
        main->cGrid1->SetCellText(row, COL_RANGE_LENGTH_TIME, length);
    }
    // The dialog on the selected row, its total time first set to that "Time" text.
    g_frmItem *dialog(int row = 1, const QString &time = "00:03:25")
    {
        main->cGrid1->SetSelectedRow(row);
        main->cGrid1->SetCellText(row, COL_TIME, time);
        item = platform::Forms::get<g_frmItem>();
        return item;
    }
    QByteArray stored() const { return testenv::ReadFile(list()); }
    // A value of the list file's record of a row.
    QString storedValue(int row, int column) const
    {
        const QStringList records = QString::fromUtf8(stored()).split("<ITEM>").mid(1);
        return main->GetTagValue(Key(column), records.value(row - 1));
    }
    QStringList rangeCells(int row) const
    {
        return {cell(row, COL_RANGE_ALL), cell(row, COL_RANGE_START_TIME), cell(row, COL_RANGE_LENGTH_TIME),
                cell(row, COL_RANGE)};
    }
    void byTime(const QTime &start, const QTime &until)
    {
        item->ptnConvertByTime->setChecked(true);
        item->dtStartAfter->SetValue(start);
        item->dtUntil->SetValue(until);
    }
    QString pickers() const
    {
        return item->dtStartAfter->Value().toString("HH:mm:ss") + " " + item->dtUntil->Value().toString("HH:mm:ss");
    }
    bool rangeControlsEnabled() const
    {
        const QList<QWidget *> controls{item->dtStartAfter, item->dtUntil, item->cmdGoTSoStart,
                                        item->cmdGoToEnd,   item->Label20, item->Label21};
        int on = 0;
        for (QWidget *w : controls)
            on += w->isEnabled();
        EXPECT_TRUE(on == 0 || on == 6) << on;
        return on == 6;
    }
    bool loaded() const { return platform::Forms::loaded<g_frmItem>() != nullptr; }

    g_frmItem *item = nullptr;
};

TEST_F(ItemProperties, ARangeByTimeReachesTheRowAndTheListFile)
{
    openRows({{"a"}, {"b"}});
    dialog(2);
    item->txtItemName->setText("  New name ");
    byTime(QTime(0, 1, 15), QTime(0, 3, 0));
    item->txtTagArtist->setText("");
    item->txtTagSong->setText(" [TRACK_NUM] song ");
    item->txtTagComment->setPlainText("c");
    item->cmdOK_Click();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(loaded());

    EXPECT_EQ(rangeCells(2), QStringList({"0", "75", "105", "00:01:15 - 00:03:00"}));
    EXPECT_EQ(cell(2, COL_ITEM_NAME), "New name");
    EXPECT_EQ(cell(2, COL_TAG_ARTIST), "");
    EXPECT_EQ(cell(2, COL_TAG_TITLE), " [TRACK_NUM] song ");
    EXPECT_EQ(cell(2, COL_TAG_COMMENT), "c");
    for (int column : {COL_ITEM_NAME, COL_RANGE_ALL, COL_RANGE_START_TIME, COL_RANGE_LENGTH_TIME, COL_TAG_TITLE})
        EXPECT_EQ(storedValue(2, column), cell(2, column)) << column;
    EXPECT_EQ(storedValue(1, COL_ITEM_NAME), "a");

    // opened again: the stored range shows, and the whole file replaces it
    dialog(2);
    EXPECT_TRUE(item->ptnConvertByTime->isChecked());
    EXPECT_EQ(pickers(), "00:01:15 00:03:00");
    item->ptnAllFile->setChecked(true);
    EXPECT_FALSE(rangeControlsEnabled());
    item->cmdApply_Click();
    EXPECT_TRUE(loaded());
    EXPECT_EQ(rangeCells(2), QStringList({"1", "", "", "All"}));
    EXPECT_EQ(storedValue(2, COL_RANGE_ALL), "1");
    EXPECT_EQ(storedValue(2, COL_RANGE_START_TIME), "");
}

TEST_F(ItemProperties, ThePagesShowTheRowsRangeAsItsCellsHoldIt)
{
    struct Case {
        Row row;
        bool byTime;
        const char *pickers;
    } cases[] = {
        {{"whole"}, false, "00:00:00 00:03:25"},
        {{"range", "0", "75", "105"}, true, "00:01:15 00:03:00"},
        {{"start decides", "1", "10", "20"}, true, "00:00:10 00:00:30"},
        {{"no start", "0", "", ""}, false, "00:00:00 00:03:25"},
        {{"bad start", "0", "x", "5"}, true, "00:00:00 00:03:25"},
    };
    QList<Row> rows;
    for (const Case &c : cases)
        rows << Row{c.row.name};
    openRows(rows);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].row.name.toStdString());
        setRange(i + 1, cases[i].row.rangeAll, cases[i].row.start, cases[i].row.length);
        dialog(i + 1);
        EXPECT_EQ(item->ptnConvertByTime->isChecked(), cases[i].byTime);
        EXPECT_EQ(item->ptnAllFile->isChecked(), !cases[i].byTime);
        EXPECT_EQ(rangeControlsEnabled(), cases[i].byTime);
        EXPECT_EQ(pickers(), cases[i].pickers);
        item->cmdExit_Click();
        EXPECT_FALSE(loaded());
    }
}

TEST_F(ItemProperties, ThePickersStopAtTheItemsTotalTime)
{
    openRows({{"a"}});
    dialog(1, "00:03:25");
    item->ptnConvertByTime->setChecked(true);
    // the user's changes: typed, stepped with the arrow key
    item->dtStartAfter->setTime(QTime(0, 3, 26));
    EXPECT_EQ(item->dtStartAfter->Value(), QTime(0, 3, 25));
    item->dtStartAfter->setTime(QTime(0, 3, 24));
    EXPECT_EQ(item->dtStartAfter->Value(), QTime(0, 3, 24));
    item->dtUntil->setFocus();
    item->dtUntil->setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(item->dtUntil, Qt::Key_Up);
    EXPECT_EQ(item->dtUntil->Value(), QTime(0, 3, 25));
    QTest::keyClick(item->dtUntil, Qt::Key_Down);
    EXPECT_EQ(item->dtUntil->Value(), QTime(0, 3, 24));
    EXPECT_EQ(item->dtUntil->text(), "00:03:24");

    // the start may pass the end until the changes are applied
    EXPECT_GT(item->dtStartAfter->Value(), QTime(0, 3, 23));
    item->cmdGoTSoStart_Click();
    item->cmdGoToEnd_Click();
    EXPECT_EQ(pickers(), "00:00:00 00:03:25");

    // a "Time" that is no time of day sets no limit
    item->cmdExit_Click();
    dialog(1, "25:00:00");
    item->ptnConvertByTime->setChecked(true);
    item->dtUntil->setTime(QTime(23, 0, 0));
    EXPECT_EQ(item->dtUntil->Value(), QTime(23, 0, 0));
}

TEST_F(ItemProperties, RefusedChangesAndWhatEachLeavesUnwritten)
{
    openRows({{"a", "0", "10", "20"}});
    const QByteArray before = stored();
    dialog(1);

    // a name of blanks
    item->txtItemName->setText("   ");
    EXPECT_EQ(item->ApplyChanges(), -1);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().last().text, "Empty Item Name." + QString(42, ' '));
    EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbInformation);
    EXPECT_EQ(cell(1, COL_ITEM_NAME), "a");

    // an illegal character: the trimmed name stays in the box, the balloon points at it
    item->txtItemName->setText(" a/b ");
    item->cmdOK_Click();
    EXPECT_TRUE(loaded());
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text, "Illegal Item Name." + QString(42, ' '));
    EXPECT_EQ(item->txtItemName->text(), "a/b");
    EXPECT_EQ(platform::BalloonTip::LastShownTarget(), item->txtItemName);
    EXPECT_TRUE(platform::BalloonTip::LastShownText().startsWith("Illegal name."));
    EXPECT_EQ(cell(1, COL_ITEM_NAME), "a");
    EXPECT_EQ(stored(), before);

    // a start not before the end: the new name stays in the grid, nothing else is written
    item->txtItemName->setText("b");
    item->txtTagArtist->setText("new artist");
    byTime(QTime(0, 1, 0), QTime(0, 1, 0));
    EXPECT_EQ(item->ApplyChanges(), 1);
    ASSERT_EQ(boxes().size(), 3);
    EXPECT_EQ(boxes().last().text, "'Start after' field is more or an equel to the 'Until' field." + QString(9, ' '));
    EXPECT_EQ(cell(1, COL_ITEM_NAME), "b");
    EXPECT_EQ(rangeCells(1), QStringList({"0", "10", "20", "00:00:10 - 00:00:30"}));
    EXPECT_EQ(cell(1, COL_TAG_ARTIST), "Artist of a");
    EXPECT_EQ(stored(), before);
    item->cmdOK_Click();
    EXPECT_TRUE(loaded());

    // corrected, the next Apply writes and saves; from 0 to the total time is still a range
    item->dtUntil->SetValue(QTime(0, 3, 25));
    item->dtStartAfter->SetValue(QTime(0, 0, 0));
    EXPECT_EQ(item->ApplyChanges(), 0);
    EXPECT_EQ(rangeCells(1), QStringList({"0", "0", "205", "00:00:00 - 00:03:25"}));
    EXPECT_EQ(storedValue(1, COL_ITEM_NAME), "b");
    EXPECT_EQ(storedValue(1, COL_TAG_ARTIST), "new artist");
}

TEST_F(ItemProperties, AListThatCannotBeSavedKeepsTheDialogOpen)
{
    openRows({{"a"}});
    dialog(1);
    // the list file's place is taken by a folder: it cannot be written
    QFile::remove(list());
    QDir().mkpath(list());
    item->txtItemName->setText("renamed");
    item->cmdOK_Click();
    EXPECT_TRUE(loaded());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().last().text, "The items list could not be saved.");
    EXPECT_EQ(item->ApplyChanges(), 2);
}

TEST_F(ItemProperties, StepButtonsMoveTheGridsSelectionAndReloadThePages)
{
    openRows({{"one"}});
    dialog(1);
    EXPECT_FALSE(item->cmdBack->isEnabled());
    EXPECT_FALSE(item->cmdNext->isEnabled());
    item->cmdExit_Click();
    testenv::UnloadAllForms();

    openRows({{"a"}, {"b", "0", "75", "105"}, {"c"}});
    setRange(3, "0", "", "");
    const QByteArray before = stored();
    dialog(1);
    EXPECT_FALSE(item->cmdBack->isEnabled());
    EXPECT_TRUE(item->cmdNext->isEnabled());
    item->cTabControl1->setCurrentIndex(2);
    item->cmdNext_Click();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
    EXPECT_EQ(item->lItem, 2);
    EXPECT_EQ(item->l_lGridRowNum, 2);
    EXPECT_EQ(item->txtItemName->text(), "b");
    EXPECT_EQ(item->lblTitle->text(), "b");
    EXPECT_EQ(item->txtTagArtist->text(), "Artist of b");
    EXPECT_TRUE(item->ptnConvertByTime->isChecked());
    EXPECT_TRUE(item->TabTags->isVisibleTo(item));
    EXPECT_TRUE(item->cmdBack->isEnabled());

    item->txtTagArtist->setText("typed");
    item->cmdNext_Click();
    EXPECT_EQ(item->txtItemName->text(), "c");
    EXPECT_FALSE(item->cmdNext->isEnabled());
    EXPECT_TRUE(item->cmdBack->isEnabled());
    // a row without a start keeps the option the last row had
    EXPECT_TRUE(item->ptnConvertByTime->isChecked());
    item->cmdBack_Click();
    EXPECT_EQ(item->txtTagArtist->text(), "Artist of b");
    item->cmdExit_Click();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
    EXPECT_EQ(cell(2, COL_TAG_ARTIST), "Artist of b");
    EXPECT_EQ(stored(), before);
}

TEST_F(ItemProperties, TheInformationPageAndItsLinks)
{
    const QString audio = testenv::NewFolder("facts");
    const QString song = fixtures::WriteWav(audio + "Song.Mp3", 8000, 1, 16, 0.3);
    const QString stereo = fixtures::WriteWav(audio + "two", 22050, 2, 8, 0.3);
    openRows({{"Song", "1", "", "", song}, {"two", "1", "", "", stereo}});
    dialog(1);
    EXPECT_EQ(item->Caption(), "Item Properties");
    EXPECT_EQ(item->lblTitle->text(), "Song");
    EXPECT_EQ(item->txtItemName->text(), "Song");
    EXPECT_EQ(item->lblFileName->text(), "Song.Mp3");
    EXPECT_EQ(item->lblPath->text(), audio);
    EXPECT_EQ(item->lblFormat->text(), "MP3");
    EXPECT_EQ(item->lblSamples->text(), "8000");
    EXPECT_EQ(item->lblBitrate->text(), "128");
    EXPECT_EQ(item->lblChannels->text(), "MONO");
    EXPECT_EQ(item->lblTotalTime->text(), "00:03:25");
    EXPECT_EQ(item->lblTotalSize->text(), cell(1, COL_SIZE));
    EXPECT_EQ(item->lblCreated->text(), cell(1, COL_CREATED));
    EXPECT_TRUE(item->TabInfo->isVisibleTo(item));

    // the tabs: captions, keys and icons
    ASSERT_EQ(item->cTabControl1->TabCount(), 3);
    EXPECT_EQ(item->cTabControl1->TabCaption(1), "Item Information");
    EXPECT_EQ(item->cTabControl1->TabCaption(2), "Range To Process");
    EXPECT_EQ(item->cTabControl1->TabCaption(3), "Destination ID3 Tags  ");
    EXPECT_EQ(item->cTabControl1->TabKey(2), "Range");
    EXPECT_EQ(item->cTabControl1->TabKey(3), "ID3 Tags");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(item->cTabControl1->tabIcon(i).isNull()) << i;
    item->cTabControl1->setCurrentIndex(1);
    EXPECT_TRUE(item->TabRange->isVisibleTo(item));
    EXPECT_FALSE(item->TabInfo->isVisibleTo(item));

    item->lblFileName_Click();
    item->lblPath_Click();
    EXPECT_EQ(fakes::Shell().opened, QStringList({song, audio}));

    // the name box drops what no file name may hold, with the balloon
    item->txtItemName->clear();
    QTest::keyClicks(item->txtItemName, "a?b");
    EXPECT_EQ(item->txtItemName->text(), "ab");
    EXPECT_EQ(platform::BalloonTip::LastShownTarget(), item->txtItemName);

    item->cmdNext_Click();
    EXPECT_EQ(item->lblChannels->text(), "STEREO");
    EXPECT_EQ(item->lblSamples->text(), "22050");
    EXPECT_EQ(item->lblBitrate->text(), "353");
    EXPECT_EQ(item->lblFormat->text(), "");
}

// One file, one bitrate: the page shows the one the main window's information grid shows, in
// kbit/s; a chained file's is what its bytes take a second, whatever its links state, and so is an
// MP3 file's whose first frame cannot speak for the rest, as the list's measurer walked its frames.
TEST_F(ItemProperties, TheInformationPageShowsTheBitrateTheInformationGridShows)
{
    const QString audio = testenv::NewFolder("bitrates");
    const QByteArray chain =
        hostile::OggChained({hostile::OggWithComments({"TITLE=One"}), hostile::OggWithComments({"TITLE=Two"})});
    const QString chained = testenv::WriteFile(audio + "chained.ogg", chain);
    const QString wav = fixtures::WriteWav(audio + "tone.wav", 22050, 2, 16, 0.3);
    // a second at 128 kbit/s, then one at 320, as `cat` joins them
    const QByteArray first = fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k"});
    const QByteArray second = fixtures::NoiseMp3({"-ac", "2", "-b:a", "320k"});
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString joined = testenv::WriteFile(audio + "joined.mp3", first + second);
    openRows({{"chained", "1", "", "", chained}, {"tone", "1", "", "", wav}, {"joined", "1", "", "", joined}});
    const auto decoded = ffmpeg::AudioDecoder::Open(chained);
    ASSERT_TRUE(decoded && decoded->DurationSamples() > 0);
    // its links' sound a second, their header packets left out (ChainedOgg tests which bytes)
    const double seconds = double(decoded->DurationSamples()) / decoded->SampleRate();
    const int chainKbps = decoded->BitrateKbps();
    EXPECT_GT(chainKbps, 0);
    EXPECT_LT(chainKbps, chain.size() * 8 / seconds / 1000);
    const struct {
        int row;
        int kbps;
        int within;
    } cases[] = {{1, chainKbps, 0}, {2, 706, 0}, {3, (128 + 320) / 2, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        main->cGrid1->SetSelectedRow(c.row);
        QString shown;
        for (int r = 1; r <= main->cGridInfo->Rows(); ++r)
            if (main->cGridInfo->CellText(r, 1) == QLatin1String("Bitrate"))
                shown = main->cGridInfo->CellText(r, 2);
        EXPECT_NEAR(shown.toInt(), c.kbps, c.within) << shown.toStdString();
        dialog(c.row);
        EXPECT_EQ(item->lblBitrate->text(), shown);
        item->cmdExit_Click();
    }
}

// The dialog opens the row's file for its sound facts: an Ogg file that has become one of more
// streams side by side than any real file has is refused before FFmpeg reads them.
TEST_F(ItemProperties, AnOggFileTurnedDamagedShowsNoSoundFacts)
{
    const QString audio = testenv::NewFolder("costly");
    const QString song = testenv::WriteFile(audio + "song.ogg", hostile::PlainOgg());
    openRows({{"song", "1", "", "", song}});
    testenv::WriteFile(song, hostile::OggWithStreamsBeside(65));
    dialog(1);
    EXPECT_EQ(item->lblFileName->text(), "song.ogg");
    EXPECT_EQ(item->lblFormat->text(), "OGG");
    EXPECT_EQ(item->lblSamples->text(), "0");
    EXPECT_EQ(item->lblBitrate->text(), "0");
    EXPECT_EQ(item->txtTagArtist->text(), "Artist of song");
}

TEST_F(ItemProperties, TheTagPageLinksOpenTheHelpAndTheOptionsAtTheirPages)
{
    openRows({{"a"}});
    dialog(1);
    int section = -1;
    QTimer::singleShot(0, [&section] {
        g_frmProgParameters *help = platform::Forms::loaded<g_frmProgParameters>();
        section = help ? help->cboSections->currentIndex() : -2;
        if (help)
            help->cmdOk_Click();
    });
    item->lblID3TagParameters_Click();
    EXPECT_EQ(section, 1);

    bool tagsPage = false;
    QTimer::singleShot(0, [&tagsPage] {
        frmOptions *options = platform::Forms::loaded<frmOptions>();
        tagsPage = options && options->froTags->isVisible();
        if (options)
            options->cmdCancel_Click();
    });
    item->lblDefaultID3Tags_Click();
    EXPECT_TRUE(tagsPage);
    EXPECT_EQ(item->txtTagArtist->text(), "Artist of a");
}

TEST_F(ItemProperties, ADataTrackIsRefusedByTheMainWindow)
{
    openRows({{"a"}});
    main->cGrid1->SetCellIcon(1, COL_TYPE, ICON_DATA);
    main->cGrid1->SetSelectedRow(1);
    main->cGrid1_DblClick(1, 1);
    command("Rename Item");
    ASSERT_EQ(boxes().size(), 2);
    for (const fakes::MessageBoxCall &box : boxes())
        EXPECT_EQ(box.text, "Cannot edit a data track." + QString(36, ' '));
    EXPECT_FALSE(loaded());
}

} // namespace
