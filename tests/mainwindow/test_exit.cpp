// Ending the program: every way out runs the shutdown once and returns from the event loop, after a
// session as a user has it.
#include "app/frmOptions.h"
#include "app/mdlMain.h"
#include "app/mdlSupportedDestination.h"
#include "convert/g_frmAudioProp.h"
#include "convert/g_frmConverter.h"
#include "platform/CommandLine.h"
#include "platform/cSysTray.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>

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

} // namespace
