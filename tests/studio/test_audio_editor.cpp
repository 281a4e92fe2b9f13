/*
 * Drives the audio editor window with a real editor engine over WAV files written to disk. It
 * checks the read-out labels after opening and after a mouse-drag selection, a byte-exact save of
 * the selection, adding a saved selection as a main-list row, the toolbar's play controls, and
 * play refused without sound. The fixture opens the window as the main window does and waits for
 * OpenDone before anything is read. drag() works in pixels of a fixed-width engine widget. Save
 * dialogs are answered by queuing paths in the fake common dialog before the action.
 */
#include "engines/EditorEngine.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/ProgressBarControl.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "studio/g_frmAudioEditor.h"
#include "support/AudioFixtures.h"
#include "support/DiskAudio.h"
#include "support/MainListsFixture.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using platform::Forms;

namespace {

class AudioEditorWindow : public fixtures::MainListsTest
{
protected:
    // The window as the main window's "Audio Analyser" leaves it: the file on view in its path
    // box and opened on its component.
    g_frmAudioEditor *openOn(const QString &path)
    {
        ed = Forms::get<g_frmAudioEditor>();
        // The fixed width makes drag pixels map to known times.
        ed->EditorEngine1->resize(1000, 170);
        // The spy exists before OpenFile, so an early OpenDone is not lost. EXPECT rather than
        // ASSERT lets the window be returned even on a timeout.
        QSignalSpy done(ed->EditorEngine1, &EditorEngine::OpenDone);
        ed->txtWavFile->setText(path);
        ed->EditorEngine1->OpenFile(path);
        EXPECT_TRUE(done.wait(20000));
        return ed;
    }
    QStringList readouts() const
    {
        QStringList out;
        for (const QLabel *l :
             {ed->lblInfoSamples, ed->lblInfoBits, ed->lblInfoChannels, ed->lblNumOfSamples, ed->lblLength,
              ed->lblSamplesStart, ed->lblSamplesEnd, ed->lblTimeStart, ed->lblTimeEnd, ed->lblSelectedTime})
            out << l->text();
        return out;
    }
    void drag(int fromX, int toX)
    {
        QTest::mousePress(ed->EditorEngine1, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 50));
        QTest::mouseMove(ed->EditorEngine1, QPoint(toX, 50));
        QTest::mouseRelease(ed->EditorEngine1, Qt::LeftButton, Qt::NoModifier, QPoint(toX, 50));
    }
    bool enabled(const char *key) const
    {
        return ed->tlbrList->ButtonEnabled(ed->tlbrList->ButtonIndex(QLatin1String(key)));
    }
    void click(const char *key) { ed->tlbrList_ButtonClick(ed->tlbrList->ButtonIndex(QLatin1String(key))); }
    bool loaded() const { return Forms::loaded<g_frmAudioEditor>() != nullptr; }

    g_frmAudioEditor *ed = nullptr;
};

} // namespace

// A read-out is milliseconds with whole seconds in h:mm:ss, and halves round to the even second:
// 1500 gives 2, 2500 gives 2, and 3500 gives 4. 3725000 ms is 3725 s, which is 1:02:05.
TEST(AudioEditorReadouts, MillisecondsAndTheirRoundedSeconds)
{
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0 ms [0:00:00]"},       {1500, "1500 ms [0:00:02]"}, {2500, "2500 ms [0:00:02]"},
                 {3500, "3500 ms [0:00:04]"}, {499, "499 ms [0:00:00]"},   {3725000, "3725000 ms [1:02:05]"}};
    for (const auto &c : cases)
        EXPECT_EQ(g_frmAudioEditor::TimeReadout(c.ms), QLatin1String(c.text)) << c.ms;
}

TEST_F(AudioEditorWindow, AFiveSecondFileAndASelectionSavedSampleExact)
{
    const QString dir = testenv::NewFolder("editor");
    // 5 s at 44100 Hz gives 220500 frames, each 2 channels × 16 bits = 4 bytes.
    const QString source = fixtures::WriteWav(dir + "five.wav", 44100, 2, 16, 5.0, fixtures::Wave::Ramp);
    openOn(source);
    EXPECT_EQ(readouts(),
              QStringList({"44100", "16", "2", "220500", "0:00:05", "0", "220500", "0 ms [0:00:00]",
                           "5000 ms [0:00:05]", "5000 ms [0:00:05]"}));
    EXPECT_EQ(ed->prgCurrnet->value(), 100);

    // 1000 pixels over 5 seconds: 200 pixels a second
    drag(300, 800);
    // 300 px is 1.5 s, frame 66150, and 800 px is 4 s, frame 176400. The selected 2500 ms shows
    // [0:00:02] by even rounding.
    EXPECT_EQ(readouts().mid(5),
              QStringList({"66150", "176400", "1500 ms [0:00:02]", "4000 ms [0:00:04]", "2500 ms [0:00:02]"}));

    const QString saved = dir + "cut.wav";
    fakes::CommonDialog().saveAnswers << saved;
    EXPECT_EQ(ed->SaveSelection(), saved);
    const auto &request = fakes::CommonDialog().saveRequests.last();
    EXPECT_EQ(request.title, "Save Selection As");
    EXPECT_EQ(ed->EditorEngine1->SelectionStartMs(), 1500);
    EXPECT_EQ(ed->EditorEngine1->SelectionLengthMs(), 2500);
    const QByteArray in = testenv::ReadFile(source), out = testenv::ReadFile(saved);
    // The 44-byte header plus (176400 − 66150) × 4 = 441000 bytes of samples.
    ASSERT_EQ(out.size(), 44 + (176400 - 66150) * 4);
    EXPECT_TRUE(out.mid(44) == in.mid(44 + 66150 * 4, (176400 - 66150) * 4)) << "not frames 66150 to 176399";
    EXPECT_TRUE(enabled("Save Selection"));
    EXPECT_TRUE(ed->cmdAddSelection->isEnabled());
}

// The whole file shows as whole seconds; saving that untouched selection keeps the last fraction.
TEST_F(AudioEditorWindow, AnUntouchedSelectionSavesTheWholeFile)
{
    const QString dir = testenv::NewFolder("whole");
    // 8000 Hz mono for 2.5 s. The end read-out drops the half second, yet the saved data equals
    // the whole source.
    const QString source = fixtures::WriteWav(dir + "long.wav", 8000, 1, 16, 2.5, fixtures::Wave::Ramp);
    openOn(source);
    EXPECT_EQ(ed->lblTimeEnd->text(), "2000 ms [0:00:02]");
    fakes::CommonDialog().saveAnswers << dir + "all.wav";
    ed->SaveSelection();
    EXPECT_TRUE(testenv::ReadFile(dir + "all.wav").mid(44) == testenv::ReadFile(source).mid(44));
}

TEST_F(AudioEditorWindow, AddSelectionAddsOnlyWhatThisSaveWrote)
{
    writeList({"Song"});
    open();
    // Kept so the test can prove a refused add leaves the list file untouched.
    const QByteArray listBefore = testenv::ReadFile(folder + "Songs.flst");
    const QString dir = testenv::NewFolder("add");
    const QString source = fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 1.0);
    openOn(source);

    // cancelled dialog: the path is empty
    ed->cmdAddSelection_Click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().at(0).text, "The file: was not found.");
    EXPECT_EQ(boxes().at(0).buttons, vbOKOnly | vbInformation);

    // a save that fails leaves the older file of that name where it was, unlisted
    const QString older = fixtures::WriteWav(dir + "older.wav", 8000, 1, 16, 0.5);
    const QByteArray olderBytes = testenv::ReadFile(older);
    // The path box names a file that does not exist, so the save fails. The older file keeps its
    // bytes, no row is added and the window stays, and the status bar shows a message.
    ed->txtWavFile->setText(dir + "gone.wav");
    boxes().clear();
    fakes::CommonDialog().saveAnswers << older;
    ed->cmdAddSelection_Click();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(main->cGrid1->Rows(), 1);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(testenv::ReadFile(older), olderBytes);
    EXPECT_FALSE(ed->cStatusBar1->currentMessage().isEmpty());
    EXPECT_TRUE(ed->cmdAddSelection->isEnabled());
    EXPECT_FALSE(enabled("Save Selection"));

    // a selection that holds next to nothing: the header and less than 21 bytes of samples
    ed->txtWavFile->setText(source);
    // 8 samples of 16-bit mono is 16 bytes of sample data, 1 ms at 8000 Hz.
    ed->EditorEngine1_SelectionChanged(0, 8, 0, 1);
    boxes().clear();
    fakes::CommonDialog().saveAnswers << dir + "tiny.wav";
    ed->cmdAddSelection_Click();
    ASSERT_EQ(boxes().size(), 1);
    // The path follows "file:" with no blank.
    EXPECT_EQ(boxes().at(0).text, "The file:" + dir + "tiny.wav is empty.");
    EXPECT_TRUE(enabled("Save Selection")); // a later save that ended well
    EXPECT_EQ(testenv::ReadFile(folder + "Songs.flst"), listBefore);

    // a selection of half a second becomes the last row
    ed->EditorEngine1_SelectionChanged(0, 4000, 0, 500);
    boxes().clear();
    fakes::CommonDialog().saveAnswers << dir + "half.wav";
    ed->cmdAddSelection_Click();
    EXPECT_TRUE(boxes().isEmpty());
    ASSERT_EQ(main->cGrid1->Rows(), 2);
    EXPECT_EQ(cell(2, ItemRow::COL_FILE), dir + "half.wav");
    EXPECT_FALSE(loaded());
}

TEST_F(AudioEditorWindow, ToolbarPlaysPausesAndStops)
{
    const QString source = fixtures::WriteWav(testenv::NewFolder("play") + "p.wav", 8000, 1, 16, 1.0);
    openOn(source);
    // Empty keys are separators between the button groups.
    const QStringList keys{"Play", "Pause", "Stop", "", "Zoom", "Restore", "", "Save Selection", "", "Abort"};
    for (int i = 1; i <= ed->tlbrList->ButtonCount(); ++i)
        EXPECT_EQ(ed->tlbrList->ButtonKey(i), keys.value(i - 1)) << i;
    EXPECT_EQ(ed->tlbrList->ButtonCaption(ed->tlbrList->ButtonIndex("Save Selection")), "Save As");

    click("Play");
    EXPECT_FALSE(enabled("Play"));
    click("Pause");
    EXPECT_TRUE(ed->EditorEngine1->IsPaused());
    click("Pause");
    EXPECT_FALSE(ed->EditorEngine1->IsPaused());
    click("Stop");
    EXPECT_TRUE(enabled("Play"));

    // played to its end: Play is offered again
    QSignalSpy ended(ed->EditorEngine1, &EditorEngine::PlayDone);
    click("Play");
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(enabled("Play"));

    // the same file opened again: the read-outs start over
    drag(100, 200);
    ed->EditorEngine1->OpenFile(source);
    // The spy comes after OpenFile returns, so the test needs OpenDone to arrive through the event
    // loop that wait() runs.
    QSignalSpy reopened(ed->EditorEngine1, &EditorEngine::OpenDone);
    ASSERT_TRUE(reopened.wait(10000));
    EXPECT_EQ(ed->lblTimeStart->text(), "0 ms [0:00:00]");

    ed->cmdExit_Click();
    EXPECT_FALSE(loaded());
}

// Without sound Play says why, as the main window's player does, and starts nothing: it stays
// offered, a second try is refused alike, and once there is sound it plays.
TEST_F(AudioEditorWindow, PlayWithoutSoundSaysWhyAndStartsNothing)
{
    const QString dir = testenv::NewFolder("nosound");
    const QString source = fixtures::WriteWav(dir + "p.wav", 8000, 1, 16, 1.0);
    openOn(source);
    const struct {
        bool deviceRefuses;
        QString said; // the reason follows
    } cases[] = {
        {false, "There is no sound output to play \"" + source + "\" on.\r\n\r\nNo sound system can be opened: "},
        {true, "The sound output cannot be opened to play \"" + source + "\".\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        boxes().clear();
        {
            // Sound is missing only inside this block. Both clicks are refused with one box each,
            // and Play stays enabled in between.
            const WithoutSound without(c.deviceRefuses, dir + "missing");
            ASSERT_TRUE(without.ok());
            click("Play");
            EXPECT_TRUE(enabled("Play"));
            click("Play");
        }
        ASSERT_EQ(boxes().size(), 2);
        for (const auto &box : boxes()) {
            EXPECT_TRUE(box.text.startsWith(c.said)) << box.text.toStdString();
            // Each box adds the reason after the common head.
            EXPECT_GT(box.text.size(), c.said.size());
            EXPECT_EQ(box.buttons, vbOKOnly | vbExclamation);
        }
    }
    boxes().clear();
    // With sound back, Play starts without a box and disables itself. Stop ends it.
    click("Play");
    EXPECT_FALSE(enabled("Play"));
    EXPECT_TRUE(boxes().isEmpty());
    click("Stop");
}
