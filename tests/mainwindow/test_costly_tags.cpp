// Files whose tags hold more entries than any real tag, met where the main window opens them:
// adding files, loading a list, selecting a row. Each keeps its sound and its tags go unread; a file
// of more Ogg streams side by side than the program reads is refused, saying so; the files beside
// them are read as ever.
#include "engines/PlayerEngine.h"
#include "engines/taggate/TagLimits.h"
#include "platform/cToolbar.h"
#include "support/HostileFiles.h"
#include "support/MainListsFixture.h"

#include <QFileInfo>
#include <QToolButton>

using namespace ItemRow;

namespace {

class CostlyTags : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        audio = testenv::NewFolder("costly");
        ogg = costly("costly.ogg");
        wav = costly("costly.wav");
        mp3 = costly("costly.mp3");
        fine = testenv::WriteFile(audio + "fine.wav", hostile::WithEntries(".wav", 2, "Fine title", "Fine artist"));
        damaged = testenv::WriteFile(audio + "damaged.ogg", hostile::OggWithStreamsBeside(65));
    }

    // One entry more than a tag is read with, a title and an artist among them.
    QString costly(const char *name) const
    {
        const QByteArray kind = "." + QFileInfo(QString::fromUtf8(name)).suffix().toLatin1();
        return testenv::WriteFile(
            audio + name, hostile::WithEntries(kind, taggate::kMaxEntries + 1, "Costly title", "Costly artist"));
    }

    // The tag cells of a row: album, artist, comment, genre, year, title, track.
    QStringList tagsOf(int row) const
    {
        QStringList out;
        for (int c = COL_TAG_ALBUM; c <= COL_TAG_TRACK; ++c)
            out << cell(row, c);
        return out;
    }
    static QStringList noTags() { return QStringList(7, QString()); }
    static QStringList fineTags() { return {"", "Fine artist", "", "", "", "Fine title", ""}; }

    // A list file of records naming the files.
    void writeRecords(const QStringList &files)
    {
        QString text;
        for (const QString &file : files)
            text += "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + QFileInfo(file).fileName()
                + "</Item Name><COL_FILE>" + file + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
        testenv::WriteFile(folder + "Songs.flst", (text + "\r\n").toUtf8());
    }

    // The value of the info grid's row of that name.
    QString info(const char *name) const
    {
        for (int r = 1; r <= main->cGridInfo->Rows(); ++r)
            if (main->cGridInfo->CellText(r, 1) == QLatin1String(name))
                return main->cGridInfo->CellText(r, 2);
        return "(none)";
    }

    QString audio, ogg, wav, mp3, fine, damaged;
    const QString kDamaged = "The file holds more than 16 streams side by side, more than the program reads.";
};

TEST_F(CostlyTags, AddingAddsEachFileWithItsTagsUnreadAndRefusesTheDamagedOne)
{
    testenv::WriteFile(folder + "Mine.flst", "");
    open();
    fakes::CommonDialog().openAnswers.enqueue({ogg, damaged, wav, mp3, fine});
    command("Add Files");

    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "Cannot add " + damaged);
    ASSERT_EQ(names(), QStringList({"costly.ogg", "costly.wav", "costly.mp3", "fine.wav"}));
    // their sound as it is: half a second, a second (not the MPEG audio stretched over the APE tag)
    EXPECT_EQ(cell(1, COL_TIME), "00:00:00");
    EXPECT_EQ(cell(3, COL_TIME), "00:00:01");
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(tagsOf(row), noTags()) << row;
    EXPECT_EQ(tagsOf(4), fineTags());
}

TEST_F(CostlyTags, LoadingAListReadsEveryFileAgainAndLeavesOutTheDamagedOne)
{
    writeRecords({ogg, damaged, wav, mp3, fine});
    const QByteArray stored = testenv::ReadFile(folder + "Songs.flst");
    open();

    ASSERT_EQ(names(), QStringList({"costly.ogg", "costly.wav", "costly.mp3", "fine.wav"}));
    EXPECT_EQ(cell(3, COL_TIME), "00:00:01");
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(tagsOf(row), noTags()) << row;
    EXPECT_EQ(tagsOf(4), fineTags());
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(testenv::ReadFile(folder + "Songs.flst"), stored);
}

TEST_F(CostlyTags, ARowWhoseOggFileTurnedDamagedShowsNoSoundFactsAndPlayTellsWhy)
{
    // the list as it was made, its second file then a plain Ogg file
    const QString song = testenv::WriteFile(audio + "song.ogg", hostile::PlainOgg());
    writeRecords({fine, song});
    open();
    ASSERT_EQ(names(), QStringList({"fine.wav", "song.ogg"}));
    main->cGrid1->SetSelectedRow(2);
    ASSERT_EQ(info("Samples"), "8000");

    // since then the file has become one of more streams side by side than any real file has
    testenv::WriteFile(song, testenv::ReadFile(damaged));
    main->cGrid1->SetSelectedRow(1);
    main->cGrid1->SetSelectedRow(2);
    EXPECT_EQ(info("Samples"), "0");
    EXPECT_EQ(info("Bitrate"), "0");
    EXPECT_EQ(info("Item"), "2");

    main->tlbrPlayButtons->Button(main->tlbrPlayButtons->ButtonIndex("Play"))->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "\"" + song + "\" cannot be played.\r\n\r\n" + kDamaged);
    EXPECT_FALSE(main->PlayerEngine1->IsPlaying());
}

} // namespace
