// The joiner on real files: the window's run over the real component, and the main window's
// "Audio Joiner" taking marked rows of mixed formats to one joined file.
#include "splitjoin/JoinerFixture.h"

#include "engines/PlayerEngine.h"
#include "support/AudioFixtures.h"
#include "support/EngineEvents.h"
#include "support/FakePlayerEngine.h"

#include <QLabel>
#include <QPushButton>

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

using namespace ItemRow;

namespace {

class JoinerFiles : public fixtures::JoinerTest
{
protected:
    void TearDown() override
    {
        // the real component ends what a test left running by itself
        if (form && platform::Forms::loaded<g_frmJoiner>() == form && form->IsBusy()) {
            form->JoinEngine1->Abort();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 10000));
        }
        Engines::InstallPlayerEngine({});
        fixtures::JoinerTest::TearDown();
    }

    // The decoded length of a file in seconds.
    static double seconds(const QString &path)
    {
        const fixtures::AudioShape shape = fixtures::DecodedShape(path);
        return shape.rate > 0 ? double(fixtures::DecodedSamples(path)) / shape.rate : -1.0;
    }
};

} // namespace

TEST_F(JoinerFiles, AWholeFileAndARangeBecomeOneTaggedFileOfTheirSummedLength)
{
    openJoiner(false);
    const QString a = fixtures::WriteWav(src + "a.wav", 44100, 2, 16, 1.0);
    const QString b = fixtures::WriteWav(src + "b.wav", 22050, 1, 16, 4.0);
    addRow(a, "a.wav");
    addRow(b, "b.wav", "00:00:04", 1, 2);
    setTag(1, COL_TAG_TITLE, "Joined [TRACK_NUM]");
    setTag(1, COL_TAG_ARTIST, "Someone");
    form->cboTargetFormat->setCurrentIndex(0);
    form->txtJoinedFileName->setText("Mix.[dest_extension]");
    ASSERT_TRUE(run());

    const QString target = out + "Mix.wav";
    EXPECT_EQ(log(),
              QStringList({"Preparing to join: 2 tracks.", "Destination format: WAV", "Add a.wav...", "Add b.wav...",
                           "Done.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 2/2");
    // one second of a.wav and two of b.wav from its first second
    EXPECT_NEAR(seconds(target), 3.0, 0.01);
    // a WAV file keeps its tags in its RIFF INFO list
    TagLib::RIFF::WAV::File tagged(QFile::encodeName(target).constData(), false);
    ASSERT_TRUE(tagged.isValid() && tagged.hasInfoTag());
    EXPECT_EQ(QString::fromStdString(tagged.InfoTag()->title().to8Bit(true)), "Joined 1");
    EXPECT_EQ(QString::fromStdString(tagged.InfoTag()->artist().to8Bit(true)), "Someone");
    EXPECT_TRUE(fixtures::Leftovers(out).isEmpty());

    // a source that is no audio: nothing starts and the earlier file stays as it was
    const QByteArray before = fixtures::WavData(target);
    form->cGrid1->SetCell(2, COL_FILE, testenv::WriteFile(src + "notes.wav", "not audio at all"));
    ASSERT_TRUE(run());
    EXPECT_TRUE(log().contains("Cannot add notes.wav"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(fixtures::WavData(target), before);
}

TEST_F(JoinerFiles, MarkedRowsOfMixedFormatsFromTheMainWindowJoinIntoOneFile)
{
    Engines::InstallPlayerEngine([](QObject *parent) { return new fixtures::FakePlayerEngine(parent); });
    const QString items = testenv::NewFolder("items");
    const QStringList files = {fixtures::WriteWav(items + "one.wav", 44100, 2, 16, 0.5),
                               fixtures::WriteVoc(items + "two.voc", 11025, 0.5),
                               fixtures::WriteVox(items + "three.vox", 0.5)};
    QString list;
    for (const QString &file : files)
        list += "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + QFileInfo(file).fileName()
            + "</Item Name><COL_FILE>" + file + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
    testenv::WriteFile(folder + "Songs.flst", (list + "\r\n").toUtf8());
    open();
    freshOptions();

    bool joined = false;
    QString handedOver;
    int rows = 0;
    whenShown<g_frmJoiner>([&](g_frmJoiner *w) {
        handedOver = w->lblFilesToConvert->text();
        rows = w->cGrid1->Rows();
        w->txtToPath->setEditText(out);
        w->cboTargetFormat->setCurrentIndex(0);
        w->txtJoinedFileName->setText("Joined.wav");
        w->cmdConvert_Click();
        joined = QTest::qWaitFor([w] { return !w->IsBusy(); }, 60000)
            && w->lblCurrentTrack->text() == QLatin1String("Done.");
        w->cmdExit_Click();
    });
    command("Audio Joiner");

    EXPECT_EQ(handedOver, "3 items to join.");
    EXPECT_EQ(rows, 3);
    ASSERT_TRUE(joined);
    EXPECT_EQ(platform::Forms::loaded<g_frmJoiner>(), nullptr);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"Joined.wav"}));
    EXPECT_NEAR(seconds(out + "Joined.wav"), 1.5, 0.01);
}
