// The audio CD duplicator over the real reader and writer: a CD image copied into a writer folder
// and read back with libcdio, a disc that is not blank, a track that cannot be read, and the
// temporary folder.
#include "cd/DuplicatorFixture.h"

#include "engines/AudioCdBurnerEngine.h"
#include "support/CdImageFixture.h"
#include "support/EngineEvents.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using fixtures::DuplicatorTest;

namespace {

// Returns the index of the first entry whose text contains text, or -1 when none does.
int entryWith(const QComboBox *box, const QString &text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).contains(text))
            return i;
    return -1;
}

// Each test gets a fresh images folder holding a three-track audio image, plus an empty folder the
// writer lists as a drive.
class DuplicatorCopy : public DuplicatorTest
{
protected:
    void SetUp() override
    {
        DuplicatorTest::SetUp();
        images = testenv::NewFolder("images");
        // Three audio tracks, each built with a different second value.
        cue = fixtures::MakeCdImage(images, "source", {{true, 75}, {true, 110}, {true, 40}});
        writerFolder = testenv::NewFolder("writer");
    }

    // The window with the image and the writer folder chosen.
    void openOnImage()
    {
        // Both paths are listed. The source entry is then found by the image's file name and the
        // writer entry by the folder's last path part.
        openReal({cue, writerFolder});
        form->cboDevices->setCurrentIndex(entryWith(form->cboDevices, "source.cue"));
        form->cboDrv->setCurrentIndex(entryWith(form->cboDrv, QDir(writerFolder).dirName()));
        // The message prints the status line, so a failed source check shows its reason.
        ASSERT_TRUE(form->cmdConvert->isEnabled()) << form->lblCDStatus->text().toStdString();
    }

    QString images, cue, writerFolder;
};

} // namespace

TEST_F(DuplicatorCopy, CopiesTheDiscTrackForTrackAndCloses)
{
    openOnImage();
    EXPECT_EQ(form->lblCDStatus->text(), "OK: 3 CDA tracks");
    EXPECT_EQ(form->lblDiskCapacity->text(), "80 Min");
    // Reading the source image back gives the reference PCM of each track and its sector count for
    // the comparisons below.
    const fixtures::CdImageRead source = fixtures::ReadCdImage(cue);
    ASSERT_EQ(source.tracks, 3);

    // what the rip left for the burn, looked at when the writer is done
    QList<QByteArray> ripped;
    // The WAVs are read when the writer reports Finished, because the temporary folder is empty
    // once the copy has ended, as checked further down.
    QObject::connect(form->AudioCdBurnerEngine1, &AudioCdBurnerEngine::Finished, form, [&] {
        for (int n = 1; n <= 3; ++n)
            ripped << fixtures::WavData(duptmp() + QString::number(n) + ".wav");
    });
    ASSERT_TRUE(duplicate());
    // form becomes null when the window deletes itself after a successful copy.
    EXPECT_TRUE(form.isNull()) << "the window stays open after a copy";
    ASSERT_EQ(ripped.size(), 3);
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(ripped.at(t) == source.pcm.at(t)) << "track " << t + 1;

    // The writer leaves disc.cue in its folder, read back the same way as the source.
    const fixtures::CdImageRead copy = fixtures::ReadCdImage(writerFolder + "disc.cue");
    ASSERT_EQ(copy.tracks, 3);
    EXPECT_EQ(copy.sectors, source.sectors);
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(copy.pcm.at(t) == source.pcm.at(t)) << "track " << t + 1;
    EXPECT_EQ(QDir(duptmp()).entryList(QDir::Files), QStringList());
    // The message box text is padded with trailing spaces; the balloon's is not.
    EXPECT_EQ(boxes(), QStringList({"Done.                   "}));
    EXPECT_EQ(balloons(), QStringList({"Done."}));
}

TEST_F(DuplicatorCopy, ADiscThatIsNotBlankAsksAgainAndCancelWritesNothing)
{
    // A cue file already in the writer folder makes the writer find a disc that is not blank,
    // shown by the bold state label.
    testenv::WriteFile(writerFolder + "disc.cue", "FILE \"disc.bin\" BINARY\r\n");
    openOnImage();
    EXPECT_TRUE(form->lblState->font().bold());
    // OK retries the blank check, which fails again and asks a second time. Cancel then ends the
    // run, so exactly two prompts appear.
    fakes::MessageBox().answers.enqueue(vbOK);
    fakes::MessageBox().answers.enqueue(vbCancel);
    ASSERT_TRUE(duplicate());
    ASSERT_FALSE(form.isNull());
    // The prompt names the drive by the first character of the writer entry's text.
    const QString insert = QString::fromUtf8("Insert an empty media to drive ") + form->cboDrv->currentText().left(1)
        + " then click on 'OK'.\r\n\r\nClick on cancel in order to cancel the burn proccess.";
    EXPECT_EQ(boxes(), QStringList({insert, insert}));
    EXPECT_EQ(fakes::MessageBox().calls.value(0).buttons, vbOKCancel | vbInformation);
    // Only the file written before the run remains, so the cancelled burn wrote nothing.
    EXPECT_EQ(QDir(writerFolder).entryList(QDir::Files), QStringList({"disc.cue"}));
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "The burn was cancelled.");
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_TRUE(form->cmdConvert->isEnabled());
}

TEST_F(DuplicatorCopy, ATrackThatCannotBeReadBurnsNothing)
{
    // the last track's data is cut short after the disc was read
    openOnImage();
    const QString bin = images + "source.bin";
    QFile f(bin);
    // Thirty raw sectors of 2352 bytes are cut from the end of the bin after the check at opening.
    // The check passes but reading the last track fails.
    ASSERT_TRUE(f.resize(f.size() - 30 * 2352));
    ASSERT_TRUE(duplicate());
    ASSERT_FALSE(form.isNull());
    // The one failed track gives exactly one "Error: " line in the log.
    EXPECT_EQ(log().filter("Error: ").size(), 1);
    EXPECT_TRUE(log().contains("The audio CD was not copied: 1 of 3 tracks failed."));
    // After a failed track the writer folder stays empty, so nothing was burned.
    EXPECT_EQ(QDir(writerFolder).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(boxes().contains("Done.                   "));
    EXPECT_FALSE(balloons().contains("Done."));
}

TEST_F(DuplicatorCopy, ClosingEmptiesTheTemporaryFolderButKeepsHiddenFiles)
{
    openOnImage();
    // A subfolder, a visible WAV and a hidden dot file are set up in the temporary folder before
    // closing.
    QDir().mkpath(duptmp() + "sub");
    testenv::WriteFile(duptmp() + "1.wav", "RIFF");
    testenv::WriteFile(duptmp() + ".keep", "x");
    // The button is clicked rather than the slot called, so the whole close path runs.
    form->cmdExit->click();
    EXPECT_TRUE(form->IsUnloaded());
    // Only the visible file is removed; the hidden file and the subfolder stay.
    EXPECT_EQ(QDir(duptmp()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({".keep", "sub"}));
}
