// The command dispatcher: the frame around every command, the tool keys, and the window, options
// and help commands.
#include "app/frmAbout.h"
#include "app/frmOptions.h"
#include "app/g_frmNotes.h"
#include "app/mdlOnTop.h"
#include "app/mdlTransparent.h"
#include "burn/g_frmCDBurner.h"
#include "burn/g_frmDataBurner3.h"
#include "cd/g_frmAudioCDDuplicator.h"
#include "convert/g_frmACMConverter.h"
#include "convert/g_frmConverter.h"
#include "engines/Engines.h"
#include "support/ScriptedDiscWriters.h"
#include "engines/PlayerEngine.h"
#include "platform/ProgramFolder.h"
#include "splitjoin/g_frmSplitter.h"
#include "splitjoin/g_frmJoiner.h"
#include "studio/g_frmAudioEditor.h"
#include "studio/g_frmMicRecorder.h"
#include "studio/g_frmWaveTTS.h"
#include "support/FakePlayerEngine.h"
#include "support/MainListsFixture.h"
#include "tags/g_frmMP3TagsEditor.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace mdlModes;

namespace {

// Runs the main window over a fake player so the tests can count StopPlay calls, and records each
// command key the window reports through CommandDispatched.
class Dispatcher : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        // The factory is installed before start() calls open(), so the main window creates the
        // fake player.
        Engines::InstallPlayerEngine([](QObject *parent) { return new fixtures::FakePlayerEngine(parent); });
    }
    void TearDown() override
    {
        fixtures::MainListsTest::TearDown();
        // The default player factory is restored only after the base teardown has run.
        Engines::InstallPlayerEngine({});
    }
    // With items above 0, a list of rows named 1 to n is written before the window opens.
    void start(int items = 0)
    {
        QStringList names;
        for (int i = 1; i <= items; ++i)
            names << QString::number(i);
        if (items > 0)
            writeList(names);
        open();
        // The static_cast relies on the factory installed in SetUp.
        player = static_cast<fixtures::FakePlayerEngine *>(main->PlayerEngine1);
        // The connection is made after open(), so only commands the test dispatches are recorded.
        QObject::connect(main, &frmMain::CommandDispatched, [this](const QString &key) { reached << key; });
    }
    fixtures::FakePlayerEngine *player = nullptr;
    QStringList reached;
};

TEST_F(Dispatcher, EveryCallStopsPlaybackFirst)
{
    start(2);
    markInfoGrid();
    player->playing = true;
    // Index 0 names no command: the dispatcher stops playback but dispatches nothing and leaves
    // the info grid as marked.
    main->m_cMenu_Click(0); // no command: only the stop
    EXPECT_EQ(player->calls.count("StopPlay"), 1);
    EXPECT_TRUE(reached.isEmpty());
    EXPECT_FALSE(infoGridRefreshed());

    // a key without a command: the stop and the refresh
    player->playing = true;
    command("Tools");
    // StopPlay calls add up across commands on the same player, so the count is now 2.
    EXPECT_EQ(player->calls.count("StopPlay"), 2);
    EXPECT_TRUE(infoGridRefreshed());

    // a command that ends at its guard: the stop, no refresh
    testenv::UnloadAllForms();
    testenv::WriteFile(folder + "Songs.flst", "\r\n");
    start();
    markInfoGrid();
    player->playing = true;
    command("Move Up");
    EXPECT_EQ(player->calls.count("StopPlay"), 1);
    EXPECT_FALSE(infoGridRefreshed());
}

TEST_F(Dispatcher, TheStopForgetsTheListThatPlayed)
{
    start(2);
    platform::cTreeItem *list = main->cTreeView1->SelectedItem();
    // The playing list is shown in bold; the stop must clear both the bold font and m_nodPlaying.
    QFont bold = list->font(0);
    bold.setBold(true);
    list->setFont(0, bold);
    main->m_nodPlaying = list;
    player->playing = true;
    // The converter is closed as soon as it appears, so the command returns.
    whenShown<g_frmConverter>([](g_frmConverter *converter) { converter->cmdExit_Click(); });
    command("Audio Converter");
    EXPECT_EQ(player->calls.count("StopPlay"), 1);
    // so the end of playback starts no next marked row under the tool window
    EXPECT_EQ(main->m_nodPlaying, nullptr);
    EXPECT_FALSE(list->font(0).bold());
}

TEST_F(Dispatcher, EveryToolKeyReachesItsBranch)
{
    // Set before the window opens; with it the Audio CD Duplicator key is expected to show its
    // window.
    g_lIncCDDuplicator = 1;
    start(2);
    const QStringList tools = {"Audio Converter", "MP3 CD Maker",   "WMA CD Maker",   "Audio CD Duplicator",
                               "Audio CD Ripper", "ACM Converter",  "Audio Joiner",   "Audio Splitter",
                               "Audio CD Maker",  "Audio Analyser", "Audio Recorder", "Text To Speech",
                               "MP3 Tags Editor", "Add Directories"};
    // Each whenShown handler flags its window and then closes it, so each tool returns and the
    // next key can run.
    bool converterShown = false;
    whenShown<g_frmConverter>([&](g_frmConverter *converter) {
        converterShown = true;
        converter->cmdExit_Click();
    });
    bool duplicatorShown = false;
    whenShown<g_frmAudioCDDuplicator>([&](g_frmAudioCDDuplicator *duplicator) {
        duplicatorShown = true;
        duplicator->cmdExit_Click();
    });
    bool acmShown = false;
    whenShown<g_frmACMConverter>([&](g_frmACMConverter *converter) {
        acmShown = true;
        converter->cmdExit_Click();
    });
    bool splitterShown = false;
    whenShown<g_frmSplitter>([&](g_frmSplitter *splitter) {
        splitterShown = true;
        splitter->cmdExit_Click();
    });
    bool joinerShown = false;
    whenShown<g_frmJoiner>([&](g_frmJoiner *joiner) {
        // The joiner counts as shown only if it received both rows of the two-row list.
        joinerShown = joiner->cGrid1->Rows() == 2;
        joiner->cmdExit_Click();
    });
    bool cdMakerShown = false;
    whenShown<g_frmCDBurner>([&](g_frmCDBurner *maker) {
        cdMakerShown = true;
        maker->cmdExit_Click();
    });
    QStringList studioShown;
    whenShown<g_frmAudioEditor>([&](g_frmAudioEditor *editor) {
        studioShown << "editor";
        editor->cmdExit_Click();
    });
    whenShown<g_frmMicRecorder>([&](g_frmMicRecorder *recorder) {
        studioShown << "recorder";
        recorder->cmdExit_Click();
    });
    whenShown<g_frmWaveTTS>([&](g_frmWaveTTS *tts) {
        studioShown << "speech";
        // The speech window is closed with Unload rather than an Exit click.
        tts->Unload();
    });
    // the data disc maker, once for each of its keys, over writers that touch no drive
    Engines::InstallDataDiscWriterEngine([](QObject *parent) { return new fixtures::ScriptedDataWriter(parent); });
    Engines::InstallDiscWriterEngine([](QObject *parent) { return new fixtures::ScriptedDiscWriter(parent); });
    QStringList discTitles;
    // Two handlers are queued, one for each of the MP3 and WMA CD Maker keys; the captions show
    // which key opened the burner.
    for (int i = 0; i < 2; ++i)
        whenShown<g_frmDataBurner3>([&](g_frmDataBurner3 *burner) {
            discTitles << burner->Caption();
            burner->cmdExit_Click();
        });
    for (const QString &key : tools)
        command(key.toLatin1().constData());
    Engines::InstallDataDiscWriterEngine({});
    Engines::InstallDiscWriterEngine({});
    // Every key reached the dispatcher, in the order it was sent.
    EXPECT_EQ(reached, tools);
    // every tool window opened and closed again (the joiner with the marked rows); the tag editor
    // stays open beside the main window
    EXPECT_TRUE(converterShown);
    EXPECT_TRUE(duplicatorShown);
    EXPECT_TRUE(acmShown);
    EXPECT_TRUE(splitterShown);
    EXPECT_TRUE(joinerShown);
    EXPECT_TRUE(cdMakerShown);
    EXPECT_EQ(studioShown, (QStringList{"editor", "recorder", "speech"}));
    EXPECT_EQ(discTitles, QStringList({"MP3 CD Maker", "WMA CD Maker"}));
    EXPECT_NE(platform::Forms::loaded<g_frmMP3TagsEditor>(), nullptr);
    // Afterwards only the main window, an options form and the tag editor may still be loaded; any
    // other form fails the test with its class name.
    for (platform::Form *form : platform::Forms::all())
        EXPECT_TRUE(form == main || qobject_cast<frmOptions *>(form) || qobject_cast<g_frmMP3TagsEditor *>(form))
            << form->metaObject()->className();
    // InitModes is called again at the end, after g_lIncCDDuplicator was changed at the start of
    // the test.
    mdlModes::InitModes();
}

TEST_F(Dispatcher, OnTopAndTransparentFollowTheirCheckMarks)
{
    start();
    // The window is shown modelessly so the on-top and transparency states act on a visible
    // window.
    main->Show(platform::vbModeless);
    const int onTop = main->m_cMenu->IndexOfKey("On Top");
    const int transparent = main->m_cMenu->IndexOfKey("Transparent");
    command("On Top");
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(main));
    EXPECT_TRUE(main->m_cMenu->Checked(onTop));
    command("On Top");
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(main));
    EXPECT_FALSE(main->m_cMenu->Checked(onTop));

    // About takes the window out of the band and leaves the mark; the next "On Top" clears it
    command("On Top");
    whenShown<frmAbout>([](frmAbout *about) { about->cmdOK_Click(); });
    // Closing About leaves the window out of the on-top band while its check mark still shows, so
    // the next On Top only clears the mark.
    command("About");
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(main));
    EXPECT_TRUE(main->m_cMenu->Checked(onTop));
    command("On Top");
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(main));
    EXPECT_FALSE(main->m_cMenu->Checked(onTop));

    command("Transparent");
    // Transparent sets the alpha to 90; turning it off restores the full 255.
    EXPECT_EQ(mdlTransparent::WindowAlpha(main), 90);
    EXPECT_TRUE(main->m_cMenu->Checked(transparent));
    command("Transparent");
    EXPECT_EQ(mdlTransparent::WindowAlpha(main), 255);
    EXPECT_FALSE(main->m_cMenu->Checked(transparent));
}

TEST_F(Dispatcher, MinimizeTrayAndExit)
{
    // Restore resets the confirm-exit option on every way out of the test, a failed assertion
    // included.
    struct Restore {
        ~Restore() { mdlOptions::g_bConfirmExit = false; }
    } restore;
    start(1);
    main->Show(platform::vbModeless);
    command("Minimize");
    EXPECT_EQ(main->WindowState(), platform::vbMinimized);
    EXPECT_FALSE(main->m_bInTray);

    main->SetWindowState(platform::vbNormal);
    markInfoGrid();
    // Going to the tray hides and minimizes the window and relabels the tray's open item to Show;
    // the info grid is not refreshed.
    command("GoSysTray");
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->WindowState(), platform::vbMinimized);
    EXPECT_TRUE(main->m_bInTray);
    EXPECT_EQ(main->m_cMenu->Caption(main->m_cMenu->IndexOfKey("RC Open")), "Show");
    EXPECT_FALSE(infoGridRefreshed());
    command("RC Open");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->m_cMenu->Caption(main->m_cMenu->IndexOfKey("RC Open")), "Hide");

    // an exit answered No keeps the window and refreshes the info grid
    mdlOptions::g_bConfirmExit = true;
    // The queued answers reply No to this exit confirmation and Yes to the one from RC Exit.
    fakes::MessageBox().answers.enqueue(vbNo);
    markInfoGrid();
    command("Exit");
    EXPECT_EQ(platform::Forms::loaded<frmMain>(), main);
    EXPECT_TRUE(infoGridRefreshed());
    fakes::MessageBox().answers.enqueue(vbYes);
    command("RC Exit");
    EXPECT_TRUE(main->IsUnloaded());
}

TEST_F(Dispatcher, OptionsPagesAboutAndNotes)
{
    start();
    // Each page key opens the options form modally with that page's tree node selected; Cancel
    // closes it again.
    for (const char *page : {"General", "Events", "View", "ID3 Tags", "Advanced"}) {
        QString shownAt;
        bool modal = false;
        whenShown<frmOptions>([&](frmOptions *options) {
            shownAt = options->cTreeView1->SelectedItem()->Key();
            modal = options->isVisible() && options->isModal();
            options->cmdCancel_Click();
        });
        command(page);
        EXPECT_EQ(shownAt, page);
        EXPECT_TRUE(modal) << page;
    }
    bool aboutShown = false;
    whenShown<frmAbout>([&](frmAbout *about) {
        aboutShown = about->isVisible();
        about->cmdOK_Click();
    });
    command("About");
    EXPECT_TRUE(aboutShown);
    command("Notes");
    g_frmNotes *notes = platform::Forms::loaded<g_frmNotes>();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    // Unlike About, Notes stays open and modeless after the command returns.
    EXPECT_FALSE(notes->isModal());
}

TEST_F(Dispatcher, VolumeHelpAndSupportStartWithoutAShell)
{
    const QString home = testenv::NewFolder("Program Files");
    // CORVANE_HOME points the program folder at a new, empty folder for this test.
    fixtures::ScopedEnv programFolder("CORVANE_HOME", home.toUtf8());
    start();
    command("Master Volume");
    // Master Volume starts pavucontrol with no arguments through the launcher, and no box appears.
    ASSERT_EQ(fakes::Launcher().calls.size(), 1);
    EXPECT_EQ(fakes::Launcher().calls.first().program, "pavucontrol");
    EXPECT_TRUE(fakes::Launcher().calls.first().arguments.isEmpty());
    EXPECT_TRUE(boxes().isEmpty());
    // no mixer to start: the user is told
    fakes::Launcher().result = false;
    command("Master Volume");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "The volume control (pavucontrol) could not be started.");
    EXPECT_EQ(boxes().first().buttons, vbOKOnly | vbInformation);

    command("Support");
    // Support opens the support URL through the shell.
    EXPECT_EQ(fakes::Shell().opened, QStringList({mdlModes::g_sSupportUrl}));
}

// The help is the page shipped into the program folder; a user who cannot get it opened is told
// where it lies.
TEST_F(Dispatcher, HelpOpensThePageBesideTheProgram)
{
    start();
    const QString shipped = platform::ProgramFolder() + "Help.html";
    // HelpFile is the program folder plus Help.html, and the first part needs the shipped file to
    // be there.
    ASSERT_EQ(frmMain::HelpFile(), shipped);
    ASSERT_TRUE(QFileInfo(shipped).isFile());
    command("HelpTopic");
    EXPECT_EQ(fakes::Shell().opened, QStringList({shipped}));
    EXPECT_TRUE(boxes().isEmpty());

    // no program opens it; F1 asks as well
    fakes::Shell().result = false;
    main->Show(platform::vbModeless);
    QApplication::setActiveWindow(main);
    // F1 goes to the active main window and tries the same file again; the shell now fails, so a
    // box names the path.
    QTest::keyClick(main, Qt::Key_F1);
    EXPECT_EQ(fakes::Shell().opened, QStringList({shipped, shipped}));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().last().text, "The help could not be opened. Open this file with a web browser:\n" + shipped);
    EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbExclamation);

    // not installed: nothing to open
    const QString home = testenv::NewFolder("Program Files");
    // With the program folder moved to an empty folder the help file is missing, so no open is
    // tried and the shell list stays at two.
    fixtures::ScopedEnv programFolder("CORVANE_HOME", home.toUtf8());
    command("HelpTopic");
    EXPECT_EQ(fakes::Shell().opened.size(), 2);
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text, "The help file was not found:\n" + home + "Help.html");
    EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbExclamation);
}

} // namespace

namespace {

TEST_F(Dispatcher, TheKeyboardReachesTheCommands)
{
    start(3);
    main->Show(platform::vbModeless);
    QApplication::setActiveWindow(main);
    main->cGrid1->setFocus();
    main->cGrid1->SetSelectedRow(3);
    // Ctrl+Up on the grid runs Move Up: the selected row 3 moves above row 2.
    QTest::keyClick(main->cGrid1, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"1", "3", "2"}));
    // the row keys belong to the grid
    main->cTreeView1->setFocus();
    // With focus on the tree, Delete dispatches nothing while Insert still reaches Add Files, as
    // the recorded keys show.
    QTest::keyClick(main->cTreeView1, Qt::Key_Delete);
    QTest::keyClick(main->cTreeView1, Qt::Key_Insert);
    EXPECT_EQ(reached, QStringList({"Move Up", "Add Files"}));
    // a drop-down group by its key
    QTest::keyClick(main, Qt::Key_T, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(1)->text(), "Audio Converter");
    EXPECT_EQ(menu->actions().value(1)->shortcut(), QKeySequence());
    menu->close();
    EXPECT_EQ(main->m_cMenu->Shortcut(main->m_cMenu->IndexOfKey("Move Up")), QKeySequence("Ctrl+Up"));
}

} // namespace
