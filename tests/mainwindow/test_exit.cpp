// Ending the program: every way out runs the shutdown once and returns from the event loop, after a
// session as a user has it; a kill or Ctrl+C ends it too, whatever played.
#include "app/frmOptions.h"
#include "app/mdlEndSignals.h"
#include "app/mdlMain.h"
#include "app/mdlSupportedDestination.h"
#include "convert/g_frmAudioProp.h"
#include "convert/g_frmConverter.h"
#include "engines/PlayerEngine.h"
#include "platform/CommandLine.h"
#include "lists/ListFileLock.h"
#include "platform/cSysTray.h"
#include "platform/cToolbar.h"
#include "support/ChildProcess.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using platform::Forms;

namespace {

class Exit : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        // the lists folder and the exit question come from the settings, as at a real start
        testenv::StoreSetting("General", "txtToPath", folder);
        testenv::StoreSetting("General", "chkDisplayMSGWhenExit", "1");
        testenv::StoreSetting("General", "cboTargetFormat", mdlSupportedDestination::TargetFormatEntries().at(0));
        platform::SetCommandLine(QString());
    }
    void TearDown() override
    {
        fixtures::MainListsTest::TearDown();
        platform::ResetCommandLine();
        mdlOptions::g_bConfirmExit = false;
        mdlOptions::g_bDisplayPlayer = false;
    }

    // Runs the program as its entry does, the session from inside its event loop once the main
    // window is up; says whether the loop returned (with 0) before the watchdog had to end it.
    bool runsToTheEnd(const std::function<void()> &session)
    {
        main = nullptr;
        QTimer up;
        up.setInterval(5);
        QObject::connect(&up, &QTimer::timeout, [&] {
            frmMain *m = Forms::loaded<frmMain>();
            if (!m || !m->isVisible())
                return;
            up.stop();
            main = m;
            session();
        });
        up.start();
        bool watchdog = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&watchdog] {
            watchdog = true;
            QCoreApplication::exit(1);
        });
        timer.start(20000);
        const int rc = mdlMain::Run();
        return main && !watchdog && rc == 0;
    }

    int exitQuestions() const
    {
        int n = 0;
        for (const auto &box : fakes::MessageBox().calls)
            n += box.text.startsWith("Are you sure you want to exit '");
        return n;
    }
};

TEST_F(Exit, CtrlQAfterAUsersSessionEndsTheEventLoop)
{
    writeList({"a", "b"});
    const QString out = testenv::NewFolder("out");
    QStringList steps;
    const bool ended = runsToTheEnd([&] {
        // Options > View: the player shown
        whenShown<frmOptions>([&](frmOptions *options) {
            options->chkDisplayPlayer->setChecked(true);
            options->cmdOk_Click();
        });
        command("View");
        steps << (mdlOptions::g_bDisplayPlayer ? "player shown" : "no player");

        // a conversion run, then the output-format dialog opened and left with Exit
        whenShown<g_frmConverter>([&](g_frmConverter *converter) {
            converter->txtToPath->setEditText(out);
            converter->cmdConvert_Click();
            EXPECT_TRUE(QTest::qWaitFor([converter] { return !converter->IsBusy(); }, 15000));
            steps << converter->lblCurrentTrack->text();
            whenShown<g_frmAudioProp>([](g_frmAudioProp *formats) { formats->cmdExit_Click(); });
            converter->cmdEditTargetFormat_Click();
            converter->cmdExit_Click();
        });
        command("Audio Converter");
        steps << QString::number(QDir(out).entryList(QDir::Files).size()) + " files";

        // Ctrl+Q, answered Yes
        fakes::MessageBox().answers.enqueue(vbYes);
        QApplication::setActiveWindow(main);
        QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    });

    EXPECT_TRUE(ended);
    EXPECT_EQ(steps, QStringList({"player shown", "Done.", "2 files"}));
    EXPECT_EQ(exitQuestions(), 1);
    EXPECT_EQ(fakes::Tray().removals, 1);
    EXPECT_TRUE(Forms::all().isEmpty()); // the hidden settings windows went too
}

TEST_F(Exit, EveryWayOutRunsTheShutdownOnceAndEndsTheEventLoop)
{
    const std::pair<const char *, std::function<void(frmMain *)>> ways[] = {
        {"Mode > Exit", [](frmMain *m) { m->m_cMenu_Click(m->m_cMenu->IndexOfKey("Exit")); }},
        {"tray menu Exit", [](frmMain *m) { m->m_cMenu_Click(m->m_cMenu->IndexOfKey("RC Exit")); }},
        {"close box", [](frmMain *m) { m->close(); }},
        {"tray menu Exit from the tray",
         [](frmMain *m) {
             m->m_cMenu_Click(m->m_cMenu->IndexOfKey("GoSysTray"));
             m->m_cMenu_Click(m->m_cMenu->IndexOfKey("RC Exit"));
         }},
    };
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        fakes::InstallAll();
        fakes::MessageBox().answers.enqueue(vbYes);
        EXPECT_TRUE(runsToTheEnd([this, way = way] { way(main); }));
        EXPECT_EQ(exitQuestions(), 1);
        EXPECT_EQ(fakes::Tray().removals, 1);
        testenv::UnloadAllForms();
    }
}

TEST_F(Exit, NoToTheQuestionKeepsTheProgramRunning)
{
    bool stillThere = false;
    const bool ended = runsToTheEnd([&] {
        fakes::MessageBox().answers.enqueue(vbNo);
        main->m_cMenu_Click(main->m_cMenu->IndexOfKey("Exit"));
        stillThere = Forms::loaded<frmMain>() && main->isVisible() && fakes::Tray().removals == 0;
        // the next Exit asks again
        main->m_cMenu_Click(main->m_cMenu->IndexOfKey("Exit"));
    });
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(ended);
    EXPECT_EQ(exitQuestions(), 2);
}

// A copy of the program run as its entry runs it, on the lists folder CORVANE_TEST_FOLDER, with the
// exit question on. Once up, it plays the first item of "Songs" through SDL (CORVANE_TEST_PLAY:
// "playing", "stopped" after a Play, or "never"), adds CORVANE_TEST_ADD, whose save the parent's
// hold on the lists' lock turns away, says "ready" and runs on. Every message box it shows is
// printed ("box ...").
int ChildEndedBySignal()
{
    mdlModes::InitModes();
    testenv::CreateSettingsRoot();
    testenv::StoreSetting("General", "txtToPath", qEnvironmentVariable("CORVANE_TEST_FOLDER"));
    testenv::StoreSetting("General", "chkDisplayMSGWhenExit", "1");
    testenv::StoreSetting("General", "cboTargetFormat", mdlSupportedDestination::TargetFormatEntries().at(0));
    fakes::MessageBox().onShow = [](const QString &text) {
        std::printf("box %s\n", qPrintable(text));
        std::fflush(stdout);
    };
    const QString play = qEnvironmentVariable("CORVANE_TEST_PLAY");
    QTimer up;
    up.setInterval(5);
    QObject::connect(&up, &QTimer::timeout, [&] {
        frmMain *main = Forms::loaded<frmMain>();
        if (!main || !main->isVisible())
            return;
        up.stop();
        main->SetListLockWaitMs(200);
        main->cGrid1->SetSelectedRow(1);
        const auto click = [main](const char *key) {
            main->tlbrPlayButtons->Button(main->tlbrPlayButtons->ButtonIndex(QLatin1String(key)))->click();
        };
        if (play != "never") {
            click("Play");
            if (!QTest::qWaitFor([main] { return main->PlayerEngine1->IsPlaying(); }, 10000))
                std::printf("not playing\n");
        }
        if (play == "stopped")
            click("Stop");
        fixtures::DropOnGrid(main, {qEnvironmentVariable("CORVANE_TEST_ADD")});
        std::printf("ready playing=%d unsaved=%d\n", int(main->PlayerEngine1->IsPlaying()), int(main->ListUnsaved()));
        std::fflush(stdout);
    });
    up.start();
    const int rc = mdlMain::Run();
    // as the program's entry does; the run's folder goes first, as the harness would take it away
    QDir(testenv::Root()).removeRecursively();
    mdlEndSignals::EndAsSignalled();
    return rc;
}
const bool childEndedBySignal = testenv::RegisterChild("ended-by-signal", ChildEndedBySignal);

// SIGTERM (a kill, a session's end) and SIGINT (Ctrl+C) end the program at any time, during a
// Play, after one or before any: a list change no save wrote is saved first, with no question,
// and the program ends as the signal ends a process.
TEST(EndSignals, EndTheProgramWithItsUnsavedChangeSavedWhateverPlayed)
{
    const struct {
        int signal;
        const char *play;
    } cases[] = {{SIGTERM, "playing"}, {SIGINT, "playing"}, {SIGTERM, "stopped"}, {SIGINT, "never"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", " << c.play);
        const QString folder = testenv::NewFolder("lists");
        const QString audio = testenv::NewFolder("items");
        // long enough to play on until the signal, however slow the start
        const QString tone = fixtures::WriteWav(audio + "tone.wav", 8000, 1, 16, 120.0);
        const QString added = fixtures::WriteWav(audio + "added.wav", 8000, 1, 16, 0.2);
        const QString list =
            testenv::WriteFile(folder + "Songs.flst",
                               ("<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>tone</Item Name><COL_FILE>" + tone
                                + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>\r\n")
                                   .toUtf8());
        // another copy's save under way all the while the child adds
        const int held =
            ::open(QFile::encodeName(ListFileLock::LockPath(list)).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);

        const auto child = testenv::StartChild(
            "ended-by-signal",
            {"CORVANE_TEST_FOLDER=" + folder, "CORVANE_TEST_PLAY=" + QString(c.play), "CORVANE_TEST_ADD=" + added});
        const bool ready = child->WaitForOutput("ready", 120000);
        ::close(held);
        ASSERT_TRUE(ready) << child->Output().toStdString() << child->Errors().toStdString();
        ASSERT_TRUE(child->WaitForOutput("unsaved=", 1000));
        EXPECT_TRUE(child->Output().contains(QByteArray("playing=") + (qstrcmp(c.play, "playing") == 0 ? '1' : '0')))
            << child->Output().toStdString();
        EXPECT_TRUE(child->Output().contains("unsaved=1")) << child->Output().toStdString();
        EXPECT_FALSE(testenv::ReadFile(list).contains("added.wav"));

        child->Signal(c.signal);
        ASSERT_TRUE(child->WaitForFinished(60000)) << "still running after the signal";
        EXPECT_EQ(child->EndSignal(), c.signal) << child->Errors().toStdString();
        EXPECT_TRUE(testenv::ReadFile(list).contains("<COL_FILE>" + added.toUtf8() + "</COL_FILE>"));
        // the one box: the save the lock turned away
        EXPECT_EQ(child->Output().count("box "), 1) << child->Output().toStdString();
        EXPECT_FALSE(child->Output().contains("Are you sure you want to exit"));
    }
}

} // namespace
