// The studio windows as the main window opens them and as they hand their results back through
// the one-file conversion dialog.
#include "FakeSpeech.h"

#include "app/mdlCommDialog.h"
#include "app/mdlOptions.h"
#include "convert/AudioOutputSettings.h"
#include "convert/g_frmAudioEditorProc.h"
#include "engines/EditorEngine.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "platform/UserSettings.h"
#include "platform/cToolbar.h"
#include "studio/g_frmAudioEditor.h"
#include "studio/g_frmMicRecorder.h"
#include "studio/g_frmWaveTTS.h"
#include "support/AudioFixtures.h"
#include "support/ConverterFixture.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using platform::Forms;
using namespace ItemRow;

namespace {

class StudioLaunch : public fixtures::ConverterTest
{
protected:
    void SetUp() override
    {
        ConverterTest::SetUp();
        writeList({"Song"});
        open();
        freshOptions();
        AudioOutputSettings.WavSettings = {22050, 16, 0};
    }
    void TearDown() override
    {
        Engines::InstallSpeechEngine({});
        ConverterTest::TearDown();
    }
    QString list() const { return folder + "Songs.flst"; }
};

} // namespace

// The spoken text converted to the target format under a "TTS_" name in the program folder: the
// last row of the list, in the grid and in the list file.
TEST_F(StudioLaunch, AddToItemsListConvertsTheSpeechAndListsIt)
{
    struct Case {
        int entry;
        const char *extension;
    } cases[] = {{0, ".wav"}, {2, ".mp3"}};
    int rows = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        g_frmWaveTTS *tts = Forms::get<g_frmWaveTTS>();
        tts->cboTargetFormat->setCurrentIndex(c.entry);
        tts->txtSpeak->setPlainText("one two");
        // an earlier speech never stands in for this one
        testenv::WriteFile(g_frmWaveTTS::SpeechTempFile(), "stale");
        tts->cmdAdd_Click();
        EXPECT_FALSE(Forms::loaded<g_frmWaveTTS>());
        ASSERT_EQ(main->cGrid1->Rows(), ++rows);
        const QString file = cell(rows, COL_FILE);
        EXPECT_TRUE(file.startsWith(platform::ProgramFolder() + "TTS_")) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QLatin1String(c.extension))) << file.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 1000);
        const QByteArray spoken = testenv::ReadFile(g_frmWaveTTS::SpeechTempFile());
        EXPECT_EQ(spoken.left(4), "RIFF");
        const QString stored = QString::fromUtf8(testenv::ReadFile(list()));
        EXPECT_EQ(stored.split("<ITEM>").last().section("<COL_FILE>", 1).section("</COL_FILE>", 0, 0), file);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The recorder's "Add" and the editor's "Add Selection" write the list file at once, as text to
// speech does: the row is on disk right after the add and in the list when the program starts again.
TEST_F(StudioLaunch, RecorderAndEditorRowsAreInTheListAfterARestart)
{
    const QString source = fixtures::WriteWav(src + "take.wav", 8000, 1, 16, 1.0);
    struct Case {
        const char *tool;
        QString added;
        std::function<void()> add;
    };
    const Case cases[] = {
        {"recorder", source,
         [&] {
             g_frmMicRecorder *rec = Forms::get<g_frmMicRecorder>();
             rec->txtAudioFile->setText(source);
             rec->cmdAdd_Click();
             EXPECT_FALSE(Forms::loaded<g_frmMicRecorder>());
         }},
        {"editor", out + "cut.wav",
         [&] {
             g_frmAudioEditor *ed = Forms::get<g_frmAudioEditor>();
             QSignalSpy opened(ed->EditorEngine1, &EditorEngine::OpenDone);
             ed->txtWavFile->setText(source);
             ed->EditorEngine1->OpenFile(source);
             ASSERT_TRUE(opened.wait(20000));
             ed->EditorEngine1_SelectionChanged(0, 4000, 0, 500);
             fakes::CommonDialog().saveAnswers << out + "cut.wav";
             ed->cmdAddSelection_Click();
             EXPECT_FALSE(Forms::loaded<g_frmAudioEditor>());
         }},
    };
    QStringList listed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        c.add();
        listed << c.added;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString stored = QString::fromUtf8(testenv::ReadFile(list()));
        EXPECT_EQ(stored.split("<ITEM>").last().section("<COL_FILE>", 1).section("</COL_FILE>", 0, 0), c.added);
        ASSERT_EQ(main->cGrid1->Rows(), 1 + listed.size());
        EXPECT_EQ(cell(main->cGrid1->Rows(), COL_FILE), c.added);
    }

    testenv::UnloadAllForms();
    mdlOptions::g_sMainFolder = folder; // the Options dialog's load had put its own
    open();
    ASSERT_EQ(main->cGrid1->Rows(), 3);
    EXPECT_EQ(QStringList({cell(2, COL_FILE), cell(3, COL_FILE)}), listed);
}

TEST_F(StudioLaunch, SaveAsWritesTheChosenFileAndStaysOpen)
{
    g_frmWaveTTS *tts = Forms::get<g_frmWaveTTS>();
    tts->cboTargetFormat->setCurrentIndex(0);
    tts->txtSpeak->setPlainText("hello");
    // cancelled: nothing is spoken
    QFile::remove(g_frmWaveTTS::SpeechTempFile());
    tts->cmdSaveAs_Click();
    EXPECT_FALSE(QFile::exists(g_frmWaveTTS::SpeechTempFile()));
    const auto &request = fakes::CommonDialog().saveRequests.last();
    EXPECT_EQ(request.title, "Save As");
    EXPECT_EQ(request.defaultExt, "wav");

    fakes::CommonDialog().saveAnswers << out + "hello.wav";
    tts->cmdSaveAs_Click();
    const QByteArray wav = testenv::ReadFile(out + "hello.wav");
    ASSERT_GT(wav.size(), 1000);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
    EXPECT_TRUE(Forms::loaded<g_frmWaveTTS>());
    EXPECT_EQ(main->cGrid1->Rows(), 1);
}

// Every save dialog starts in the folder of the files the last open dialog returned, and before
// any open dialog where the next one would start. No name is filled in: Enter must not offer to
// replace a file nobody picked here.
TEST_F(StudioLaunch, EverySaveDialogStartsWhereTheLastOpenDialogsFilesAre)
{
    mdlCommDialog::g_OFN = mdlCommDialog::OpenFileName(); // no open dialog yet in this run
    const QString earlier = fixtures::WriteWav(testenv::NewFolder("earlier") + "take.wav", 8000, 1, 16, 1.0);
    const QString other = testenv::NewFolder("other");
    const QString picked = fixtures::WriteWav(other + "picked.wav", 8000, 1, 16, 1.0);
    // an earlier run chose this file: the next open dialog starts there
    platform::UserSettings::SaveSetting(mdlCommDialog::LastPathAppName, "path", "last_path", earlier);

    const std::pair<const char *, std::function<void()>> dialogs[] = {
        {"Save As of an item",
         [this] {
             main->cGrid1->SetSelectedRow(1);
             command("Save As");
         }},
        {"recorder", [] { Forms::get<g_frmMicRecorder>()->cmdPath_Click(); }},
        {"editor", [] { Forms::get<g_frmAudioEditor>()->SaveSelection(); }},
        {"text to speech",
         [] {
             g_frmWaveTTS *tts = Forms::get<g_frmWaveTTS>();
             tts->cboTargetFormat->setCurrentIndex(0);
             tts->cmdSaveAs_Click();
         }},
    };
    const auto expectStart = [&dialogs](const QString &folder) {
        for (const auto &[name, save] : dialogs) {
            SCOPED_TRACE(name);
            const qsizetype before = fakes::CommonDialog().saveRequests.size();
            save(); // cancelled
            ASSERT_EQ(fakes::CommonDialog().saveRequests.size(), before + 1);
            const platform::FileDialogRequest &request = fakes::CommonDialog().saveRequests.last();
            EXPECT_EQ(request.initialFolder, folder);
            EXPECT_TRUE(request.fileName.isEmpty()) << request.fileName.toStdString();
        }
    };
    {
        SCOPED_TRACE("before any open dialog");
        expectStart(QFileInfo(earlier).path() + "/");
    }

    // "Add Files" starts at the stored file, and the user takes one in another folder
    fakes::CommonDialog().openAnswers << QStringList{picked};
    command("Add Files");
    ASSERT_EQ(fakes::CommonDialog().openRequests.last().initialFolder, earlier);
    ASSERT_EQ(main->cGrid1->Rows(), 2);
    {
        SCOPED_TRACE("after the open dialog");
        expectStart(other);
    }
}

// A stereo item reaches the editor with its own two channels: a WAV as it is, another one through
// "tmpeditor.wav" even where the WAV output settings say mono (as they do at a first start). A
// saved selection keeps both, sample for sample.
TEST_F(StudioLaunch, TheAnalyserKeepsAStereoItemStereo)
{
    AudioOutputSettings.WavSettings = {44100, 16, 0};
    // left rises, right falls: one channel made of both cannot give either back
    QVector<qint16> samples;
    for (int i = 0; i < 44100; ++i)
        samples << qint16(i % 30000) << qint16(-1 - i % 20000);
    for (const char *name : {"duet.acm", "duet.wav"}) {
        SCOPED_TRACE(name);
        const QString source = fixtures::WriteWavSamples(src + name, 44100, 2, samples);
        main->cGrid1->SetCell(1, COL_FILE, source);
        main->cGrid1->SetSelectedRow(1);

        QString channels;
        const QString saved = out + name + ".cut.wav";
        whenShown<g_frmAudioEditor>([&channels, saved](g_frmAudioEditor *ed) {
            EXPECT_TRUE(QTest::qWaitFor([ed] { return !ed->lblNumOfSamples->text().isEmpty(); }, 20000));
            channels = ed->lblInfoChannels->text();
            fakes::CommonDialog().saveAnswers << saved;
            ed->SaveSelection();
            ed->cmdExit_Click();
        });
        command("Audio Analyser");
        EXPECT_EQ(channels, "2");
        const QByteArray wav = testenv::ReadFile(saved);
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 2u);
        EXPECT_TRUE(wav.mid(44) == testenv::ReadFile(source).mid(44)) << "not the source's samples";
    }
}

// The analyser shows a work copy of an item that is no WAV file; what it says of the file names
// the item's own file, never the copy in the program folder.
TEST_F(StudioLaunch, TheAnalysersMessagesNameTheItemsFileNotItsWorkCopy)
{
    const QString source = fixtures::WriteWavSamples(src + "voice.acm", 22050, 1, QVector<qint16>(22050, 1000));
    main->cGrid1->SetCell(1, COL_FILE, source);
    main->cGrid1->SetSelectedRow(1);
    QString said;
    whenShown<g_frmAudioEditor>([this, &said](g_frmAudioEditor *ed) {
        EXPECT_TRUE(QTest::qWaitFor([ed] { return !ed->lblNumOfSamples->text().isEmpty(); }, 20000));
        const fixtures::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        boxes().clear();
        ed->tlbrList_ButtonClick(ed->tlbrList->ButtonIndex(QStringLiteral("Play")));
        said = boxes().value(0).text;
        ed->cmdExit_Click();
    });
    command("Audio Analyser");
    EXPECT_TRUE(said.startsWith("There is no sound output to play \"" + source + "\" on.")) << said.toStdString();
    EXPECT_FALSE(said.contains("tmpeditor")) << said.toStdString();
}
