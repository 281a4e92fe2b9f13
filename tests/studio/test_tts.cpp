/*
 * Tests for the text-to-speech window. The window runs either over a fake speech component that
 * logs each call as text (loadFake) or over its real component (loadReal). The factory installed
 * before Forms::get decides which component the window builds, and loadFake also clears the calls
 * made while loading. Format and voice choices persist in user settings under the product's "TTS"
 * section and are read back through stored().
 */
#include "FakeSpeech.h"

#include "app/frmOptions.h"
#include "app/mdlModes.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/UserSettings.h"
#include "studio/g_frmWaveTTS.h"
#include "support/DiskAudio.h"
#include "support/MainListsFixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextCursor>

using platform::Forms;

namespace {

QString stored(const char *key)
{
    // Returns "(none)" for a key never saved, so a missing setting cannot be mistaken for any
    // stored name.
    return platform::UserSettings::GetSetting(mdlModes::g_sProductName, "TTS", QLatin1String(key), "(none)");
}

class SpeechWindow : public fixtures::MainListsTest
{
protected:
    void TearDown() override
    {
        MainListsTest::TearDown();
        // The factory is reset after the base teardown, so a later window does not get this test's
        // fake.
        Engines::InstallSpeechEngine({});
    }
    // The window over a recording component.
    g_frmWaveTTS *loadFake()
    {
        // The lambda sets fake only when the window creates its component, which happens inside
        // Forms::get.
        Engines::InstallSpeechEngine([this](QObject *parent) {
            fake = new FakeSpeech(parent);
            return fake;
        });
        tts = Forms::get<g_frmWaveTTS>();
        fake->calls.clear();
        return tts;
    }
    g_frmWaveTTS *loadReal()
    {
        // An empty factory leaves the window its real component, which the DiskAudio and no-sound
        // tests rely on.
        Engines::InstallSpeechEngine({});
        tts = Forms::get<g_frmWaveTTS>();
        return tts;
    }
    bool loaded() const { return Forms::loaded<g_frmWaveTTS>() != nullptr; }
    // The part of the text the window has currently marked.
    QString selected() const { return tts->txtSpeak->textCursor().selectedText(); }

    g_frmWaveTTS *tts = nullptr;
    FakeSpeech *fake = nullptr;
};

} // namespace

TEST_F(SpeechWindow, FirstOpeningSelectsTheDefaultFormatTheFirstVoiceAndOutput)
{
    loadReal();
    // not empty: the desktop would show its own name for the program there
    EXPECT_EQ(tts->Caption(), "Text To Speech");
    EXPECT_EQ(tts->cboFormats->currentText(), "SAFT22kHz16BitMono");
    // The item data is the id the window later sends as "FormatId 22".
    EXPECT_EQ(tts->cboFormats->currentData().toInt(), 22);
    EXPECT_EQ(tts->cboFormats->count(), 36);
    EXPECT_EQ(tts->cboVoices->currentIndex(), 0);
    EXPECT_EQ(tts->cboAudioOutputs->currentIndex(), 0);
    EXPECT_EQ(tts->sldVolume->value(), 50);
    EXPECT_EQ(tts->sldRate->value(), 0);
    EXPECT_EQ(tts->lblValumeVal->text(), "50");
    EXPECT_EQ(tts->lblRateVal->text(), "0");
    EXPECT_EQ(tts->txtSpeak->toPlainText(), "This sample shows you how to use the 'Text To Speech'.");
    EXPECT_EQ(tts->cboTargetFormat->count(), 5);
    // The target format list starts at the index the Options dialog shows.
    EXPECT_EQ(tts->cboTargetFormat->currentIndex(), Forms::get<frmOptions>()->cboTargetFormat->currentIndex());
}

TEST_F(SpeechWindow, TheFormatAndVoiceAreKeptForTheNextOpening)
{
    loadFake();
    tts->cboFormats->setCurrentText("SAFT48kHz16BitStereo");
    tts->cboVoices->setCurrentText("German");
    // Unloading releases the component and stores the format and voice by their names.
    tts->Unload();
    EXPECT_EQ(fake->calls.last(), "Release");
    EXPECT_EQ(stored("Format"), "SAFT48kHz16BitStereo");
    EXPECT_EQ(stored("Voice"), "German");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    loadFake();
    EXPECT_EQ(tts->cboFormats->currentText(), "SAFT48kHz16BitStereo");
    EXPECT_EQ(tts->cboVoices->currentText(), "German");
    tts->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // a voice and a format the component no longer reports: the first voice, no format
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "TTS", "Voice", "Klingon");
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "TTS", "Format", "SAFT96kHz");
    loadFake();
    EXPECT_EQ(tts->cboVoices->currentIndex(), 0);
    // With the stored format not offered, no format is selected at all, so the index is -1.
    EXPECT_EQ(tts->cboFormats->currentIndex(), -1);
    tts->sldRate->setValue(-10);
    tts->cmdSay_Click();
    // no format chosen: the component keeps its own
    EXPECT_EQ(fake->calls,
              QStringList({"Speak 0/0/-10/50/11/0 This sample shows you how to use the 'Text To Speech'."}));
}

TEST_F(SpeechWindow, SayItSetsTheChoicesOnlyWhenNothingIsBeingSpoken)
{
    loadFake();
    tts->cboAudioOutputs->setCurrentIndex(1);
    tts->cboVoices->setCurrentIndex(1);
    tts->sldRate->setValue(-10);
    tts->sldVolume->setValue(100);
    EXPECT_EQ(tts->lblRateVal->text(), "-10");
    EXPECT_EQ(tts->lblValumeVal->text(), "100");
    tts->txtSpeak->setPlainText("one two");
    tts->cmdSay_Click();
    // When idle, the format id is set before speaking. Compared with the later Speak lines, the
    // first four fields follow output, voice, rate and volume, and the last field follows the
    // format.
    EXPECT_EQ(fake->calls, QStringList({"FormatId 22", "Speak 1/1/-10/100/11/22 one two"}));

    fake->calls.clear();
    // While the component is busy, the choices are not set again: the log still shows output 1 and
    // volume 100.
    fake->busy = true;
    tts->cboAudioOutputs->setCurrentIndex(0);
    tts->sldVolume->setValue(10);
    tts->cmdSay_Click();
    EXPECT_EQ(fake->calls, QStringList({"Speak 1/1/-10/100/11/22 one two"}));

    // into a file the sliders do not apply, and busy or not the choices are set
    fake->calls.clear();
    const QString path = testenv::NewFolder("tofile") + "speech.wav";
    tts->SpeakToFile(path);
    // The output field is 0 and the rate 0 here, although the list says 1 and the slider -10.
    EXPECT_EQ(fake->calls, QStringList({"FormatId 22", "SpeakToFile 0/1/0/100/11/22 one two " + path}));

    tts->cmdStop_Click();
    EXPECT_EQ(fake->calls.last(), "StopSpeaking");
}

TEST_F(SpeechWindow, EachWordHeardIsMarkedThenTheWholeText)
{
    const QString dir = testenv::NewFolder("aloud");
    // The disk driver lets the real component speak with no sound hardware.
    DiskAudio disk(dir + "in.raw", dir + "out.raw", 1);
    ASSERT_TRUE(disk.ok());
    loadReal();
    tts->txtSpeak->setPlainText("one two three");
    QStringList marked;
    // The selection is recorded at each word event, so marked shows what was highlighted for every
    // word in turn.
    QObject::connect(tts->SpeechEngine1, &SpeechEngine::WordPosition, tts, [this, &marked] { marked << selected(); });
    QSignalSpy done(tts->SpeechEngine1, &SpeechEngine::SpeakDone);
    tts->cmdSay_Click();
    ASSERT_TRUE(done.wait(20000));
    // The short wait lets the window apply its final selection after SpeakDone.
    QTest::qWait(20);
    EXPECT_EQ(marked, QStringList({"one", "two", "three"}));
    EXPECT_EQ(selected(), "one two three");
}

// Without sound "Say It" says why, as the main window's player does, and leaves nothing speaking.
TEST_F(SpeechWindow, SayItWithoutSoundSaysWhyAndStartsNothing)
{
    const QString dir = testenv::NewFolder("nosound");
    loadReal();
    tts->txtSpeak->setPlainText("one two");
    const struct {
        bool deviceRefuses;
        QString said; // the reason follows
    } cases[] = {
        {false, "There is no sound output to say the text on.\r\n\r\nNo sound system can be opened: "},
        {true, "The sound output cannot be opened to say the text.\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        boxes().clear();
        // deviceRefuses picks which of the two messages in cases the window should give.
        const WithoutSound without(c.deviceRefuses, dir + "missing");
        ASSERT_TRUE(without.ok());
        QSignalSpy done(tts->SpeechEngine1, &SpeechEngine::SpeakDone);
        tts->cmdSay_Click();
        // Right after the click the component is already idle, so nothing is left speaking.
        EXPECT_FALSE(tts->SpeechEngine1->IsBusy());
        ASSERT_TRUE(done.wait(10000));
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_TRUE(boxes()[0].text.startsWith(c.said)) << boxes()[0].text.toStdString();
        // The box text must be longer than the prefix, proving that the reason is appended.
        EXPECT_GT(boxes()[0].text.size(), c.said.size());
        EXPECT_EQ(boxes()[0].buttons, vbOKOnly | vbExclamation);
        // After a further wait SpeakDone has still fired only once.
        QTest::qWait(20);
        EXPECT_EQ(done.size(), 1);
    }
}

TEST_F(SpeechWindow, ClearTextAsksFirstAndFollowsTheText)
{
    loadFake();
    // The first question is answered No and leaves the text; the second is answered Yes and clears
    // it.
    fakes::MessageBox().answers << vbNo << vbYes;
    tts->lblClearText_Click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().at(0).text, "This action will clear the Text-Box, continue?");
    EXPECT_EQ(boxes().at(0).buttons, vbYesNo | vbInformation);
    EXPECT_FALSE(tts->txtSpeak->toPlainText().isEmpty());
    tts->lblClearText_Click();
    EXPECT_TRUE(tts->txtSpeak->toPlainText().isEmpty());
    // The Clear link is disabled while the text is empty and comes back on the first typed key.
    EXPECT_FALSE(tts->lblClearText->isEnabled());
    QTest::keyClick(tts->txtSpeak, Qt::Key_A);
    EXPECT_TRUE(tts->lblClearText->isEnabled());
}

// "TTS_", the time, "_", the date and the target's extension; within one second the next free number.
TEST_F(SpeechWindow, ResultNamesNeverTakeAListedFile)
{
    open();
    loadFake();
    struct Case {
        int entry;
        const char *extension;
    } cases[] = {{0, ".wav"}, {1, ".acm"}, {2, ".mp3"}, {3, ".wma"}, {4, ".ogg"}};
    for (const Case &c : cases) {
        tts->cboTargetFormat->setCurrentIndex(c.entry);
        const QString name = tts->NewItemFileName();
        EXPECT_TRUE(name.startsWith("TTS_")) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QLatin1String(c.extension))) << name.toStdString();
        // None of these characters appear, since the result is used as a file name.
        EXPECT_FALSE(name.contains(':') || name.contains('/') || name.contains(' ')) << name.toStdString();
    }
    const QString dir = testenv::NewFolder("names");
    // A free name comes back unchanged; once taken, _2 and then _3 are inserted before the
    // extension.
    EXPECT_EQ(g_frmWaveTTS::FreeFileName(dir, "TTS_10-00-00_12-14-2026.mp3"), "TTS_10-00-00_12-14-2026.mp3");
    testenv::WriteFile(dir + "TTS_10-00-00_12-14-2026.mp3", "x");
    EXPECT_EQ(g_frmWaveTTS::FreeFileName(dir, "TTS_10-00-00_12-14-2026.mp3"), "TTS_10-00-00_12-14-2026_2.mp3");
    testenv::WriteFile(dir + "TTS_10-00-00_12-14-2026_2.mp3", "x");
    EXPECT_EQ(g_frmWaveTTS::FreeFileName(dir, "TTS_10-00-00_12-14-2026.mp3"), "TTS_10-00-00_12-14-2026_3.mp3");
}
