// The MP3 tag editor window: its modes and tabs, the genre list, choosing a file, reading the tags
// into the boxes and Apply writing them, checked byte by byte and through TagLib.
#include "FfprobeView.h"
#include "RiffTestSupport.h"
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "app/mdlModes.h"
#include "engines/taggate/TagLimits.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/cTabControl.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/HostileFiles.h"
#include "support/MainListsFixture.h"
#include "support/Mp3Fixture.h"
#include "tags/cMP3ID3v1.h"
#include "tags/cMP3ID3v2.h"
#include "tags/g_frmMP3TagsEditor.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace tagtest;

namespace {

// The 1000-byte file the editor tests write into: a frame sync, then filler.
QByteArray F()
{
    return Hex("FF FB 90 00") + QByteArray(996, char(0x55));
}

// What Apply says, behind the file's path, of a tag whose compressed frames inflate too far to have
// been read.
const char *const kTagInflatesTooFar =
    " holds an ID3v2 tag far larger than any real one (compressed frames that inflate to more than 4 MB), which "
    "was not read. The tag was left as it is.(-2147217406)";

QByteArray Padded(const QByteArray &text, int width)
{
    return text + QByteArray(width - text.size(), ' ');
}

class TagsEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        editor = platform::Forms::get<g_frmMP3TagsEditor>();
    }
    void TearDown() override { testenv::UnloadAllForms(); }

    void choose(const QString &path)
    {
        fakes::CommonDialog().openAnswers.enqueue({path});
        editor->cmdSelectFile_Click();
    }
    void mode(const QString &entry) { editor->cboID3->setCurrentIndex(editor->cboID3->findText(entry)); }
    // Apply; the text of the one message it showed
    QString apply()
    {
        fakes::MessageBox().calls.clear();
        editor->cmdApply_Click();
        EXPECT_EQ(fakes::MessageBox().calls.size(), 1);
        return fakes::MessageBox().calls.isEmpty() ? QString() : fakes::MessageBox().calls.last().text;
    }
    void fill()
    {
        editor->txtArtist->setText("A");
        editor->txtTitle->setText("Song");
        editor->txtYear->setText("2001");
        editor->txtDescription->setPlainText("Hi");
        editor->cboGenre->setEditText("Jazz");
        editor->txtTrackNum->setText("3");
    }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 1; i <= editor->cTabControl1->TabCount(); ++i)
            out << editor->cTabControl1->TabKey(i);
        return out;
    }
    QString shownPage() const
    {
        QString out;
        if (editor->froGeneral->isVisibleTo(editor))
            out += "General";
        if (editor->froAdvanced->isVisibleTo(editor))
            out += "Advanced";
        if (editor->froLyric->isVisibleTo(editor))
            out += "Lyrics";
        return out;
    }

    g_frmMP3TagsEditor *editor = nullptr;
};

// The version 2.3 tag the editor writes for fill() into a file without a tag, padded to its
// 2048-byte area: the boxes left empty add no frame.
QByteArray FilledV2Area()
{
    const QByteArray frames = Frame("TPE1", Hex("00") + "A") + Frame("TIT2", Hex("00") + "Song")
        + Frame("TYER", Hex("00") + "2001") + Frame("COMM", Hex("00 00 6E 74 00 48 69"))
        + Frame("TCON", Hex("00") + "(8)Jazz") + Frame("TRCK", Hex("00") + "3");
    const QByteArray image = Hex("49 44 33 03 00 00 00 00 0F 76") + frames + Hex("00 00 00 00");
    return image + QByteArray(2048 - image.size(), '\0');
}

QByteArray FilledV1Block()
{
    return QByteArray("TAG") + Padded("Song", 30) + Padded("A", 30) + Padded("", 30) + "2001" + Padded("Hi", 28)
        + Hex("00 00 08");
}

TEST_F(TagsEditor, OpensInBothModesWithItsGenreList)
{
    EXPECT_EQ(editor->Caption(), "MP3 Tags Editor");
    EXPECT_EQ(editor->cboID3->currentText(), "ID3 v1+v2");
    EXPECT_EQ(tabs(), QStringList({"General", "Advanced", "Lyrics"}));
    EXPECT_EQ(editor->cTabControl1->TabCaption(3), "Lyrics");
    EXPECT_EQ(shownPage(), "General");
    EXPECT_FALSE(editor->cmdApply->isEnabled());
    EXPECT_TRUE(editor->sSourceFile->toPlainText().isEmpty());

    // a blank entry for no genre, then the 147 names in number order
    QComboBox *genres = editor->cboGenre;
    ASSERT_EQ(genres->count(), 148);
    EXPECT_EQ(genres->itemText(0), "");
    EXPECT_EQ(genres->itemData(0).toInt(), 255);
    EXPECT_EQ(genres->itemText(1), "Blues");
    EXPECT_EQ(genres->itemData(18).toInt(), 17);
    EXPECT_EQ(genres->itemText(18), "Rock");
    EXPECT_EQ(genres->itemData(124).toInt(), 124); // 123 has no name
    EXPECT_EQ(genres->itemText(147), "Synth Pop");
    EXPECT_TRUE(genres->isEditable());

    // the tabs follow the mode, each rebuild showing the first page
    editor->cTabControl1->setCurrentIndex(2);
    EXPECT_EQ(shownPage(), "Lyrics");
    mode("ID3 v1");
    EXPECT_EQ(tabs(), QStringList({"General"}));
    EXPECT_EQ(shownPage(), "General");
    mode("ID3 v2");
    EXPECT_EQ(tabs(), QStringList({"General", "Advanced", "Lyrics"}));
    editor->cTabControl1->setCurrentIndex(1);
    EXPECT_EQ(shownPage(), "Advanced");
}

TEST_F(TagsEditor, ChoosingAFileTakesItsFullPathAndACancelChangesNothing)
{
    const QString path = NewFile("a.mp3", F());
    choose(path);
    ASSERT_EQ(fakes::CommonDialog().openRequests.size(), 1);
    const platform::FileDialogRequest &request = fakes::CommonDialog().openRequests.first();
    EXPECT_EQ(request.title, "Open MP3 audio file");
    EXPECT_TRUE(request.filter.startsWith(QString("MP3 Audio Files (*.mp3)") + QChar(0) + "*.mp3"));
    EXPECT_EQ(editor->sSourceFile->toPlainText(), path);
    EXPECT_TRUE(editor->cmdApply->isEnabled());

    editor->txtArtist->setText("typed");
    fakes::CommonDialog().openAnswers.enqueue({});
    editor->cmdSelectFile_Click();
    EXPECT_EQ(editor->sSourceFile->toPlainText(), path);
    EXPECT_EQ(editor->txtArtist->text(), "typed");
    EXPECT_TRUE(editor->cmdApply->isEnabled());
}

TEST_F(TagsEditor, ApplyWritesEachModesTags)
{
    // ID3 v2: a 2048-byte tag area in front of the file
    QString path = NewFile("v2.mp3", F());
    mode("ID3 v2");
    choose(path);
    fill();
    EXPECT_EQ(apply(), "Done.");
    const fakes::MessageBoxCall done = fakes::MessageBox().calls.last();
    EXPECT_EQ(done.title, mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
    EXPECT_EQ(done.buttons, vbOKOnly | vbInformation);
    QByteArray bytes = Read(path);
    ASSERT_EQ(bytes.size(), 3048);
    EXPECT_EQ(bytes.left(2048), FilledV2Area());
    EXPECT_EQ(bytes.mid(2048), F());
    EXPECT_EQ(editor->cboGenre->currentIndex(), 9);

    // written again with another title: in place
    editor->txtTitle->setText("X");
    EXPECT_EQ(apply(), "Done.");
    bytes = Read(path);
    ASSERT_EQ(bytes.size(), 3048);
    EXPECT_EQ(bytes.mid(6, 4), Hex("00 00 0F 76"));
    EXPECT_EQ(bytes.mid(2048), F());
    cMP3ID3v2 v2;
    v2.SetMP3File(path);
    EXPECT_EQ(v2.Title(), "X");
    EXPECT_EQ(v2.Artist(), "A");

    // ID3 v1: 128 bytes after the file, the same 128 again on a second Apply; no track written
    path = NewFile("v1.mp3", F());
    mode("ID3 v1");
    choose(path);
    fill();
    EXPECT_EQ(apply(), "Done.");
    bytes = Read(path);
    ASSERT_EQ(bytes.size(), 1128);
    EXPECT_EQ(bytes.left(1000), F());
    EXPECT_EQ(bytes.mid(1000), FilledV1Block());
    EXPECT_EQ(apply(), "Done.");
    EXPECT_EQ(Read(path), bytes);

    // both: the v2 area in front, the v1 block behind
    path = NewFile("both.mp3", F());
    mode("ID3 v1+v2");
    choose(path);
    fill();
    EXPECT_EQ(apply(), "Done.");
    bytes = Read(path);
    ASSERT_EQ(bytes.size(), 3176);
    EXPECT_EQ(bytes.left(2048), FilledV2Area());
    EXPECT_EQ(bytes.mid(2048, 1000), F());
    EXPECT_EQ(bytes.mid(3048), FilledV1Block());
}

TEST_F(TagsEditor, AnEmptyFileIsRefusedBeforeAnyV2Tag)
{
    const QString path = NewFile("empty.mp3", QByteArray());
    choose(path);
    fill();
    EXPECT_EQ(apply(), path + " is not a valid MP3 file.(-2147217407)");
    EXPECT_EQ(fakes::MessageBox().calls.last().title, platform::AppTitle());
    EXPECT_EQ(Read(path), QByteArray());
}

TEST_F(TagsEditor, TheModeDecidesWhatIsReadAndAModeChangeReloads)
{
    // v1 artist "One", genre Rock and track 7; v2 artist "Two", no genre
    const QByteArray v2Tag = Tag(Frame("TPE1", Hex("00") + "Two") + Frame("TALB", Hex("00") + "Al"));
    const QString path = NewFile("a.mp3", v2Tag + F());
    {
        cMP3ID3v1 v1;
        v1.SetMP3File(path);
        v1.SetArtist("One");
        v1.SetTitle("T1");
        v1.SetGenre(17);
        v1.SetTrack(7);
        v1.Update();
    }
    choose(path);
    EXPECT_EQ(editor->txtArtist->text(), "Two");
    EXPECT_EQ(editor->txtTitle->text(), "T1");
    EXPECT_EQ(editor->txtAlbum->text(), "Al");
    EXPECT_EQ(editor->cboGenre->currentText(), "Rock");

    editor->txtArtist->setText("typed");
    mode("ID3 v1");
    EXPECT_EQ(editor->txtArtist->text(), "One");
    EXPECT_EQ(editor->txtAlbum->text(), "");
    EXPECT_EQ(editor->txtTrackNum->text(), "");
    mode("ID3 v2");
    EXPECT_EQ(editor->txtArtist->text(), "Two");
    EXPECT_EQ(editor->txtTitle->text(), "");
    EXPECT_EQ(editor->cboGenre->currentText(), "");

    // Apply in v1 mode leaves the v2 tag and the v1 track byte alone; "Rock" stays 17
    mode("ID3 v1");
    EXPECT_EQ(apply(), "Done.");
    const QByteArray bytes = Read(path);
    EXPECT_EQ(bytes.left(v2Tag.size()), v2Tag);
    EXPECT_EQ(bytes.right(3), Hex("00 07 11"));
}

struct GenreCase {
    const char *typed;
    int number;
    const char *shown;
};

TEST_F(TagsEditor, TheGenreBoxResolvesToTheEntryOfEqualName)
{
    const GenreCase cases[] = {
        {"Rock", 17, "Rock"}, {"rock", 17, "Rock"}, {"Folk", 80, "Folk"},           {"Pop / Folk", 53, "Pop / Folk"},
        {"Roc", 255, ""},     {"", 255, ""},        {"Synth Pop", 147, "Synth Pop"}};
    for (const GenreCase &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString path = NewFile("g.mp3", F());
        choose(path);
        editor->cboGenre->setEditText(c.typed);
        EXPECT_EQ(apply(), "Done.");
        EXPECT_EQ(editor->cboGenre->currentText(), c.shown);
        EXPECT_EQ(quint8(Read(path).back()), c.number);
        cMP3ID3v2 v2;
        v2.SetMP3File(path);
        EXPECT_EQ(v2.Genre(), c.number);
        EXPECT_EQ(v2.OtherGenreName(), c.number == 255 ? QString() : QString(c.shown));
    }
}

TEST_F(TagsEditor, AGenreHeldAsTextSurvivesWhileTheBoxStaysBlank)
{
    const QByteArray tcon = Frame("TCON", Hex("00") + "Trip-Hop");
    const QString path = NewFile("a.mp3", Tag(tcon + Frame("TIT2", Hex("00") + "Old")) + F());
    mode("ID3 v2");
    choose(path);
    EXPECT_EQ(editor->cboGenre->currentText(), "");
    editor->txtTitle->setText("New");
    EXPECT_EQ(apply(), "Done.");
    cMP3ID3v2 v2;
    v2.SetMP3File(path);
    EXPECT_EQ(v2.Title(), "New");
    ASSERT_EQ(v2.TagsInFrame("TCON"), 1);
    EXPECT_EQ(Read(path).mid(10, tcon.size()), tcon);

    // a genre chosen replaces it
    editor->cboGenre->setEditText("Jazz");
    EXPECT_EQ(apply(), "Done.");
    v2.SetMP3File(path);
    EXPECT_EQ(v2.Genre(), 8);
    EXPECT_EQ(v2.OtherGenreName(), "Jazz");

    // a shown genre cleared by the user goes
    choose(path);
    EXPECT_EQ(editor->cboGenre->currentText(), "Jazz");
    editor->cboGenre->setEditText("");
    EXPECT_EQ(apply(), "Done.");
    v2.SetMP3File(path);
    EXPECT_EQ(v2.Genre(), 255);
}

// The genre box shows a name of the list, or in "ID3 v1+v2" mode the ID3v1 genre, where the
// ID3v2 tag holds a text of its own; an Apply with the box untouched keeps that text, and a
// genre the user typed or picked replaces it.
TEST_F(TagsEditor, AnUntouchedGenreBoxKeepsTheID3v2GenreInEveryMode)
{
    struct Case {
        const char *genre;
        const char *shownV2, *shownV1V2; // what the box shows
    };
    const Case cases[] = {
        {"Rock;Blues", "", "Blues"},      {"Soundtrack|OST", "", "Blues"}, {"House", "", "Blues"},
        {"General Holiday", "", "Blues"}, {"(17)X", "Rock", "Rock"},       {"(17)", "Rock", "Rock"},
    };
    // an ID3v1 tag whose genre is 0, "Blues"
    const QByteArray v1 = QByteArray("TAG") + QByteArray(122, ' ') + Hex("00 00 00");
    for (const Case &c : cases) {
        for (const char *entry : {"ID3 v2", "ID3 v1+v2"}) {
            SCOPED_TRACE(std::string(c.genre) + ", " + entry);
            const bool both = QByteArray(entry) == "ID3 v1+v2";
            const QByteArray tcon = Frame("TCON", Hex("00") + c.genre);
            const QString path = NewFile("a.mp3", Tag(tcon + Frame("TIT2", Hex("00") + "Old")) + F() + v1);
            mode(entry);
            choose(path);
            EXPECT_EQ(editor->cboGenre->currentText(), both ? c.shownV1V2 : c.shownV2);
            editor->txtTitle->setText("New");
            EXPECT_EQ(apply(), "Done.");
            EXPECT_EQ(Read(path).mid(10, tcon.size()), tcon);
            EXPECT_EQ(ViewOf(path).title, "New");

            // picked, also the entry the box already shows
            const int shown = editor->cboGenre->currentIndex();
            emit editor->cboGenre->activated(shown);
            EXPECT_EQ(apply(), "Done.");
            cMP3ID3v2 v2;
            v2.SetMP3File(path);
            EXPECT_EQ(v2.TagsInFrame("TCON"), 1);
            EXPECT_EQ(v2.Genre(), quint8(editor->cboGenre->itemData(shown).toInt()));
            EXPECT_EQ(v2.OtherGenreName(), editor->cboGenre->itemText(shown));

            // typed
            choose(path);
            editor->cboGenre->lineEdit()->clear();
            QTest::keyClicks(editor->cboGenre->lineEdit(), "Jazz");
            EXPECT_EQ(apply(), "Done.");
            v2.SetMP3File(path);
            EXPECT_EQ(v2.Genre(), 8);
            EXPECT_EQ(v2.OtherGenreName(), "Jazz");
        }
    }
}

// A tag whose frames end at bytes that are no frame: Apply says so and changes neither tag.
TEST_F(TagsEditor, ATagThatCannotBeReadWholeIsLeftAsItIs)
{
    const QByteArray v1 = QByteArray("TAG") + QByteArray(122, ' ') + Hex("00 00 11");
    const QByteArray bytes =
        Tag(Frame("TIT2", Hex("00") + "Old") + Hex("54 50 45 31 00 00 10 00 00 00") + "Band", 3, 32) + F() + v1;
    const QString path = NewFile("a.mp3", bytes);
    for (const char *entry : {"ID3 v2", "ID3 v1+v2"}) {
        SCOPED_TRACE(entry);
        mode(entry);
        choose(path);
        EXPECT_EQ(editor->txtTitle->text(), "Old");
        editor->txtTitle->setText("New");
        EXPECT_EQ(apply(),
                  path + " holds an ID3v2 tag whose frames cannot all be read. The tag was left as it is.("
                      + QString::number(ID3Error::ERR_TAG_NOT_READ_WHOLE) + ")");
        EXPECT_EQ(Read(path), bytes);
    }
}

TEST_F(TagsEditor, TagLibReadsWhatTheEditorWroteIntoARealEncode)
{
    const QString path = fixtures::WriteMp3(testenv::NewFolder("enc") + "tone.mp3", 44100, 2, 1.0, 128);
    ASSERT_FALSE(path.isEmpty());
    const qint64 before = QFile(path).size();
    choose(path);
    fill();
    editor->txtAlbum->setText("Album");
    editor->txtOriginalArtist->setText("Orig");
    editor->txtLyric->setPlainText("La la");
    EXPECT_EQ(apply(), "Done.");
    EXPECT_GT(QFile(path).size(), before);

    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(file.hasID3v2Tag());
    ASSERT_TRUE(file.hasID3v1Tag());
    TagLib::ID3v2::Tag *v2 = file.ID3v2Tag();
    EXPECT_EQ(Q(v2->artist()), "A");
    EXPECT_EQ(Q(v2->title()), "Song");
    EXPECT_EQ(Q(v2->album()), "Album");
    EXPECT_EQ(v2->year(), 2001u);
    EXPECT_EQ(v2->track(), 3u);
    EXPECT_EQ(Q(v2->genre()), "Jazz");
    EXPECT_EQ(Q(file.ID3v1Tag()->title()), "Song");
    EXPECT_EQ(file.ID3v1Tag()->genreNumber(), 8u);
    ASSERT_NE(file.audioProperties(), nullptr);
    EXPECT_EQ(file.audioProperties()->sampleRate(), 44100);
    EXPECT_GE(file.audioProperties()->lengthInMilliseconds(), 900);

    // and the editor reads it back as it wrote it
    editor->txtArtist->setText("typed");
    choose(path);
    EXPECT_EQ(editor->txtArtist->text(), "A");
    EXPECT_EQ(editor->txtOriginalArtist->text(), "Orig");
    EXPECT_EQ(editor->txtLyric->toPlainText(), "La la");
    EXPECT_EQ(editor->cboGenre->currentText(), "Jazz");
}

// Tag files as other programs write them, each through a read and an Apply in both modes that
// write the ID3v2 tag: the editor shows their fields, TagLib then reads what the editor shows,
// and the frames the editor does not show are kept byte for byte, as is the audio.
TEST_F(TagsEditor, TagFilesOfOtherProgramsKeepEveryFrameAndTagLibReadsWhatTheEditorShows)
{
    const QByteArray txxx = Hex("00") + "MOOD" + Hex("00") + "calm";
    const QByteArray priv = QByteArray("www.example.org\0\x01\x02\x03", 19);
    const QByteArray apic = Hex("00") + "image/png" + Hex("00 03 00") + QByteArray("\x89PNG\r\n\x1a\n\0\0\xFF\xFF", 12);
    const auto frames = [&](int version, const QByteArray &lyrics) {
        return Frame("TIT2", Hex("00") + "Song", version) + Frame("TPE1", Hex("00") + "Band", version)
            + Frame("TALB", Hex("00") + "Album", version) + Frame("TRCK", Hex("00") + "4/12", version)
            + Frame(version == 4 ? "TDRC" : "TYER", Hex("00") + "2004", version)
            + Frame("TCON", Hex("00") + "(8)", version) + Frame("COMM", Hex("00") + "eng" + Hex("00") + "Nice", version)
            + Frame("USLT", lyrics, version) + Frame("TXXX", txxx, version) + Frame("PRIV", priv, version)
            + Frame("APIC", apic, version);
    };
    const QByteArray lyrics = Hex("00") + "eng" + Hex("00") + "La la";
    const QByteArray audio = MpegFrames(60, true);
    const QByteArray ownFrame = Frame("Date", Hex("00") + "2004-01-02");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"the extended-header flag without an extended header", Tag(frames(4, lyrics), 4, 64, 0x40) + audio},
        {"a tag behind the audio", audio + Tag(frames(3, lyrics), 3, 64)},
        {"lyrics without a language, as this program wrote them",
         Tag(frames(3, Hex("00 00") + "La la"), 3, 64) + audio},
        {"a frame with an ID of its writer's own first", Tag(ownFrame + frames(3, lyrics), 3, 64) + audio},
        {"the same in a tag behind the audio, before an ID3v1 tag",
         audio + Tag(ownFrame + frames(3, lyrics), 3, 64) + QByteArray("TAG") + QByteArray(125, '\0')},
    };
    for (const Case &c : cases) {
        for (const char *entry : {"ID3 v2", "ID3 v1+v2"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + entry);
            const QString path = NewFile("other.mp3", c.bytes);
            mode(entry);
            choose(path);
            EXPECT_EQ(editor->txtTitle->text(), "Song");
            EXPECT_EQ(editor->txtArtist->text(), "Band");
            EXPECT_EQ(editor->txtAlbum->text(), "Album");
            EXPECT_EQ(editor->txtYear->text(), "2004");
            EXPECT_EQ(editor->txtTrackNum->text(), "4/12");
            EXPECT_EQ(editor->cboGenre->currentText(), "Jazz");
            EXPECT_EQ(editor->txtDescription->toPlainText(), "Nice");
            EXPECT_EQ(editor->txtLyric->toPlainText(), "La la");
            editor->txtTitle->setText("New title");
            EXPECT_EQ(apply(), "Done.");

            choose(path);
            EXPECT_EQ(editor->txtTitle->text(), "New title");
            EXPECT_EQ(editor->txtAlbum->text(), "Album");
            const TagLibView read = ViewOf(path);
            EXPECT_TRUE(read.hasV2);
            EXPECT_EQ(read.title, editor->txtTitle->text());
            EXPECT_EQ(read.artist, editor->txtArtist->text());
            EXPECT_EQ(read.album, editor->txtAlbum->text());
            EXPECT_EQ(QString::number(read.year), editor->txtYear->text());
            EXPECT_EQ(QString::number(read.track), editor->txtTrackNum->text().section('/', 0, 0));
            EXPECT_EQ(read.genre, editor->cboGenre->currentText());
            EXPECT_EQ(read.comment, editor->txtDescription->toPlainText());
            EXPECT_EQ(read.lyrics, editor->txtLyric->toPlainText());

            const QByteArray bytes = Read(path);
            EXPECT_EQ(bytes.left(3), "ID3");
            const qint64 area = !bytes.startsWith("ID3")
                ? 0
                : 10 + (qint64(bytes.at(6)) << 21 | qint64(bytes.at(7)) << 14 | qint64(bytes.at(8)) << 7 | bytes.at(9));
            for (const QByteArray &kept : {Frame("TXXX", txxx), Frame("PRIV", priv), Frame("APIC", apic)})
                EXPECT_TRUE(bytes.left(area).contains(kept)) << kept.left(4).constData();
            EXPECT_EQ(bytes.left(area).contains(ownFrame), c.bytes.contains(ownFrame));
            EXPECT_EQ(bytes.mid(area, audio.size()), audio);
            const bool v1Before = c.bytes.right(128).startsWith("TAG");
            EXPECT_EQ(bytes.size(), area + audio.size() + (QByteArray(entry) == "ID3 v1+v2" || v1Before ? 128 : 0));
        }
    }
}

// Tags whose boxes show less than their frames hold: an Apply with no box changed leaves every frame
// as the file holds it, and TagLib and FFmpeg read the same before and after; a changed box writes
// its field alone.
TEST_F(TagsEditor, AnApplyWithNoBoxChangedKeepsWhatTheBoxesDoNotShow)
{
    const QByteArray audio = MpegFrames(40);
    struct Case {
        const char *name;
        QByteArray tag;
        const char *artist, *year;
    };
    const Case cases[] = {
        {"two links and two lyrics",
         Tag(Frame("TIT2", Hex("00") + "Song") + Frame("WXXX", Hex("00") + "userUrl" + Hex("00") + "http://a.user.url")
                 + Frame("WXXX", Hex("00 00") + "http://b.url")
                 + Frame("USLT", Hex("00") + "eng" + Hex("00") + "English words")
                 + Frame("USLT", Hex("00") + "deu" + Hex("00") + "Deutsche Worte"),
             3, 64),
         "", ""},
        {"a recording time of version 2.4 with a blank",
         Tag(Frame("TIT2", Hex("00") + "Song", 4) + Frame("TDRC", Hex("00") + "2010-05-11 12:00", 4), 4, 64), "",
         "2010"},
        {"a date of version 2.4 beside its year",
         Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TYER", Hex("00") + "2010")
                 + Frame("TDRC", Hex("00") + "2010-05-11"),
             3, 64),
         "", "2010"},
        {"several artists in one frame",
         Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", QByteArray("\0Artist A\0Artist B\0Artist C", 27)), 3,
             64),
         "Artist A/Artist B/Artist C", ""},
        {"two artist frames",
         Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", Hex("00") + "First")
                 + Frame("TPE1", Hex("00") + "Second"),
             3, 64),
         "Second", ""},
    };
    for (const Case &c : cases) {
        for (const char *entry : {"ID3 v2", "ID3 v1+v2"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + entry);
            const QString path = NewFile("kept.mp3", c.tag + audio);
            const TagLibView taglibBefore = ViewOf(path);
            const FfprobeView ffmpegBefore = FfprobeOf(path);
            ASSERT_TRUE(ffmpegBefore.ran);
            mode(entry);
            choose(path);
            EXPECT_EQ(editor->txtTitle->text(), "Song");
            EXPECT_EQ(editor->txtArtist->text(), c.artist);
            EXPECT_EQ(editor->txtYear->text(), c.year);
            EXPECT_EQ(apply(), "Done.");

            const TagLibView taglibAfter = ViewOf(path);
            EXPECT_EQ(taglibAfter.frames, taglibBefore.frames);
            const FfprobeView ffmpegAfter = FfprobeOf(path);
            EXPECT_EQ(ffmpegAfter.warnings, "");
            EXPECT_EQ(ffmpegAfter.tags, ffmpegBefore.tags);
            EXPECT_TRUE(Read(path).contains(audio));
            // nothing the editor shows was left out of the tag it wrote
            choose(path);
            EXPECT_EQ(editor->txtArtist->text(), c.artist);
            EXPECT_EQ(editor->txtYear->text(), c.year);

            // a changed box writes its field, and the frames of every other box stay
            editor->txtTitle->setText("Edited");
            EXPECT_EQ(apply(), "Done.");
            const TagLibView taglibEdited = ViewOf(path);
            EXPECT_EQ(taglibEdited.title, "Edited");
            const auto withoutTitle = [](QList<TagLibFrame> frames) {
                frames.removeIf([](const TagLibFrame &f) { return f.id == "TIT2"; });
                return frames;
            };
            EXPECT_EQ(withoutTitle(taglibEdited.frames), withoutTitle(taglibBefore.frames));
            // and a box changed back to what the read showed writes again
            editor->txtTitle->setText("Song");
            EXPECT_EQ(apply(), "Done.");
            EXPECT_EQ(ViewOf(path).title, "Song");
        }
    }
}

// A box that shows the ID3v1 field in place of a missing ID3v2 one writes it into both tags, and
// an empty box over a missing field adds no frame.
TEST_F(TagsEditor, AnUntouchedBoxFilledFromTheID3v1TagWritesItIntoTheID3v2Tag)
{
    const QByteArray v1 =
        QByteArray("TAG") + Padded("", 30) + Padded("One", 30) + QByteArray(62, ' ') + Hex("00 00 FF");
    const QString path = NewFile("a.mp3", Tag(Frame("TIT2", Hex("00") + "Song"), 3, 64) + F() + v1);
    choose(path);
    EXPECT_EQ(editor->txtArtist->text(), "One");
    EXPECT_EQ(apply(), "Done.");
    cMP3ID3v2 v2;
    v2.SetMP3File(path);
    EXPECT_EQ(v2.Artist(), "One");
    EXPECT_EQ(v2.Title(), "Song");
    QStringList ids;
    for (int i = 1; i <= v2.FrameCount(); ++i)
        ids << v2.Frame(i);
    EXPECT_EQ(ids, QStringList({"TIT2", "TPE1"}));
}

// An ID3v1 tag whose fields differ from every ID3v2 field of the tests below.
QByteArray OtherV1Tag()
{
    return QByteArray("TAG") + Padded("V1 Title", 30) + Padded("V1 Artist", 30) + Padded("V1 Album", 30) + "1999"
        + Padded("V1 Comment", 28) + Hex("00 00 FF");
}

// Compressed frames behind the boxes, beside an ID3v1 tag: the boxes show their values, and an Apply
// with no box changed keeps a version 2.3 tag's frames byte for byte (still compressed) and writes
// a version 2.4 tag's inflated, which TagLib and FFmpeg read as they read the original. A changed
// box writes its field alone.
TEST_F(TagsEditor, ACompressedFrameBehindABoxShowsItsValueAndAnUntouchedApplyKeepsIt)
{
    const QByteArray audio = MpegFrames(40);
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const auto compressed = [version](const QByteArray &id, const QByteArray &data) {
            return version == 3 ? Compressed23(id, data) : Compressed24(id, data);
        };
        const QByteArray frames = compressed("TPE1", Hex("00") + "Full Artist Name")
            + compressed("TIT2", Hex("00") + "The Full Title Of The Song")
            + compressed("TALB", Hex("00") + "The Full Album Name")
            + compressed(version == 3 ? "TYER" : "TDRC", Hex("00") + "2004")
            + compressed("COMM", Hex("00") + "eng" + Hex("00") + "The full comment");
        const QString path = NewFile("compressed.mp3", Tag(frames, version, 64) + audio + OtherV1Tag());
        const TagLibView taglibBefore = ViewOf(path);
        const FfprobeView ffmpegBefore = FfprobeOf(path);
        ASSERT_TRUE(ffmpegBefore.ran);

        mode("ID3 v1+v2");
        choose(path);
        EXPECT_EQ(editor->txtArtist->text(), "Full Artist Name");
        EXPECT_EQ(editor->txtTitle->text(), "The Full Title Of The Song");
        EXPECT_EQ(editor->txtAlbum->text(), "The Full Album Name");
        EXPECT_EQ(editor->txtYear->text(), "2004");
        EXPECT_EQ(editor->txtDescription->toPlainText(), "The full comment");
        EXPECT_EQ(apply(), "Done.");

        QList<QByteArray> written = WholeFrames23(Read(path));
        if (version == 3) {
            EXPECT_EQ(written, WholeFrames23(Tag(frames)));
        } else {
            ASSERT_EQ(written.size(), 5);
            for (const QByteArray &frame : written)
                EXPECT_EQ(frame.mid(8, 2), Hex("00 00")) << frame.left(4).constData();
        }
        const TagLibView taglibAfter = ViewOf(path);
        for (const TagLibView *taglib : {&taglibBefore, &taglibAfter}) {
            EXPECT_EQ(taglib->title, "The Full Title Of The Song");
            EXPECT_EQ(taglib->artist, "Full Artist Name");
            EXPECT_EQ(taglib->album, "The Full Album Name");
            EXPECT_EQ(taglib->year, 2004u);
            EXPECT_EQ(taglib->comment, "The full comment");
        }
        EXPECT_EQ(taglibAfter.v1Title, "The Full Title Of The Song");
        const FfprobeView ffmpegAfter = FfprobeOf(path);
        EXPECT_EQ(ffmpegAfter.warnings, ffmpegBefore.warnings);
        EXPECT_EQ(ffmpegAfter.tags, ffmpegBefore.tags);

        editor->txtTitle->setText("Edited");
        EXPECT_EQ(apply(), "Done.");
        QList<QByteArray> edited = WholeFrames23(Read(path));
        ASSERT_EQ(edited.size(), 5);
        EXPECT_EQ(edited.takeLast(), Frame("TIT2", Hex("00") + "Edited"));
        written.removeAt(1);
        EXPECT_EQ(edited, written);
    }
}

// Frames the editor cannot show (data that do not inflate, encryption) are still there: the boxes
// show the ID3v1 fields in their place, and an Apply with no box changed writes none of them over
// those frames. A tag whose frames inflate to more than a tag may hold is left unread: an Apply
// writes neither tag, and says why.
TEST_F(TagsEditor, AFrameThatCannotBeShownKeepsItsBoxFromWritingTheID3v1FieldOverIt)
{
    const QByteArray audio = MpegFrames(40);
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &, const QByteArray &)> frame;
        QByteArray first;    // in front of the others
        const char *refusal; // what Apply says instead of "Done."
    };
    const Case cases[] = {
        {"data that do not inflate",
         [](const QByteArray &id, const QByteArray &data) {
             return Frame(id, BigEndian(quint32(data.size()), 4) + "not zlib data", 3, 0x0080);
         },
         {},
         nullptr},
        {"more than a tag may inflate to",
         [](const QByteArray &id, const QByteArray &data) { return Compressed23(id, data); },
         Compressed23("PRIV", QByteArray("owner\0", 6) + QByteArray(5 << 20, 'x')), kTagInflatesTooFar},
        {"encrypted",
         [](const QByteArray &id, const QByteArray &data) { return Frame(id, Hex("80") + data, 3, 0x0040); },
         {},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray frames = c.first + c.frame("TPE1", Hex("00") + "Artist") + c.frame("TIT2", Hex("00") + "Title")
            + c.frame("TALB", Hex("00") + "Album") + c.frame("TYER", Hex("00") + "2004")
            + c.frame("COMM", Hex("00") + "eng" + Hex("00") + "Comment");
        const QString path = NewFile("hidden.mp3", Tag(frames, 3, 64) + audio + OtherV1Tag());
        const TagLibView taglibBefore = ViewOf(path);

        choose(path);
        EXPECT_EQ(editor->txtArtist->text(), "V1 Artist");
        EXPECT_EQ(editor->txtTitle->text(), "V1 Title");
        EXPECT_EQ(editor->txtAlbum->text(), "V1 Album");
        EXPECT_EQ(editor->txtYear->text(), "1999");
        EXPECT_EQ(editor->txtDescription->toPlainText(), "V1 Comment");
        const QByteArray before = Read(path);
        if (c.refusal) {
            EXPECT_EQ(apply(), path + c.refusal);
            EXPECT_EQ(Read(path), before);
            continue;
        }
        EXPECT_EQ(apply(), "Done.");
        EXPECT_EQ(WholeFrames23(Read(path)), WholeFrames23(Tag(frames)));
        EXPECT_EQ(ViewOf(path).frames, taglibBefore.frames);
    }
}

// Costly tags beside and inside the ID3v2 tag. An APEv2 tag of more items than any real one behind
// the sound is no tag of the editor's: the boxes show the ID3v2 frames (a compressed one inflated)
// and an Apply keeps the APE tag byte for byte. Frames that would inflate past what a tag may
// (lyrics of 64 MiB, a cover of 5 MB) leave the whole ID3v2 tag unread: an Apply writes nothing
// and says why.
TEST_F(TagsEditor, CostlyTagsBesideOrInsideTheID3v2TagNeverReachTheBoxes)
{
    const QByteArray ape = hostile::WithEntries(".mp3", taggate::kMaxEntries + 1, "APE title", "APE artist");
    const QByteArray plain = Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", Hex("00") + "Singer");
    const struct {
        const char *name;
        QByteArray frame;
        const char *title, *artist, *comment;
        const char *refusal; // what Apply says instead of "Done."
    } cases[] = {
        {"a compressed comment of a real size", Compressed23("COMM", Hex("00") + "eng" + Hex("00") + "Comment"), "Song",
         "Singer", "Comment", nullptr},
        {"lyrics that inflate to 64 MiB",
         Compressed23("USLT", Hex("00") + "eng" + Hex("00") + QByteArray(64 << 20, 'l')), "", "", "",
         kTagInflatesTooFar},
        {"a cover that inflates to 5 MB",
         Compressed23("APIC", Hex("00") + "image/jpeg" + Hex("00 03 00") + QByteArray(5 << 20, 'p')), "", "", "",
         kTagInflatesTooFar},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("costly.mp3", Tag(plain + c.frame, 3, 64) + ape);
        choose(path);
        EXPECT_EQ(editor->txtTitle->text(), c.title);
        EXPECT_EQ(editor->txtArtist->text(), c.artist);
        EXPECT_EQ(editor->txtDescription->toPlainText(), c.comment);
        EXPECT_EQ(editor->txtLyric->toPlainText().size(), 0); // its length: a fault would show megabytes
        editor->txtTitle->setText("Edited");
        const QByteArray before = Read(path);
        if (c.refusal) {
            EXPECT_EQ(apply(), path + c.refusal);
            EXPECT_EQ(Read(path), before);
            continue;
        }
        EXPECT_EQ(apply(), "Done.");
        const QByteArray after = Read(path);
        EXPECT_TRUE(after.contains(Frame("TIT2", Hex("00") + "Edited")));
        // the ID3v1 tag of this mode goes behind it
        EXPECT_TRUE(after.chopped(128).endsWith(ape));
        EXPECT_TRUE(after.right(128).startsWith("TAG"));
    }
}

// An MP3 stream in a WAVE file keeps its ID3v2 tag in a chunk, and that tag holds every field. In
// "ID3 v1+v2" mode no ID3v1 tag goes behind the chunks, where it would stand outside the wrapper's
// size and be walked as a chunk: the chunks still end where the file ends, and Apply says "Done.".
// "ID3 v1" mode, which has only that tag to write, says so and leaves the file as it is.
TEST_F(TagsEditor, AWrappedFileGetsNoID3v1TagBehindItsChunks)
{
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song"), 3, 16);
    for (const Wrapper &w : {kRiff, kRifx, kRf64, kBw64}) {
        SCOPED_TRACE(w.magic);
        const QString path =
            NewFile("wrapped.mp3",
                    Wrapped(w,
                            WrappedChunk(w, "fmt ", Mp3Format(w)) + WrappedChunk(w, "data", MpegFrames(40))
                                + WrappedChunk(w, "id3 ", tag)));
        mode("ID3 v1+v2");
        choose(path);
        EXPECT_EQ(editor->txtTitle->text(), "Song");
        fill();
        editor->txtTitle->setText("Edited");
        EXPECT_EQ(apply(), "Done.");
        const QByteArray written = Read(path);
        EXPECT_FALSE(WrappedChunks(w, written).isEmpty()) << "the chunks do not end where the file ends";
        cMP3ID3v2 v2;
        v2.SetMP3File(path);
        EXPECT_EQ(v2.Title(), "Edited");
        EXPECT_EQ(v2.Artist(), "A");

        mode("ID3 v1");
        choose(path);
        editor->txtTitle->setText("Other");
        EXPECT_EQ(apply(),
                  path
                      + " is a RIFF file, which keeps its tags in a chunk and has no place for an ID3v1 "
                        "tag. The file was left as it is.(-2147217404)");
        EXPECT_EQ(Read(path), written);
    }
}

class TagsEditorOpener : public fixtures::MainListsTest
{};

TEST_F(TagsEditorOpener, TheMainWindowShowsOneModelessEditor)
{
    open();
    command("MP3 Tags Editor");
    g_frmMP3TagsEditor *first = platform::Forms::loaded<g_frmMP3TagsEditor>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parentWidget(), nullptr);
    first->hide();
    command("MP3 Tags Editor");
    EXPECT_EQ(platform::Forms::loaded<g_frmMP3TagsEditor>(), first);
    EXPECT_TRUE(first->isVisible());
    first->cmdClose_Click();
    EXPECT_EQ(platform::Forms::loaded<g_frmMP3TagsEditor>(), nullptr);
}

} // namespace
