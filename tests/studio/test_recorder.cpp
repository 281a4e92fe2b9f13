/*
 * Tests for the microphone recorder window. Most run over a fake wave-recorder component that logs
 * each call as text; the last two run over the real component on SDL. The fixture installs a
 * factory before the window exists, so the component the window creates is the fake the test
 * holds. load() then clears the calls made while the window loaded, so each expectation starts
 * from the test's own clicks. Clock ticks come from calling the timer handler directly, one call
 * per second of recording time.
 */
#include "FakeWaveRecorder.h"

#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressBarControl.h"
#include "studio/g_frmMicRecorder.h"
#include "support/AudioFixtures.h"
#include "support/DiskAudio.h"
#include "support/MainListsFixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using platform::Forms;

namespace {

class RecorderWindow : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        // The lambda runs only when the window builds its component, so engine stays null until
        // load() has called Forms::get.
        Engines::InstallWaveRecorderEngine([this](QObject *parent) {
            engine = new FakeWaveRecorder(parent);
            return engine;
        });
    }
    void TearDown() override
    {
        MainListsTest::TearDown();
        // Resetting to an empty factory after the base teardown keeps the fake away from windows
        // built outside this fixture, such as the SDL tests below.
        Engines::InstallWaveRecorderEngine({});
    }
    g_frmMicRecorder *load()
    {
        rec = Forms::get<g_frmMicRecorder>();
        // Drops the calls logged while the window loaded, so engine->calls holds only what the
        // test itself triggers.
        engine->calls.clear();
        return rec;
    }
    // Each call runs the timer handler once and stands for one second: 25 calls show "0:00:25".
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            rec->tmrRec_Timer();
    }
    // Forms::loaded returns null once the window has been unloaded, so this turns false after Add
    // or Exit closes it.
    bool loaded() const { return Forms::loaded<g_frmMicRecorder>() != nullptr; }

    g_frmMicRecorder *rec = nullptr;
    FakeWaveRecorder *engine = nullptr;
};

// Returns the item texts in list order, so a whole device list can be compared in one expectation.
QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(RecorderWindow, SetUpListsTheDevicesAndFixesTheFormat)
{
    load();
    EXPECT_EQ(entries(rec->cboDevices), QStringList({"0 - Built-in Audio - 2", "1 - USB Microphone - 2"}));
    EXPECT_EQ(rec->cboDevices->currentIndex(), 0);
    EXPECT_EQ(rec->txtAudioFile->text(), platform::HomeFolder() + "wave_file.wav");
    EXPECT_EQ(rec->cboBitPerSample->currentText(), "16");
    EXPECT_EQ(rec->cboSamplesPerSec->currentText(), "44100");
    EXPECT_EQ(rec->cboChannels->currentText(), "Stereo");
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:00");
    // Label6 shows the same limit at which the thirtieth tick stops a recording in the clock test
    // below.
    EXPECT_EQ(rec->Label6->text(), "0:00:30");

    // another format chosen after the window loaded changes nothing
    rec->cboBitPerSample->setCurrentText("8");
    rec->cboSamplesPerSec->setCurrentText("8000");
    rec->cboChannels->setCurrentText("Mono");
    rec->cboDevices->setCurrentIndex(1);
    rec->txtAudioFile->setText("/no/such/folder/take.wav");
    rec->cmdRecord_Click();
    // The device index follows cboDevices (1 here). The path goes to the component as typed, even
    // though its folder does not exist.
    EXPECT_EQ(engine->calls,
              QStringList({"MeterIn 1", "PreScreenClose", "RecordStart 1 /no/such/folder/take.wav 1600"}));
    const WaveFormatRecord &f = engine->lastFormat;
    // The lists still say 8-bit, 8000 Hz and mono, yet the format is fixed: 2 channels × 2 bytes
    // give a block of 4, and 44100 × 4 = 176400 bytes per second.
    EXPECT_EQ(QList<quint32>({f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign,
                              f.wBitsPerSample, f.cbSize}),
              QList<quint32>({1, 2, 44100, 176400, 4, 16, 0}));
    // While recording, Record stays disabled and the clock runs.
    EXPECT_FALSE(rec->cmdRecord->isEnabled());
    EXPECT_TRUE(rec->tmrRec->isActive());
}

TEST_F(RecorderWindow, AStartThatFailsLeavesTheWindowIdle)
{
    load();
    // The fake's RecordStart now returns ErrorNoDevice.
    engine->recordResult = WaveRecorderEngine::ErrorNoDevice;
    engine->devices.clear();
    rec->cboDevices->clear(); // no device: -1 is passed
    rec->cmdRecord_Click();
    EXPECT_TRUE(engine->calls.last().startsWith("RecordStart -1 "));
    EXPECT_TRUE(rec->cmdRecord->isEnabled());
    EXPECT_FALSE(rec->tmrRec->isActive());
    // The window shows no message box of its own for the failed start.
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(engine->reported, QList<qint32>({WaveRecorderEngine::ErrorNoDevice})); // the component says why
}

// Paused time counts: 25 seconds recorded and 5 paused stop the recording on the 30th tick.
TEST_F(RecorderWindow, TheClockStopsEveryRecordingOnItsThirtiethTick)
{
    load();
    rec->cmdRecord_Click();
    ticks(25);
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:25");
    // Pausing does not stop the clock: the ticks while paused still count toward the limit.
    rec->cmdPauseIn_Click();
    ticks(4);
    // After 29 ticks in all, no stop has been sent yet.
    EXPECT_FALSE(engine->calls.contains("RecordStop"));
    EXPECT_FALSE(rec->cmdRecord->isEnabled());
    ticks(1);
    // The thirtieth tick sends exactly one RecordStop and enables Record itself, without waiting
    // for the component's end.
    EXPECT_EQ(engine->calls.count("RecordStop"), 1);
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:30");
    EXPECT_TRUE(rec->cmdRecord->isEnabled());
    EXPECT_FALSE(rec->tmrRec->isActive());

    // the next recording counts from 0; its label changes at the first tick
    rec->cmdRecord_Click();
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:30");
    ticks(1);
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:01");

    // the component's end enables Record and stops the clock; the label stays
    engine->raiseDoneRecord();
    EXPECT_TRUE(rec->cmdRecord->isEnabled());
    EXPECT_FALSE(rec->tmrRec->isActive());
    EXPECT_EQ(rec->lblRecTime->text(), "0:00:01");
}

TEST_F(RecorderWindow, PauseResumeStopAndMeterAsked)
{
    load();
    // idle: Resume asks whether it is paused and does nothing; Pause and Stop still reach the component
    rec->cmdUnPauseIn_Click();
    rec->cmdPauseIn_Click();
    rec->cmdStopRec_Click();
    EXPECT_EQ(engine->calls, QStringList({"RecordPause", "RecordStop"}));
    EXPECT_TRUE(rec->cmdRecord->isEnabled());

    engine->calls.clear();
    rec->cmdRecord_Click();
    rec->cmdPauseIn_Click();
    rec->cmdUnPauseIn_Click();
    // mid(3) skips the three calls a Record click makes (MeterIn, PreScreenClose and RecordStart,
    // as in the first test).
    EXPECT_EQ(engine->calls.mid(3), QStringList({"RecordPause", "RecordUnPause"}));
    // Stop ends the recording; the window waits for the component's end
    rec->cmdStopRec_Click();
    EXPECT_FALSE(rec->cmdRecord->isEnabled());

    // A level event from the component goes straight to the meter, even while the window is
    // waiting for the end.
    engine->raiseLevel(87);
    EXPECT_EQ(rec->prgMeter->Value(), 87);
}

TEST_F(RecorderWindow, TheDestinationDialogAsksBeforeAnExistingFile)
{
    load();
    const QString before = rec->txtAudioFile->text();
    rec->cmdPath_Click(); // cancelled
    EXPECT_EQ(rec->txtAudioFile->text(), before);
    // The fake dialog keeps every save request, so the title of the cancelled dialog can still be
    // checked.
    const auto &request = fakes::CommonDialog().saveRequests.last();
    EXPECT_EQ(request.title, "Save as WAV file");

    const QString taken = testenv::WriteFile(testenv::NewFolder("dest") + "old.wav", "x");
    // Both dialogs return the existing file. The first overwrite question is answered No and keeps
    // the old path; the second is answered Yes and takes the file.
    fakes::CommonDialog().saveAnswers << taken << taken;
    fakes::MessageBox().answers << vbNo << vbYes;
    rec->cmdPath_Click();
    EXPECT_EQ(rec->txtAudioFile->text(), before);
    // Only the first click's question has been shown at this point.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().at(0).text, "The file " + taken + " is already exists, overwrite it?");
    EXPECT_EQ(boxes().at(0).buttons, vbYesNo | vbInformation);
    rec->cmdPath_Click();
    EXPECT_EQ(rec->txtAudioFile->text(), taken);
}

TEST_F(RecorderWindow, PlaybackShowsTheComponentsPositionUntilStop)
{
    load();
    const QString missing = testenv::NewFolder("play") + "gone.wav";
    rec->txtAudioFile->setText(missing);
    // A missing file is reported before the component is asked anything: no GetFileInfo and no
    // refresh timer.
    rec->cmdPlay_Click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().at(0).text, "The audio file " + missing + " doesn't exists");
    EXPECT_FALSE(rec->tmSlider->isActive());
    EXPECT_TRUE(engine->calls.isEmpty());

    const QString wav = fixtures::WriteWav(testenv::NewFolder("play") + "take.wav", 8000, 1, 16, 0.2);
    rec->txtAudioFile->setText(wav);
    rec->cboDevices->setCurrentIndex(1);
    // The length the fake reports through GetFileInfo becomes the total label, "0:00:07".
    engine->fileSeconds = 7;
    rec->cmdPlay_Click();
    // PlayStart gets device 1 from the list and 8000, the rate the file was written with.
    EXPECT_EQ(engine->calls, QStringList({"GetFileInfo " + wav, "PlayStart " + wav + " 1 8000"}));
    EXPECT_EQ(rec->lbTotalLengthSec->text(), "0:00:07");
    EXPECT_TRUE(rec->tmSlider->isActive());
    // a running playback is not started again
    rec->cmdPlay_Click();
    // The second click adds no call at all, not even GetFileInfo.
    EXPECT_EQ(engine->calls.size(), 2);

    // after the end of the file the refresh still shows what the component reports
    engine->playing = false;
    engine->position = 100;
    engine->seconds = 7;
    // The refresh copies the component's position to the slider and its seconds to the label, even
    // though playing is false.
    rec->tmSlider_Timer();
    EXPECT_EQ(rec->cSlider1->value(), 100);
    EXPECT_EQ(rec->lblCurrentPositionSec->text(), "0:00:07");
    // Stop resets only the slider; both time labels keep their last text.
    rec->cmdStop_Click();
    EXPECT_EQ(engine->calls.last(), "PlayStop");
    EXPECT_EQ(rec->cSlider1->value(), 0);
    EXPECT_EQ(rec->lblCurrentPositionSec->text(), "0:00:07");
    EXPECT_EQ(rec->lbTotalLengthSec->text(), "0:00:07");
    EXPECT_FALSE(rec->tmSlider->isActive());

    // a start that fails leaves the length label and the refresh as they were
    engine->playResult = WaveRecorderEngine::ErrorFormat;
    engine->fileSeconds = 99;
    rec->cmdPlay_Click();
    EXPECT_EQ(rec->lbTotalLengthSec->text(), "0:00:07");
    EXPECT_FALSE(rec->tmSlider->isActive());
}

TEST_F(RecorderWindow, AddHandsTheFileToTheListOnlyWhenItHoldsAudio)
{
    // One listed row opened in the main window; the list file's bytes are kept to prove that the
    // failed adds never write it.
    writeList({"Song"});
    open();
    const QByteArray listBefore = testenv::ReadFile(folder + "Songs.flst");
    load();
    const QString dir = testenv::NewFolder("add");
    // a 44-byte header and 21 bytes of 8-bit mono samples: 65 bytes
    const QString small = fixtures::WriteWav(dir + "small.wav", 8000, 1, 8, 21.0 / 8000);
    ASSERT_EQ(QFileInfo(small).size(), 65);
    // The first 64 of the 65 bytes still hold 20 sample bytes, yet they count as empty. The test
    // pins the boundary at one byte: 64 is empty and 65 is accepted.
    const QString empty = testenv::WriteFile(dir + "empty.wav", testenv::ReadFile(small).left(64));
    struct Case {
        QString path, message;
    };
    // An empty path gives the message with nothing after the colon.
    for (const Case &c : {Case{"", "The file: was not found."},
                          Case{dir + "missing.wav", "The file:" + dir + "missing.wav was not found."},
                          Case{empty, "The file:" + empty + " is empty."}}) {
        boxes().clear();
        rec->txtAudioFile->setText(c.path);
        rec->cmdAdd_Click();
        ASSERT_EQ(boxes().size(), 1) << c.path.toStdString();
        EXPECT_EQ(boxes().at(0).text, c.message);
        EXPECT_EQ(boxes().at(0).buttons, vbOKOnly | vbInformation);
        // After each failure the window stays open and the grid keeps its single row.
        EXPECT_TRUE(loaded());
        EXPECT_EQ(main->cGrid1->Rows(), 1);
    }
    EXPECT_EQ(testenv::ReadFile(folder + "Songs.flst"), listBefore);

    boxes().clear();
    rec->txtAudioFile->setText(small);
    rec->cmdAdd_Click();
    // On success no box is shown, the file becomes row 2 and the window unloads itself.
    EXPECT_TRUE(boxes().isEmpty());
    ASSERT_EQ(main->cGrid1->Rows(), 2);
    EXPECT_EQ(cell(2, ItemRow::COL_FILE), small);
    EXPECT_FALSE(loaded());
}

TEST_F(RecorderWindow, ClosingStopsPlaybackAndRecordingThenLetsGo)
{
    load();
    QStringList seen;
    // seen is read only after the deferred deletes have run. It shows playback stopped before
    // recording, and both before Close.
    engine->callsAtEnd = &seen;
    rec->cmdExit_Click();
    EXPECT_FALSE(loaded());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(seen, QStringList({"PlayStop", "RecordStop", "Close"}));
}

TEST_F(RecorderWindow, TheLinkOpensTheMakersPage)
{
    load();
    // Clicking the link opens the recorder page through the shell, and the label shows the same
    // address.
    rec->lblNoticParameters_Click();
    EXPECT_EQ(fakes::Shell().opened, QStringList({g_frmMicRecorder::RecorderPageUrl()}));
    EXPECT_EQ(rec->lblNoticParameters->text(), g_frmMicRecorder::RecorderPageUrl());
}

// The window over the real component on SDL's disk driver: whatever the format lists show, the
// file is 44100 Hz 16-bit stereo and holds the fed samples from the first on.
TEST(RecorderWindowOnSdl, RecordsTheFedRampWhateverTheListsShow)
{
    const QString dir = testenv::NewFolder("sdlrec");
    // A 3-second ramp in the one fixed format. mid(44) drops the header so that only the PCM is
    // fed as input.
    const QByteArray fed = fixtures::WavBytes(44100, 2, 16, 3.0, fixtures::Wave::Ramp).mid(44);
    const QString in = testenv::WriteFile(dir + "in.raw", fed);
    // The disk driver reads its input from in.raw and writes its output to out.raw, so no sound
    // hardware is needed.
    DiskAudio disk(in, dir + "out.raw", 5);
    ASSERT_TRUE(disk.ok());
    auto *rec = Forms::get<g_frmMicRecorder>();
    rec->cboBitPerSample->setCurrentText("8");
    rec->cboSamplesPerSec->setCurrentText("8000");
    rec->cboChannels->setCurrentText("Mono");
    const QString path = dir + "take.wav";
    rec->txtAudioFile->setText(path);
    rec->cmdRecord_Click();
    ASSERT_FALSE(rec->cmdRecord->isEnabled());
    // Waits for at least half a second of sound: a 44-byte header plus 44100 × 2 = 88200 bytes,
    // which at 176400 bytes per second is 0.5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() >= 44 + 44100 * 2; }, 20000));
    rec->cmdStopRec_Click();
    // Record comes back only when the component reports its end, so this wait also covers the file
    // being finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec->cmdRecord->isEnabled(); }, 5000));
    const QByteArray file = testenv::ReadFile(path);
    ASSERT_GE(file.size(), 44);
    // le16 widens to quint32 so that both readers fit in one list.
    const auto le16 = [&file](int at) { return quint32(qFromLittleEndian<quint16>(file.constData() + at)); };
    const auto le32 = [&file](int at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    // The offsets follow the standard WAV header: format tag at 20, channels at 22, rate at 24,
    // byte rate at 28, block align at 32 and bits at 34.
    EXPECT_EQ(QList<quint32>({le16(20), le16(22), le32(24), le32(28), le16(32), le16(34)}),
              QList<quint32>({1, 2, 44100, 176400, 4, 16}));
    // The data chunk size at offset 40 must equal everything after the 44-byte header.
    EXPECT_EQ(le32(40), quint32(file.size() - 44));
    const QByteArray data = file.mid(44);
    ASSERT_LE(data.size(), fed.size());
    // The recording must be a prefix of the fed PCM, starting at its first sample.
    EXPECT_TRUE(data == fed.left(data.size())) << "the recording is not the fed PCM";
    // Unloads the window so the next test builds a new one over its own environment.
    testenv::UnloadAllForms();
}

// With no sound system at all, Record and Play say why at once and start nothing.
TEST(RecorderWindowOnSdl, WithoutASoundDriverRecordAndPlaySayWhy)
{
    // For this scope SDL is told to use a driver it cannot load, so no audio subsystem opens.
    const fixtures::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    const QString dir = testenv::NewFolder("nosound");
    auto *rec = Forms::get<g_frmMicRecorder>();
    // Clearing first makes index 0 the Record box and index 1 the Play box.
    fakes::MessageBox().calls.clear();
    const QString take = dir + "take.wav";
    rec->txtAudioFile->setText(take);
    rec->cmdRecord_Click();
    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_TRUE(
        fakes::MessageBox().calls[0].text.startsWith("There is no sound input to record \"" + take + "\" from."))
        << fakes::MessageBox().calls[0].text.toStdString();
    EXPECT_EQ(fakes::MessageBox().calls[0].buttons, vbOKOnly | vbExclamation);
    EXPECT_TRUE(rec->cmdRecord->isEnabled());
    EXPECT_FALSE(rec->tmrRec->isActive());
    EXPECT_FALSE(QFileInfo::exists(take));
    // Not even a hidden work file is left in the folder.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const QString wav = fixtures::WriteWav(dir + "old.wav", 44100, 2, 16, 0.5);
    rec->txtAudioFile->setText(wav);
    rec->cmdPlay_Click();
    ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
    EXPECT_TRUE(fakes::MessageBox().calls[1].text.startsWith("There is no sound output to play \"" + wav + "\" on."))
        << fakes::MessageBox().calls[1].text.toStdString();
    EXPECT_FALSE(rec->tmSlider->isActive());
    // A failed start leaves the length label at zero.
    EXPECT_EQ(rec->lbTotalLengthSec->text(), "0:00:00");
    testenv::UnloadAllForms();
}
