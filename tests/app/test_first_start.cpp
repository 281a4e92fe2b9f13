// The first start after an install: the settings the install script creates give every job window a
// target format and a name pattern, output formats that lose nothing, and a destination in the
// user's music folder; a job whose format box shows none writes nothing.
#include "app/frmOptions.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlSupportedDestination.h"
#include "cd/g_frmCDRipper.h"
#include "convert/AudioOutputSettings.h"
#include "convert/DestinationHandOver.h"
#include "convert/g_frmAudioProp.h"
#include "convert/g_frmConverter.h"
#include "lists/ItemRow.h"
#include "platform/CommandLine.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "platform/cGrid.h"
#include "splitjoin/g_frmJoiner.h"
#include "splitjoin/g_frmSplitter.h"
#include "studio/g_frmWaveTTS.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <taglib/mpegfile.h>

using platform::Forms;

namespace {

// The entry text every format box is compared against, in the options window, each job window and
// the speech window alike.
const QString Mp3Entry = QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
// With one.wav converted to MP3, this pattern yields "one.wav.mp3" in
// ConvertWritesMp3NamedByTheDefaultPattern: [file_name] gives "one", [source_extension] "wav" and
// [dest_extension] "mp3".
const QString DefaultPattern = QStringLiteral("[file_name].[source_extension].[dest_extension]");
// Expected once for each refused job window and twice from the speech window, whose save and add
// are both refused.
const QString NoFormatText = QStringLiteral("Select the audio format to convert to.");
const QString WavEntry = QStringLiteral("WAV - Waveform Audio Format (*.wav)");

// Ends in a slash so folder names can be appended directly, as in home() + "Music/...".
QString home()
{
    return QDir::homePath() + QLatin1Char('/');
}
// The file whose XDG_MUSIC_DIR line the settings step reads; TheDestinationIsTheUserMusicFolder
// writes it per case, and freshMachine and FirstStartHistory's TearDown remove it.
QString userDirsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
}

// A machine the program was never installed on: no settings, no path history, no music folder set.
void freshMachine()
{
    // Settings, path history and user-dirs file all go, so every start sees a machine the install
    // never touched.
    testenv::ClearRegistry();
    QFile::remove(mdlFunctions::PathHistoryFile());
    QFile::remove(userDirsFile());
    // The home folder is wiped only when it lies under the test root, so a run whose home is a
    // real user's folder never deletes it; mkpath then recreates it empty.
    if (home().startsWith(testenv::Root())) {
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
    }
}

// Each test starts from a fresh machine with only the install's settings, runs the program's
// start, and gets new out and src folders.
class FirstStart : public testing::Test
{
protected:
    void SetUp() override
    {
        freshMachine();
        // Must come before Main, which loads its windows from these settings.
        ASSERT_TRUE(testenv::InstallSettingsRoot());
        // An empty command line, so Main starts as if given no arguments.
        platform::SetCommandLine(QString());
        mdlMain::Main();
        // The options window must be loaded by Main; several tests read its boxes through
        // Forms::loaded.
        ASSERT_NE(Forms::loaded<frmOptions>(), nullptr);
        out = testenv::NewFolder("out");
        src = testenv::NewFolder("src");
    }
    void TearDown() override
    {
        // Forms::loaded returns null for a window never opened, hence the check; a loaded job
        // window must go idle before UnloadAllForms, so no job outlives its window.
        for (JobForm *job : {static_cast<JobForm *>(Forms::loaded<g_frmConverter>()),
                             static_cast<JobForm *>(Forms::loaded<g_frmSplitter>()),
                             static_cast<JobForm *>(Forms::loaded<g_frmJoiner>())}) {
            if (job) {
                EXPECT_TRUE(QTest::qWaitFor([job] { return !job->IsBusy(); }, 30000));
            }
        }
        testenv::UnloadAllForms();
        platform::ResetCommandLine();
    }

    // A job window with one row of a generated WAV file, writing where its destination box says.
    template <class W> W *jobWindowAsLoaded(int channels = 1, int rate = 8000)
    {
        // Forms::get loads the window if needed, keeping the destination it loaded with, which
        // AStereoWavConvertsToAStereoWavInTheMusicFolder relies on.
        W *w = Forms::get<W>();
        const QString wav = fixtures::WriteWav(src + "one.wav", rate, channels, 16, 1.0);
        // Fills the cells of row 1 that a job reads: item name, file path, time and a 1 in
        // COL_RANGE_ALL.
        w->cGrid1->SetCell(1, ItemRow::COL_ITEM_NAME, QStringLiteral("one.wav"));
        w->cGrid1->SetCell(1, ItemRow::COL_FILE, wav);
        w->cGrid1->SetCell(1, ItemRow::COL_TIME, QStringLiteral("00:00:01"));
        w->cGrid1->SetCell(1, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
        return w;
    }
    // The same, writing into the test's folder.
    template <class W> W *jobWindow()
    {
        W *w = jobWindowAsLoaded<W>();
        // Overrides the loaded destination so written() sees whatever the job produces.
        w->txtToPath->setEditText(out);
        return w;
    }
    // The joiner, with the file twice.
    g_frmJoiner *joinerWindow()
    {
        // Row 2 repeats row 1's file, giving the joiner two inputs; unlike row 1 it gets no time
        // cell.
        g_frmJoiner *w = jobWindow<g_frmJoiner>();
        w->cGrid1->SetCell(2, ItemRow::COL_ITEM_NAME, QStringLiteral("one.wav"));
        w->cGrid1->SetCell(2, ItemRow::COL_FILE, w->cGrid1->CellText(1, ItemRow::COL_FILE));
        w->cGrid1->SetCell(2, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
        return w;
    }
    // Returns false if the window is still busy after 30 seconds.
    static bool waitIdle(JobForm *w)
    {
        return QTest::qWaitFor([w] { return !w->IsBusy(); }, 30000);
    }
    // Folders count too, so a folder a job created shows up as output.
    QStringList written() const { return QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    // Collects the texts of the faked message boxes in the order they were shown.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : fakes::MessageBox().calls)
            texts << box.text;
        return texts;
    }

    // out is replaced per case in AJobWithoutAFormatIsRefusedAndWritesNothing.
    QString out, src;
};

TEST_F(FirstStart, EveryFormatBoxShowsMp3AndThePatternBoxTheDefaultPattern)
{
    const frmOptions *options = Forms::loaded<frmOptions>();
    EXPECT_EQ(options->cboTargetFormat->currentText(), Mp3Entry);
    EXPECT_EQ(options->cboFileName->currentText(), DefaultPattern);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, Mp3Entry);
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, DefaultPattern);

    // Each window is opened, checked and unloaded before the next one loads.
    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [] { return Forms::get<g_frmConverter>(); }},
        {"splitter", [] { return Forms::get<g_frmSplitter>(); }},
        {"joiner", [] { return Forms::get<g_frmJoiner>(); }},
        {"ripper", [] { return Forms::get<g_frmCDRipper>(); }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        JobForm *w = load();
        EXPECT_EQ(w->cboTargetFormat->currentText(), Mp3Entry);
        // cboFileName can be null, for a window without a pattern box, so it is checked only where
        // present.
        if (w->cboFileName) {
            EXPECT_EQ(w->cboFileName->currentText(), DefaultPattern);
        }
        w->Unload();
    }
    // The speech window is checked apart from the list of job windows.
    EXPECT_EQ(Forms::get<g_frmWaveTTS>()->cboTargetFormat->currentText(), Mp3Entry);
}

TEST_F(FirstStart, ConvertWritesMp3NamedByTheDefaultPattern)
{
    g_frmConverter *converter = jobWindow<g_frmConverter>();
    // The click handler is called directly here, while other tests click the button.
    converter->cmdConvert_Click();
    ASSERT_TRUE(waitIdle(converter));
    EXPECT_EQ(converter->lblCurrentTrack->text(), "Done.");
    // The single output name follows DefaultPattern.
    ASSERT_EQ(written(), QStringList({"one.wav.mp3"}));
    TagLib::MPEG::File mp3(QFile::encodeName(out + "one.wav.mp3").constData());
    ASSERT_TRUE(mp3.isValid());
    ASSERT_NE(mp3.audioProperties(), nullptr);
    // The output must really parse as MP3 and hold more than half of the one-second source.
    EXPECT_GT(mp3.audioProperties()->lengthInMilliseconds(), 500);
    // A WAV merely renamed to .mp3 would begin with "RIFF" and fail here.
    EXPECT_FALSE(testenv::ReadFile(out + "one.wav.mp3").startsWith("RIFF"));
}

TEST_F(FirstStart, WavAndAcmOutputKeepCdQualityStereo)
{
    const WavOutputSettings &wav = AudioOutputSettings.WavSettings;
    EXPECT_EQ(wav.SampleRate, 44100);
    EXPECT_EQ(wav.Bits, 16);
    // ChannelsIndex 1 is the entry the dialog shows as "Stereo" below.
    EXPECT_EQ(wav.ChannelsIndex, 1);
    EXPECT_EQ(AudioOutputSettings.AcmSettings.TagName, "PCM");
    EXPECT_EQ(AudioOutputSettings.AcmSettings.FormatName, "44100 Hz, 16 Bit, Stereo");
    const g_frmAudioProp *dialog = Forms::loaded<g_frmAudioProp>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cboChannelsWAV->currentText(), "Stereo");
    EXPECT_EQ(dialog->cboFormats->currentText(), "44100 Hz, 16 Bit, Stereo");
}

// The OGG page as it starts: the quality option at 50, not quality 0 with neither option chosen.
TEST_F(FirstStart, OggOutputStartsAtTheQualityOptionAtFifty)
{
    const OggOutputSettings &ogg = AudioOutputSettings.OggSettings;
    EXPECT_EQ(ogg.Quality, 50);
    EXPECT_FALSE(ogg.BitrateMode);
    EXPECT_EQ(ogg.NominalBitrate, 32);
    // BitrateMode false is handed over as Mode 0, carrying Quality 50.
    const OggDestinationFormat handed = DestinationHandOver::OggDestination(ogg);
    EXPECT_EQ(handed.Mode, 0);
    EXPECT_EQ(handed.Quality, 50);
    const g_frmAudioProp *dialog = Forms::loaded<g_frmAudioProp>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ptnQualityOGG->isChecked());
    EXPECT_FALSE(dialog->optOggBit->isChecked());
    EXPECT_EQ(dialog->sldOGG->value(), 50);
    EXPECT_EQ(dialog->lblSensitivityVal->text(), "50");
    EXPECT_EQ(dialog->cboOggBitNom->currentText(), "32");
}

TEST_F(FirstStart, AStereoWavConvertsToAStereoWavInTheMusicFolder)
{
    // With no user-dirs file the destination falls back to Music in the home folder; it must not
    // exist yet so the job has to create it.
    const QString music = home() + QStringLiteral("Music/Corvane/");
    ASSERT_FALSE(QFileInfo::exists(music));
    // A stereo 44100 Hz source, kept at the destination the window loaded with.
    g_frmConverter *converter = jobWindowAsLoaded<g_frmConverter>(2, 44100);
    EXPECT_EQ(converter->txtToPath->currentText(), music);
    // the lists stay where they were
    EXPECT_EQ(mdlOptions::g_sMainFolder, platform::ProgramFolder() + "Main/");
    // findText picks the WAV entry by its text.
    converter->cboTargetFormat->setCurrentIndex(converter->cboTargetFormat->findText(WavEntry));
    converter->cmdConvert_Click();
    ASSERT_TRUE(waitIdle(converter));
    // On failure the job's log is printed.
    EXPECT_EQ(converter->lblCurrentTrack->text(), "Done.") << converter->txtLog->toPlainText().toStdString();
    ASSERT_EQ(QDir(music).entryList(QDir::Files), QStringList({"one.wav.wav"}));

    // The probe prints codec, sample rate and channels as one CSV line per stream.
    const testenv::ProgramRun probe =
        testenv::RunProgram(QStringLiteral("ffprobe"),
                            {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of", "csv=p=0",
                             music + "one.wav.wav"});
    ASSERT_TRUE(probe.finished);
    // 16-bit little-endian PCM, 44100 Hz, 2 channels: stereo CD quality was kept.
    EXPECT_EQ(QString::fromUtf8(probe.output).trimmed(), "pcm_s16le,44100,2");
}

TEST_F(FirstStart, AJobMakesTheDestinationFolderItWritesInto)
{
    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [this] { return jobWindow<g_frmConverter>(); }},
        {"joiner", [this] { return joinerWindow(); }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        JobForm *w = load();
        // A nested folder that does not exist, e.g. out + "joiner/new/".
        const QString missing = out + name + QStringLiteral("/new/");
        w->txtToPath->setEditText(missing);
        // click() goes through the button's wiring, not just its handler.
        w->cmdConvert->click();
        ASSERT_TRUE(waitIdle(w));
        // At least one file must be in the new folder.
        EXPECT_FALSE(QDir(missing).isEmpty(QDir::Files)) << w->txtLog->toPlainText().toStdString();
        w->Unload();
    }
}

TEST_F(FirstStart, AJobWithoutAFormatIsRefusedAndWritesNothing)
{
    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [this] { return jobWindow<g_frmConverter>(); }},
        {"splitter",
         [this] {
             // The splitter also reads g_sFileToSplit, set to row 1's file.
             g_frmSplitter *w = jobWindow<g_frmSplitter>();
             w->g_sFileToSplit = w->cGrid1->CellText(1, ItemRow::COL_FILE);
             return w;
         }},
        {"joiner", [this] { return joinerWindow(); }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        fakes::MessageBox().calls.clear();
        // A new out folder per window, so written() sees only this window's output.
        out = testenv::NewFolder("out");
        JobForm *w = load();
        // Index -1 leaves the format box with nothing selected.
        w->cboTargetFormat->setCurrentIndex(-1);
        w->cmdConvert->click();
        ASSERT_TRUE(waitIdle(w));
        EXPECT_EQ(boxTexts(), QStringList({NoFormatText}));
        // One OK button with an information icon.
        EXPECT_EQ(fakes::MessageBox().calls.value(0).buttons, vbOKOnly | vbInformation);
        EXPECT_TRUE(written().isEmpty()) << written().join(',').toStdString();
        // The job is refused before anything is logged.
        EXPECT_TRUE(w->txtLog->toPlainText().isEmpty());
        w->Unload();
    }
}

TEST_F(FirstStart, SpeechWithoutAFormatIsRefusedAndWritesNothing)
{
    g_frmWaveTTS *tts = Forms::get<g_frmWaveTTS>();
    // Both commands are tried with no format selected.
    tts->cboTargetFormat->setCurrentIndex(-1);
    const QStringList before = QDir(platform::ProgramFolder()).entryList(QDir::Files);
    tts->cmdSaveAs_Click();
    tts->cmdAdd_Click();
    EXPECT_EQ(boxTexts(), QStringList({NoFormatText, NoFormatText}));
    // No save dialog was asked for.
    EXPECT_TRUE(fakes::CommonDialog().saveRequests.isEmpty());
    // The program folder holds the same files as before.
    EXPECT_EQ(QDir(platform::ProgramFolder()).entryList(QDir::Files), before);
    EXPECT_EQ(Forms::loaded<g_frmWaveTTS>(), tts); // the window stays for a format to be chosen
}

// The install's settings step run on its own, with the environment given (PATH, say).
bool runSettingsRoot(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    // Runs the settings script with bash and the given environment.
    QProcess step;
    step.setProcessEnvironment(env);
    step.start(QStringLiteral("/bin/bash"), {QStringLiteral(CORVANE_SCRIPTS "/settings-root")});
    // True only if the step finishes within 30 seconds, exits normally and returns code 0.
    return step.waitForFinished(30000) && step.exitStatus() == QProcess::NormalExit && step.exitCode() == 0;
}

// A PATH that has what the settings step needs to run, and no xdg-user-dir.
QString pathWithoutUserDirs()
{
    // The tools are linked into a new folder that becomes the whole PATH, so xdg-user-dir cannot
    // be found.
    const QString bin = testenv::NewFolder(QStringLiteral("bin"));
    for (const char *tool : {"awk", "chmod", "grep", "mkdir", "mktemp", "mv", "tr"})
        QFile::link(QStandardPaths::findExecutable(QLatin1String(tool)), bin + QLatin1String(tool));
    return bin;
}

// The install's settings step alone, on a machine it never ran on.
class FirstStartHistory : public testing::Test
{
protected:
    void SetUp() override
    {
        // The program's start is not run here, so the settings root is named by InitModes alone.
        mdlModes::InitModes(); // names the settings root the stored values are read under
        freshMachine();
    }
    // The user-dirs file goes so later tests start without it.
    void TearDown() override { QFile::remove(userDirsFile()); }
};

TEST_F(FirstStartHistory, TheDestinationIsTheUserMusicFolder)
{
    // Cases pair a user-dirs file and whether xdg-user-dir is on PATH with the destination
    // expected in the history.
    const struct {
        const char *name;
        QByteArray userDirs; // empty: no user-dirs.dirs
        bool withUserDirsTool;
        QString destination;
    } cases[] = {
        {"a music folder set", "XDG_MUSIC_DIR=\"$HOME/Tunes and more\"\n", true, home() + "Tunes and more/Corvane/"},
        {"a music folder outside home", "XDG_MUSIC_DIR=\"" + testenv::Root().toUtf8() + "/shared/\"\n", true,
         testenv::Root() + "/shared/Corvane/"},
        {"none set", "", true, home() + "Music/Corvane/"},
        {"the home folder as music folder", "XDG_MUSIC_DIR=\"$HOME/\"\n", true, home() + "Music/Corvane/"},
        {"no xdg-user-dir", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", false, home() + "Music/Corvane/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshMachine();
        // An empty userDirs means no file at all; freshMachine already removed any earlier one.
        if (!c.userDirs.isEmpty())
            testenv::WriteFile(userDirsFile(), c.userDirs);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the tool the step falls back to Music in the home folder, even though the file
        // names "Tunes".
        if (!c.withUserDirsTool)
            env.insert(QStringLiteral("PATH"), pathWithoutUserDirs());
        ASSERT_TRUE(runSettingsRoot(env));
        // The history holds only the destination followed by CRLF, e.g. home() + "Music/...\r\n".
        EXPECT_EQ(testenv::ReadFile(mdlFunctions::PathHistoryFile()), (c.destination + "\r\n").toUtf8());
        // made by the first job that writes there
        EXPECT_FALSE(QFileInfo::exists(c.destination));
        // the lists stay in the program folder
        EXPECT_EQ(testenv::StoredSetting("General", "txtToPath"), platform::ProgramFolder() + "Main/");
    }
}

TEST_F(FirstStartHistory, AProgramFolderOfAnyNameIsStoredAsItIs)
{
    // Quotes, a backslash before n and spaces must be stored verbatim, not escaped or interpreted.
    const QString odd = testenv::NewFolder(QStringLiteral("odd")) + QStringLiteral("a \"quoted\" \\n name/");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_HOME"), odd);
    ASSERT_TRUE(runSettingsRoot(env));
    EXPECT_EQ(testenv::StoredSetting("General", "txtToPath"), odd + "Main/");
    EXPECT_EQ(testenv::ReadFile(odd + "PathHistory"), (home() + "Music/Corvane/\r\n").toUtf8());
}

TEST_F(FirstStartHistory, OnlyWhatIsMissingIsFilledIn)
{
    // Values with a null stored entry are absent before the step; only those get filled in.
    testenv::CreateSettingsRoot();
    const struct {
        const char *subkey, *name, *stored, *after; // stored null: no value before the step
    } values[] = {
        {"Formats\\WAV", "cboSamplesWAV", "22050", "22050"},
        {"Formats\\WAV", "cboBitrateWAV", nullptr, "16"},
        {"Formats\\WAV", "cboChannelsWAV", "0", "0"},
        {"Formats\\ACM", "cboTags", nullptr, "PCM"},
        {"Formats\\ACM", "cboFormats", "", ""},
        {"Formats\\OGG", "ptnQualityOGG", nullptr, "True"},
        {"Formats\\OGG", "sldOGG", "80", "80"},
        {"Formats\\OGG", "optOggBit", "True", "True"},
        {"Formats\\OGG", "cboOggBitNom", nullptr, "32"},
        {"General", "txtToPath", "/srv/lists/", "/srv/lists/"},
    };
    // Stored values, including "0" and an empty string, must survive the step unchanged.
    for (const auto &v : values) {
        if (v.stored) {
            ASSERT_TRUE(testenv::StoreSetting(v.subkey, v.name, v.stored));
        }
    }
    // an emptied history stays empty: the program's own rule then names the destination
    testenv::WriteFile(mdlFunctions::PathHistoryFile(), "");
    ASSERT_TRUE(runSettingsRoot());
    for (const auto &v : values) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(testenv::StoredSetting(v.subkey, v.name), v.after);
    }
    EXPECT_TRUE(testenv::ReadFile(mdlFunctions::PathHistoryFile()).isEmpty());
}

// The install's settings step runs at every start. On a hive larger than a pipe holds, a second
// and a third run must find every key and value there and leave the file as it is.
TEST_F(FirstStartHistory, ALargeHiveIsLeftAsItIs)
{
    // The first run creates the hive this test then enlarges.
    ASSERT_TRUE(runSettingsRoot());
    const QString hive = platform::RegistryHive::HiveFile(platform::HKEY_LOCAL_MACHINE);
    QByteArray bytes = testenv::ReadFile(hive);
    ASSERT_FALSE(bytes.isEmpty());
    // A new key is appended after the step's own content.
    bytes += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellmarsh\\Corvane\\Display\\Kept]\r\n";
    // Each line is about 75 bytes, e.g. "value 12" with 60 x's, so some thousands of lines push
    // the file past 256 KiB.
    for (int i = 0; bytes.size() < 256 * 1024; ++i)
        bytes += QStringLiteral("\"value %1\"=\"%2\"\r\n").arg(i).arg(QString(60, QChar('x'))).toUtf8();
    testenv::WriteFile(hive, bytes);
    // Two more runs, each compared byte for byte with the enlarged file.
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(runSettingsRoot());
        EXPECT_TRUE(testenv::ReadFile(hive) == bytes) << "the hive changed";
    }
}

} // namespace
