// Start-up: the settings-root check, the splash and its status texts, and the tray start.
#include "app/g_frmSplash.h"
#include "app/frmOptions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "convert/g_frmAudioProp.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/Av.h"
#include "mainwindow/frmMain.h"
#include "platform/CommandLine.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "platform/cContextMenu.h"
#include "platform/cTabControl.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <thread>

using namespace mdlModes;

using platform::Forms;

namespace {

// Each test starts with an emptied registry and a fresh settings root, and ends with every form
// unloaded and the command line reset, so no window or argument carries over into the next test's
// start.
class StartUp : public testing::Test
{
protected:
    void SetUp() override
    {
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
    }
    void TearDown() override
    {
        testenv::UnloadAllForms();
        platform::ResetCommandLine();
        // The observer of one test captures that test's local list by reference, so it is cleared
        // here before a later start could call into a list that no longer exists.
        mdlMain::g_statusObserver = nullptr;
    }
    // Requires frmMain to be loaded, since it dereferences the main window unchecked; callers
    // assert that first. It finds the context-menu item by its key "RC Open" and returns its
    // caption, which tests use to tell whether the menu offers "Show" or "Hide".
    static QString rcOpenCaption()
    {
        frmMain *main = Forms::loaded<frmMain>();
        return main->m_cMenu->Caption(main->m_cMenu->IndexOfKey("RC Open"));
    }
};

TEST_F(StartUp, WithoutTheSettingsRootShowsOneBoxAndNothingElse)
{
    // SetUp created the settings root; clearing again takes it away, so this start finds no root.
    testenv::ClearRegistry();
    platform::SetCommandLine(QString());
    mdlMain::Main();

    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    const auto &box = fakes::MessageBox().calls.first();
    EXPECT_EQ(box.title, "Corvane");
    EXPECT_EQ(box.buttons, vbInformation | vbOKOnly);
    EXPECT_EQ(box.text,
              "This program cannot run, please reinstall the software or connect to the sofrware aurhor."
              "\r\n\r\nThe main reistry key doesn't existed.");
    EXPECT_TRUE(Forms::all().isEmpty());
    // The registry folder holds no files at all afterwards, so the check stopped the start before
    // any setting was written.
    EXPECT_TRUE(QDir(platform::RegistryFolder()).entryList(QDir::Files).isEmpty()); // nothing written
    EXPECT_TRUE(fakes::Tray().icons.isEmpty());
}

TEST_F(StartUp, RemovesWhatKilledSettingsWritesLeftAndNothingElse)
{
    const QString folder = platform::RegistryFolder();
    // The machine hive's bytes are kept so the end of the test can show that the start did not
    // rewrite that file.
    const QByteArray lm = testenv::ReadFile(folder + "HKEY_LOCAL_MACHINE.reg");
    testenv::WriteFile(folder + "HKEY_CURRENT_USER.reg", "REGEDIT4\r\n");
    // a write's temporary: the hive's name, a dot and six letters or digits
    const QStringList stale = {"HKEY_CURRENT_USER.reg.AbCdEf", "HKEY_LOCAL_MACHINE.reg.x1Y2z3"};
    // Each kept name misses the temporary's pattern in exactly one way: five or seven letters, a
    // dash, a lower-case hive name, no dot, another base name, a three-letter suffix, or no
    // ".reg".
    const QStringList kept = {"HKEY_CURRENT_USER.reg.AbCdE",  "HKEY_CURRENT_USER.reg.AbCdEfG",
                              "HKEY_CURRENT_USER.reg.AbC-Ef", "hkey_current_user.reg.AbCdEf",
                              "HKEY_CURRENT_USER.regXAbCdEf", "Other.reg.AbCdEf",
                              "HKEY_CURRENT_USER.reg.bak",    "HKEY_CURRENT_USER.AbCdEf"};
    for (const QString &name : stale + kept)
        testenv::WriteFile(folder + name, "REGEDIT4\r\n");
    // a folder, and a link to a file elsewhere, of that name are no temporaries
    ASSERT_TRUE(QDir(folder).mkdir("HKEY_CURRENT_USER.reg.FolDer"));
    const QString elsewhere = testenv::WriteFile(QDir::tempPath() + "/corvane-startup-kept.reg", "mine");
    // A link left by an earlier run would make QFile::link fail, so any old one is removed first.
    QFile::remove(folder + "HKEY_CURRENT_USER.reg.LinkEd");
    ASSERT_TRUE(QFile::link(elsewhere, folder + "HKEY_CURRENT_USER.reg.LinkEd"));

    platform::SetCommandLine(QString());
    mdlMain::Main();

    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    // Hidden and system entries are listed too, so nothing the start leaves behind can escape the
    // comparison.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = kept
        + QStringList({"HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg", "HKEY_CURRENT_USER.reg.FolDer",
                       "HKEY_CURRENT_USER.reg.LinkEd"});
    // The two lists are built in different orders, so both are sorted before being compared.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(testenv::ReadFile(folder + "HKEY_LOCAL_MACHINE.reg"), lm);
    // The link's target is unchanged, so the start removed neither the link nor the file it points
    // to.
    EXPECT_EQ(testenv::ReadFile(elsewhere), "mine");
    QFile::remove(elsewhere);
}

// The temporary files that earlier runs left go at the start, without the windows that made them:
// the folders of a copy that has ended, and the plain files of a run that kept no folder per copy.
TEST_F(StartUp, TakesAwayTheTemporaryFilesThatEarlierRunsLeft)
{
    // The plain files a.mp3 and b.wma stand for a run that kept no folder per copy.
    const QString temp = platform::ProgramFolder() + "datacdtmp/";
    // One per-copy folder name, used under datacdtmp, duptmp and tmp alike.
    const QString ended = "4321-0000beef/";
    for (const char *name : {"a.mp3", "b.wma"})
        testenv::WriteFile(temp + name, "copy");
    const QStringList left = {temp + ended + "c.mp3", platform::ProgramFolder() + "duptmp/" + ended + "1.wav",
                              platform::ProgramFolder() + "tmp/" + ended + "tmpeditor.wav"};
    for (const QString &file : left)
        testenv::WriteFile(file, "copy");
    platform::SetCommandLine(QString());
    mdlMain::Main();
    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    // The check is on each file's folder, not the file, because the whole per-copy folder must be
    // gone; the datacdtmp folder itself must also hold no files.
    const auto gone = [&] {
        for (const QString &file : left)
            if (QFileInfo::exists(QFileInfo(file).path()))
                return false;
        return QDir(temp).isEmpty(QDir::Files);
    };
    // Main may return before the removal is done, so the check is polled, with events processed,
    // for up to 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor(gone, 30000));
    // Only the contents go: the datacdtmp folder itself stays.
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST_F(StartUp, StatusTextsComeInOrderEachBeforeItsWindowLoads)
{
    // One record per status text, holding which of the three forms were already loaded when that
    // text was shown.
    struct Seen {
        QString text;
        bool options, audioProp, main;
    };
    QList<Seen> seen;
    mdlMain::g_statusObserver = [&](const QString &text) {
        seen.append({text, Forms::loaded<frmOptions>() != nullptr, Forms::loaded<g_frmAudioProp>() != nullptr,
                     Forms::loaded<frmMain>() != nullptr});
    };
    platform::SetCommandLine(QString());
    mdlMain::Main();

    // Each text must see the form before it loaded and its own form not yet loaded; that proves
    // both the order of the texts and their timing.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].text, "Loading options...");
    EXPECT_FALSE(seen[0].options);
    EXPECT_EQ(seen[1].text, "Loading audio properties...");
    EXPECT_TRUE(seen[1].options);
    EXPECT_FALSE(seen[1].audioProp);
    EXPECT_EQ(seen[2].text, "Loading GUI...");
    EXPECT_TRUE(seen[2].audioProp);
    EXPECT_FALSE(seen[2].main);

    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
    // The splash is unloaded by the end of the start.
    EXPECT_EQ(Forms::loaded<g_frmSplash>(), nullptr);
    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    EXPECT_TRUE(Forms::loaded<frmMain>()->isVisible());
    // The Options dialog is loaded during the start but never shown.
    EXPECT_FALSE(Forms::loaded<frmOptions>()->isVisible());
    EXPECT_EQ(rcOpenCaption(), "Hide");

    // the output-format dialog, loaded after the Options dialog, has the offered formats' tabs
    platform::cTabControl *tabs = Forms::loaded<g_frmAudioProp>()->cTabControl1;
    QStringList keys;
    // Tab indices run from 1 to TabCount inclusive.
    for (int i = 1; i <= tabs->TabCount(); ++i)
        keys << tabs->TabKey(i);
    EXPECT_EQ(keys, QStringList({"WAV", "ACM", "MP3", "WMA", "OGG"}));
}

// Start-up reads dozens of settings; the hive file is parsed once for all of them.
TEST_F(StartUp, ParsesTheHiveFileOnce)
{
    // as another process left it, so that nothing of it is kept yet
    const QString hive = platform::RegistryHive::HiveFile(platform::HKEY_LOCAL_MACHINE);
    // The appended line is a .reg comment, so no setting changes, but the file now differs from
    // anything read from it earlier.
    testenv::WriteFile(hive, testenv::ReadFile(hive) + "; written elsewhere\r\n");
    // Parses is a running counter, so only the difference across this start is checked; parses
    // from SetUp or earlier tests do not count.
    const qint64 before = platform::RegistryHive::Parses();
    platform::SetCommandLine(QString());
    mdlMain::Main();
    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    EXPECT_EQ(platform::RegistryHive::Parses() - before, 1);
}

TEST_F(StartUp, OnlyExactlyDashStStartsInTheTray)
{
    platform::SetCommandLine(QStringLiteral("-st"));
    mdlMain::Main();
    frmMain *main = Forms::loaded<frmMain>();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(rcOpenCaption(), "Show");
    // Hidden in the tray, the menu offers "Show".
    EXPECT_TRUE(main->m_bInTray);
    ASSERT_NE(fakes::Tray().last(), nullptr);
    EXPECT_TRUE(fakes::Tray().last()->shown);

    // a click on the tray icon brings the window back and swaps the caption
    fakes::Tray().last()->click();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(rcOpenCaption(), "Hide");
    EXPECT_FALSE(main->m_bInTray);
    // Every form is unloaded before the next start, so each start in the loop begins with no
    // windows.
    testenv::UnloadAllForms();

    // These differ from "-st" only by case, an extra argument, a trailing space or a leading
    // space; each one must give a normal, visible start.
    for (const QString &args :
         {QStringLiteral("-ST"), QStringLiteral("-st x"), QStringLiteral("-st "), QStringLiteral(" -st")}) {
        platform::SetCommandLine(args);
        mdlMain::Main();
        ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
        EXPECT_TRUE(Forms::loaded<frmMain>()->isVisible()) << args.toStdString();
        EXPECT_EQ(rcOpenCaption(), "Hide");
        testenv::UnloadAllForms();
    }
}

TEST_F(StartUp, DashStWithoutATrayStartsMinimizedOnTheTaskBar)
{
    // With no tray available, "-st" minimises the window to the task bar instead; the window
    // counts as visible, so the caption stays "Hide".
    fakes::Tray().available = false;
    platform::SetCommandLine(QStringLiteral("-st"));
    mdlMain::Main();
    frmMain *main = Forms::loaded<frmMain>();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->WindowState(), platform::vbMinimized);
    EXPECT_FALSE(main->m_bInTray);
    EXPECT_EQ(rcOpenCaption(), "Hide");
}

TEST_F(StartUp, SplashFadesInTwentySixStepsThenOpaque)
{
    // The version and title labels read the edition table that InitModes fills.
    mdlModes::InitModes();
    g_frmSplash *splash = Forms::get<g_frmSplash>();
    splash->Show(platform::vbModeless);
    splash->FadeIn();
    QList<int> expected;
    // The values 0, 10, …, 250 make 26 steps; the final 255 is appended rather than 260, which
    // would fall outside the 0–255 range SetWindowAlpha accepts.
    for (int a = 0; a <= 250; a += 10)
        expected << a;
    expected << 255;
    EXPECT_EQ(splash->AlphaHistory(), expected);
    EXPECT_EQ(splash->lblVersion->text(), "Version 1.2.0");
    EXPECT_EQ(splash->lblAppTitle->text(), "Corvane 1.2");
}

// Shared by the in-process box and the child's error output; the box joins the reason after
// "\r\n", while the child's line joins it after a space.
const QString FfmpegMissing = QStringLiteral("Corvane cannot work without the FFmpeg libraries libavutil.so.57, "
                                             "libswresample.so.4, libavcodec.so.59 and libavformat.so.59:");

// What a broken installation leaves where a library should be.
QString garbageLibrary(const QString &folder)
{
    // 4096 bytes computed from their index and saved under the libavutil name, so the file exists
    // but the loader refuses it. The function returns the written path.
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 + 7);
    return testenv::WriteFile(folder + QStringLiteral("libavutil.so.57"), bytes);
}

// What the loader itself says about a file that does not open.
QString loaderReason(const QString &file)
{
    // The test expects dlopen to fail and takes the loader's own dlerror text, so the expected
    // message is whatever this system reports, not a fixed string.
    EXPECT_EQ(dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
    return QString::fromLocal8Bit(dlerror());
}

TEST_F(StartUp, WithoutUsableFfmpegTellsWhichLibrariesAndWhyAndEndsWithAFailure)
{
    const QString folder = testenv::NewFolder(QStringLiteral("ffmpeg"));
    // The "none" subfolder is never created, so this path does not exist.
    const QString missing = folder + QStringLiteral("none/libavutil.so.57");
    const QString garbage = garbageLibrary(folder);
    const struct {
        QString file, reason;
    } cases[] = {
        {missing, loaderReason(missing)},
        {garbage, loaderReason(garbage)},
        {QStringLiteral("libz.so.1"), QStringLiteral("function av_audio_fifo_alloc missing")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // An empty reason would let the text check pass on the prefix and newline alone.
        ASSERT_FALSE(c.reason.isEmpty());
        // opened on a pool thread, as while the splash fades; asked on this one
        ffmpeg::FfmpegLibrary().SetFileName(c.file);
        Engines::StartOpeningCodecs();
        // Opening is waited out, so its result is ready before Run asks for it.
        QThreadPool::globalInstance()->waitForDone();
        // Only the boxes shown by this Run are counted.
        fakes::MessageBox().calls.clear();
        platform::SetCommandLine(QString());
        const int status = mdlMain::Run();
        // The file name is reset before any ASSERT can return from the test, so a failure cannot
        // leave the bad file set for the tests that follow.
        ffmpeg::FfmpegLibrary().SetFileName(QString());

        EXPECT_NE(status, 0);
        ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
        const auto &box = fakes::MessageBox().calls.first();
        EXPECT_EQ(box.text, FfmpegMissing + "\r\n" + c.reason);
        EXPECT_EQ(box.buttons, vbCritical | vbOKOnly);
        EXPECT_EQ(box.title, "Corvane 1.2");
        EXPECT_EQ(Forms::loaded<g_frmSplash>(), nullptr);
        EXPECT_EQ(Forms::loaded<g_frmAudioProp>(), nullptr);
        EXPECT_EQ(Forms::loaded<frmMain>(), nullptr);
        // Forms are unloaded between cases so each Run starts with none.
        testenv::UnloadAllForms();
    }
    // with the libraries back, a start is what it always was
    fakes::MessageBox().calls.clear();
    // Each case reset the file name to empty, so this start uses the default libraries and must
    // behave as an ordinary start.
    mdlMain::Main();
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    EXPECT_TRUE(Forms::loaded<frmMain>()->isVisible());
}

// The children of the test below: the program's start, and an engine's first FFmpeg call on a
// thread of its own with no start before it, each with the FFmpeg file the parent names.
int ChildStartWithoutFfmpeg()
{
    ffmpeg::FfmpegLibrary().SetFileName(qEnvironmentVariable("CORVANE_TEST_FFMPEG_FILE"));
    // The settings root is created here, so Run gets past the missing-root box and reaches the
    // FFmpeg check.
    testenv::CreateSettingsRoot();
    return mdlMain::Run();
}
int ChildFfmpegCalledWithout()
{
    ffmpeg::FfmpegLibrary().SetFileName(qEnvironmentVariable("CORVANE_TEST_FFMPEG_FILE"));
    // the call below ends the process: nothing after it would remove this child's folders
    QDir(testenv::Root()).removeRecursively();
    // Av runs on a fresh thread with no Run before it, as an engine's first call would; join keeps
    // the main thread waiting on it.
    std::thread engine([] { ffmpeg::Av(); });
    engine.join();
    // Reaching this line gives exit code 0, which the parent's EXIT_FAILURE check rejects.
    return 0;
}
// The bools exist only so registration happens during static initialisation; the names are the
// ones StartChild uses.
const bool childStart = testenv::RegisterChild("start-without-ffmpeg", ChildStartWithoutFfmpeg);
const bool childCall = testenv::RegisterChild("ffmpeg-called-without", ChildFfmpegCalledWithout);

TEST(StartUpProcess, WithoutUsableFfmpegEndsWithAFailureStatusNotACrash)
{
    const QString garbage = garbageLibrary(testenv::NewFolder(QStringLiteral("ffmpeg-process")));
    // The expected line is converted to the local 8-bit encoding so it can be matched against the
    // child's raw error bytes.
    const QByteArray line = (FfmpegMissing + QLatin1Char(' ') + loaderReason(garbage)).toLocal8Bit();
    for (const char *child : {"start-without-ffmpeg", "ffmpeg-called-without"}) {
        SCOPED_TRACE(child);
        const auto process = testenv::StartChild(child, {"CORVANE_TEST_FFMPEG_FILE=" + garbage});
        ASSERT_TRUE(process->WaitForFinished(120000));
        // An end signal of 0 means the child exited normally rather than being killed by a signal.
        EXPECT_EQ(process->EndSignal(), 0); // no SIGABRT, no core
        EXPECT_EQ(process->ExitCode(), EXIT_FAILURE);
        EXPECT_TRUE(process->Errors().contains(line));
    }
}

TEST(EditionTable, FillsTheProductAndTheApplicationTitle)
{
    mdlModes::InitModes();
    EXPECT_EQ(mdlModes::SettingsRoot(), "SOFTWARE\\Pellmarsh\\Corvane");
    EXPECT_EQ(platform::AppTitle(), "Corvane 1.2");
    // The support address is the site address with "/support.html" appended.
    EXPECT_EQ(g_sSupportUrl, g_sSiteUrl + "/support.html");
    // This edition has the converter flag set and the CD-duplicator flag cleared.
    EXPECT_EQ(g_lIncCDDuplicator, 0);
    EXPECT_EQ(g_lIncConverter, 1);
    EXPECT_EQ(g_sAppInc, "lAppIncConverter");
}

} // namespace
