// Adding files to the current list: the open dialog, drops from the file manager, the progress
// window's Cancel and the list saved afterwards.
#include "app/mdlFileSystem.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/g_frmStat.h"
#include "platform/cStatusBar.h"
#include "support/AudioFixtures.h"
#include "support/FakeConverterEngine.h"
#include "support/FfmpegShapes.h"
#include "support/MainListsFixture.h"
#include "support/Mp3Fixture.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <QMimeData>
#include <QUrl>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace ItemRow;

namespace {

// Drops the data on a widget as the window system delivers it: enter, then drop.
void dropOn(QWidget *target, QMimeData *data)
{
    // The enter event goes first so the target sees the same sequence as a real drag, and both
    // events share the caller's mime data; sendEvent is synchronous, so the drop has been handled
    // by the time dropOn returns.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Opens every file as one second of audio; the nth open presses Cancel, as a user would while that
// file is being added.
class CancellingConverter : public fixtures::FakeConverterEngine
{
public:
    // cancelAt counts opens from 1: with 3, the third OpenFile call presses Cancel after counting
    // itself, so exactly three opens happen.
    CancellingConverter(QObject *parent, int cancelAt) : FakeConverterEngine(parent), m_cancelAt(cancelAt) {}
    qint32 OpenFile(const QString &) override
    {
        // onOpen runs before the count goes up, so it receives the number of this open, 1 for the
        // first call; the test uses it to act while adding is still in progress.
        if (onOpen)
            onOpen(opens + 1);
        // Cancel is pressed from inside OpenFile, as a click during the add would be, and the call
        // still returns 0; the test expects that file to be listed.
        if (++opens == m_cancelAt)
            platform::Forms::loaded<g_frmStat>()->cmdCancel_Click();
        return 0;
    }
    // These fixed facts make every file look like one second of 16-bit mono audio at 8000 Hz,
    // whatever its bytes are.
    qint32 DurationMs() const override { return 1000; }
    qint32 SampleRate() const override { return 8000; }
    qint32 Channels() const override { return 1; }
    qint32 BitsPerSample() const override { return 16; }
    // Counts every OpenFile call; it is public so the test can check that no open follows the
    // cancelled one.
    int opens = 0;
    std::function<void(int)> onOpen;

private:
    int m_cancelAt;
};

class AddFiles : public fixtures::MainListsTest
{
protected:
    // Clears the converter factory before the base teardown so a CancellingConverter factory does
    // not outlive its test.
    void TearDown() override
    {
        Engines::InstallConverterEngine({});
        fixtures::MainListsTest::TearDown();
    }
    // Counts the saved records as occurrences of the <ITEM> tag in the list file, which is how
    // these tests see what reached disk.
    int records() const { return QString::fromUtf8(testenv::ReadFile(folder + "Mine.flst")).count("<ITEM>"); }
};

TEST_F(AddFiles, ThroughTheOpenDialog)
{
    // The list file starts empty, so every row seen later came from this add.
    testenv::WriteFile(folder + "Mine.flst", "");
    const QString audio = testenv::NewFolder("audio");
    // 1.6 seconds of audio is expected to show as 00:00:02 in the time column, so the length is
    // not truncated.
    const QString wav = fixtures::WriteWav(audio + "tone.wav", 22050, 1, 16, 1.6);
    const QString mp3 = fixtures::WriteMp3(audio + "song.mp3", 44100, 2, 1.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    {
        // The tag is written in its own scope so the TagLib file is saved and closed before the
        // program reads it.
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        tag->setAlbum("Album");
        tag->setArtist("Artist");
        tag->setComment("Comment");
        tag->setGenre("Jazz");
        tag->setYear(1999);
        tag->setTitle("Title");
        tag->setTrack(4);
        ASSERT_TRUE(file.save());
    }
    // A file that is not audio gets one message box, while the empty file is skipped without one,
    // as the box count below shows.
    const QString bogus = testenv::WriteFile(audio + "bogus.mp3", "this is not audio");
    const QString empty = testenv::WriteFile(audio + "empty.wav", "");
    open();
    // The dialog answers the next open request with these four paths; only tone.wav and song.mp3
    // are expected to become rows.
    fakes::CommonDialog().openAnswers.enqueue({wav, empty, bogus, mp3});
    command("Add Files");

    ASSERT_EQ(fakes::CommonDialog().openRequests.size(), 1);
    EXPECT_EQ(fakes::CommonDialog().openRequests.first().title, "Add audio files");
    EXPECT_TRUE(fakes::CommonDialog().openRequests.first().multiSelect);
    ASSERT_EQ(boxes().size(), 1); // the empty file is not even collected
    EXPECT_EQ(boxes().first().text, "Cannot add " + bogus);
    EXPECT_EQ(boxes().first().buttons, vbOKOnly | vbInformation);

    // Rows keep the order in which the dialog returned the files.
    ASSERT_EQ(names(), QStringList({"tone.wav", "song.mp3"}));
    EXPECT_EQ(cell(1, COL_TIME), "00:00:02");
    EXPECT_EQ(cell(1, COL_BYTES_SIZE), QString::number(QFileInfo(wav).size()));
    EXPECT_EQ(cell(1, COL_SIZE), mdlFileSystem::FormatFileSize(double(QFileInfo(wav).size())));
    EXPECT_FALSE(cell(1, COL_CREATED).isEmpty());
    EXPECT_EQ(cell(1, COL_FILE), wav);
    // A new row covers the whole file: the range text is All and the all flag is 1.
    EXPECT_EQ(cell(1, COL_RANGE), "All");
    EXPECT_EQ(cell(1, COL_RANGE_ALL), "1");
    EXPECT_EQ(icon(1, COL_INC), ICON_MARKED);
    EXPECT_EQ(icon(1, COL_TYPE), ICON_AUDIO);
    EXPECT_EQ(cell(2, COL_TIME), "00:00:01");
    QStringList tags;
    // The columns from COL_TAG_ALBUM to COL_TAG_TRACK run in the order album, artist, comment,
    // genre, year, title, track, matching the expected list.
    for (int c = COL_TAG_ALBUM; c <= COL_TAG_TRACK; ++c)
        tags << cell(2, c);
    EXPECT_EQ(tags, QStringList({"Album", "Artist", "Comment", "Jazz", "1999", "Title", "4"}));

    // The list is written to disk after adding, one record per added row.
    EXPECT_EQ(records(), 2); // saved
    EXPECT_EQ(main->cGrid1->SelectedRow(), 1);
    EXPECT_TRUE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->cStatusBar1->PanelText("Main"), "Ready.");
    EXPECT_TRUE(main->cStatusBar1->PanelText("Items List Properties").startsWith("2 Items, "));
    // The progress window is unloaded once adding has finished.
    EXPECT_EQ(platform::Forms::loaded<g_frmStat>(), nullptr);

    // option defaults instead of the file's tags, placeholders kept; the last row selected
    mdlOptions::g_bCopyID3FromSource = false;
    mdlOptions::g_bSelectTheLastItem = true;
    mdlOptions::g_sTagSong = "[TRACK_NUM] Song";
    // The same MP3 is added a second time; duplicates are not refused, so it becomes row 3.
    fakes::CommonDialog().openAnswers.enqueue({mp3});
    command("Add Files");
    ASSERT_EQ(main->cGrid1->Rows(), 3);
    EXPECT_EQ(cell(3, COL_TAG_TITLE), "[TRACK_NUM] Song");
    EXPECT_EQ(main->cGrid1->SelectedRow(), 3);

    // The answer queue is now empty, so the dialog counts as cancelled, and neither the grid nor
    // the saved list changes.
    command("Add Files"); // cancelled: nothing happens
    EXPECT_EQ(main->cGrid1->Rows(), 3);
    EXPECT_EQ(records(), 3);
}

TEST_F(AddFiles, ALongTagReachesTheGridCutToWhatACellKeeps)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    const QString mp3 = fixtures::WriteMp3(testenv::NewFolder("long") + "long.mp3", 44100, 1, 1.0, 64);
    ASSERT_FALSE(mp3.isEmpty());
    {
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        // A 200000-character title is longer than a grid cell keeps; the cell holds exactly
        // kMaxCellChars of it, and the artist is unaffected.
        tag->setTitle(std::string(200000, 'T'));
        tag->setArtist("Artist");
        ASSERT_TRUE(file.save());
    }
    open();
    fakes::CommonDialog().openAnswers.enqueue({mp3});
    command("Add Files");

    ASSERT_EQ(names(), QStringList({"long.mp3"}));
    EXPECT_EQ(cell(1, COL_TAG_TITLE), QString(platform::cGrid::kMaxCellChars, 'T'));
    EXPECT_EQ(cell(1, COL_TAG_ARTIST), "Artist");
    // the saved list holds what the grid holds: one item never makes a list too large to load
    EXPECT_EQ(records(), 1);
    // The bound allows kMaxCellChars plus 4096 bytes for the rest of the record, so it fails if
    // the full title was saved.
    EXPECT_LT(QFileInfo(folder + "Mine.flst").size(), platform::cGrid::kMaxCellChars + 4096);
}

// Two songs joined as users join them (one Ogg file behind the other): the row lasts as long as both.
TEST_F(AddFiles, AChainedOggFileShowsTheLengthOfAllItsLinks)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    // Two separately encoded 4-second Vorbis streams joined byte for byte make one chained file:
    // the row shows 8 seconds and the title of the first link.
    const QByteArray first = ffmpegshapes::EncodedOgg("libvorbis", {"title=One"}, 4.0);
    const QByteArray second = ffmpegshapes::EncodedOgg("libvorbis", {"title=Two"}, 4.0);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString joined = testenv::WriteFile(testenv::NewFolder("chained") + "joined.ogg", first + second);
    open();
    fakes::CommonDialog().openAnswers.enqueue({joined});
    command("Add Files");
    ASSERT_EQ(names(), QStringList({"joined.ogg"}));
    EXPECT_EQ(cell(1, COL_TIME), "00:00:08");
    EXPECT_EQ(cell(1, COL_TAG_TITLE), "One");
}

TEST_F(AddFiles, DroppedFromTheFileManager)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    const QString audio = testenv::NewFolder("dropped");
    const QString wav = fixtures::WriteWav(audio + "drop.wav", 8000, 1, 16, 0.5);
    // A dot-prefixed file, the folder itself and a remote URL go along with the one wav; only
    // drop.wav is added, and none of the others produces a message.
    const QString hidden = fixtures::WriteWav(audio + ".secret.wav", 8000, 1, 16, 0.5);
    open();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(wav), QUrl::fromLocalFile(hidden), QUrl::fromLocalFile(audio),
                  QUrl("https://example.org/remote.wav")});
    // The drop goes to the grid's viewport because that is the widget of a scroll area that
    // receives drag events.
    dropOn(main->cGrid1->viewport(), &data);

    EXPECT_EQ(names(), QStringList({"drop.wav"}));
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(boxes().isEmpty());

    // nothing lands on a drive or a root
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    // With the lists root selected, the same drop on the empty-list picture adds nothing, and the
    // grid keeps its one row.
    dropOn(main->picEmptyMsg, &data);
    EXPECT_EQ(main->cGrid1->Rows(), 1);
}

TEST_F(AddFiles, CancelKeepsAndSavesTheRowsAddedSoFar)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    // A second list file lets the test try to switch lists during the add and then confirm that
    // file was never written.
    testenv::WriteFile(folder + "Other.flst", "");
    open();
    CancellingConverter *converter = nullptr;
    // The factory keeps the converter it creates in a local, so the test can read its open count
    // after the command returns; Cancel comes at the third open.
    Engines::InstallConverterEngine([this, &converter](QObject *parent) {
        converter = new CancellingConverter(parent, 3);
        // while adding, the window takes no other list and no command
        converter->onOpen = [this](int n) {
            // At the second open the test tries to switch to the second list and to clear the
            // grid; both must be ignored while adding is under way.
            if (n != 2)
                return;
            main->cTreeView1_NodeClick(mdlTree::g_nodItemsListsRoot->Child(1));
            command("Clear the List");
        };
        return converter;
    });
    QStringList paths;
    const QString audio = testenv::NewFolder("ten");
    for (int i = 1; i <= 10; ++i)
        paths << testenv::WriteFile(audio + QString("f%1.wav").arg(i), "RIFF....WAVE");
    fakes::CommonDialog().openAnswers.enqueue(paths);
    command("Add Files");

    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->opens, 3); // the fourth path is not tried
    EXPECT_EQ(names(), QStringList({"f1.wav", "f2.wav", "f3.wav"}));
    // The rows added before Cancel are kept and saved: three records.
    EXPECT_EQ(records(), 3);
    EXPECT_FALSE(g_frmStat::Adding());
    // After the cancel the window still shows Mine, the other list file is untouched, and the
    // ignored Clear command has not started the remove timer.
    EXPECT_EQ(main->lblListName->text(), "Mine");
    EXPECT_EQ(testenv::ReadFile(folder + "Other.flst"), "");
    EXPECT_FALSE(main->tmrRemove->isActive());
}

TEST_F(AddFiles, ItemNameLosesOnlyTheFirstOfEachForbiddenCharacter)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    const QString audio = testenv::NewFolder("odd names");
    // With two colons and two question marks in the name, only the first of each is removed:
    // a:b:c?d?e becomes ab:c?d?e and then ab:cd?e.
    const QString wav = fixtures::WriteWav(audio + "a:b:c?d?e.wav", 8000, 1, 16, 0.5);
    open();
    fakes::CommonDialog().openAnswers.enqueue({wav});
    command("Add Files");
    ASSERT_EQ(main->cGrid1->Rows(), 1);
    EXPECT_EQ(cell(1, COL_ITEM_NAME), "ab:cd?e.wav");
    // The file column keeps the real path; only the shown item name is changed.
    EXPECT_EQ(cell(1, COL_FILE), wav);

    // getLegaName is called directly on the progress form, so more characters can be checked
    // without creating files.
    const g_frmStat *stat = platform::Forms::get<g_frmStat>();
    const struct {
        const char *path, *name;
    } cases[] = {
        {"<x>|y*z\\w/v.mp3", "xyzwv.mp3"},
        {"::??**.wav", ":?*.wav"},
        {"say \"hi\".ogg", "say \"hi\".ogg"}, // the double quote stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(stat->getLegaName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST_F(AddFiles, RefusedOnDrivesAndRoots)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    open();
    // A node with a CD-drive key under the Audio CDs root is selected; Add Files refuses there
    // with a message.
    platform::cTreeItem *drive = main->cTreeView1->AddNode("##CDD:", "D:", 25, 25, mdlTree::g_nodAudioCDsRoot);
    main->cTreeView1->SetSelectedItem(drive);
    command("Add Files");
    ASSERT_EQ(boxes().size(), 1);
    // The 20 trailing spaces are part of the message text the program shows.
    EXPECT_EQ(boxes().first().text, "Adding new items to the Audio CD List is not possible." + QString(20, ' '));
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    // On the lists root the command does nothing the user can see: no second box and no open
    // dialog.
    command("Add Files");
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(fakes::CommonDialog().openRequests.isEmpty());
}

} // namespace
