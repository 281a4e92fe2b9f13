// The tray icon's buttons, on top and transparency, and the main window's shutdown.
#include "app/frmOptions.h"
#include "app/g_frmNotes.h"
#include "app/mdlOnTop.h"
#include "app/mdlTransparent.h"
#include "convert/g_frmAudioProp.h"
#include "engines/Engines.h"
#include "engines/LevelGraphView.h"
#include "mainwindow/JobLaunch.h"
#include "platform/ProgramFolder.h"
#include "platform/cSysTray.h"
#include "studio/g_frmWaveTTS.h"
#include "support/CdImageFixture.h"
#include "support/FakePlayerEngine.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>

namespace {

class Tray : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        writeList({"a", "b"});
        open();
        main->Show(platform::vbModeless);
    }
    void click() const { fakes::Tray().last()->click(); }
    QString rcOpen() const { return main->m_cMenu->Caption(main->m_cMenu->IndexOfKey("RC Open")); }
    bool inTray() const
    {
        return !main->isVisible() && main->WindowState() == platform::vbMinimized && main->m_bInTray
            && rcOpen() == "Show";
    }
    bool shownNormal() const
    {
        return main->isVisible() && main->WindowState() == platform::vbNormal && !main->m_bInTray && rcOpen() == "Hide";
    }
};

TEST_F(Tray, TheFirstButtonHidesToTheTrayAndBringsBack)
{
    ASSERT_TRUE(shownNormal());
    click();
    EXPECT_TRUE(inTray());
    click();
    EXPECT_TRUE(shownNormal());

    // minimized to the task bar: into the tray, and back in the normal state
    command("Minimize");
    ASSERT_FALSE(main->m_bInTray);
    click();
    EXPECT_TRUE(inTray());
    command("RC Open"); // "Show" in the tray menu does the same as the button
    EXPECT_TRUE(shownNormal());
}

TEST_F(Tray, AMaximizedWindowStaysAndComesBackNormalFromTheTray)
{
    main->SetWindowState(platform::vbMaximized);
    click();
    command("RC Open");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->WindowState(), platform::vbMaximized);
    EXPECT_FALSE(main->m_bInTray);
    EXPECT_EQ(rcOpen(), "Hide");

    command("GoSysTray");
    EXPECT_TRUE(inTray());
    click();
    EXPECT_TRUE(shownNormal());
}

TEST_F(Tray, WithoutATrayGoingThereOnlyMinimizes)
{
    // a plain window manager shows no tray icons: a hidden window could never be brought back
    fakes::Tray().available = false;
    command("GoSysTray");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->WindowState(), platform::vbMinimized);
    EXPECT_FALSE(main->m_bInTray);
    EXPECT_EQ(rcOpen(), "Hide");

    // a tray that has come meanwhile takes the window as before
    main->SetWindowState(platform::vbNormal);
    fakes::Tray().available = true;
    command("GoSysTray");
    EXPECT_TRUE(inTray());
}

TEST_F(Tray, TheSecondButtonOpensTheTrayMenu)
{
    const auto menuTexts = [] {
        QStringList texts;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (const QAction *action : menu->actions())
                texts << action->text().trimmed();
            menu->close();
        }
        return texts;
    };
    fakes::Tray().last()->rightClick();
    EXPECT_EQ(menuTexts(), QStringList({"Exit", "", "Hide"}));
    click();
    fakes::Tray().last()->rightClick();
    EXPECT_EQ(menuTexts(), QStringList({"Exit", "", "Show"}));
}

TEST_F(Tray, OnTopAndTransparentAreIndependent)
{
    const int onTop = main->m_cMenu->IndexOfKey("On Top");
    main->SetOnTop(true);
    main->SetOnTop(true);
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(main));
    EXPECT_TRUE(main->m_cMenu->Checked(onTop));
    main->SetTransparent(true);
    EXPECT_EQ(mdlTransparent::WindowAlpha(main), 90);
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(main));
    // the tray round trip keeps both
    click();
    click();
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(main));
    EXPECT_EQ(mdlTransparent::WindowAlpha(main), 90);
    main->SetTransparent(false);
    EXPECT_EQ(mdlTransparent::WindowAlpha(main), 255);
    EXPECT_FALSE(main->m_cMenu->Checked(main->m_cMenu->IndexOfKey("Transparent")));
}

class Shutdown : public fixtures::MainListsTest
{
protected:
    void TearDown() override
    {
        fixtures::MainListsTest::TearDown();
        Engines::InstallPlayerEngine({});
        mdlOptions::g_bClearOnExit = mdlOptions::g_bConfirmExit = false;
        mdlMain::g_bUnloading = false;
    }
};

TEST_F(Shutdown, StopsAPausedItemRemovesTheTemporaryFilesAndLetsGoOfEverything)
{
    Engines::InstallPlayerEngine([](QObject *parent) { return new fixtures::FakePlayerEngine(parent); });
    writeList({"a"});
    open();
    auto *player = static_cast<fixtures::FakePlayerEngine *>(main->PlayerEngine1);
    const QString editorFile = testenv::WriteFile(JobLaunch::EditorTempFile(), "RIFF");
    const QString speechFile = testenv::WriteFile(g_frmWaveTTS::SpeechTempFile(), "RIFF");
    platform::Forms::get<g_frmNotes>()->Show(platform::vbModeless);
    platform::Forms::get<frmOptions>();
    platform::Forms::get<g_frmAudioProp>();
    main->SetOnTop(true);
    main->StartPlay();
    player->Pause();
    main->LevelGraphAmp->AddValue(100);
    player->calls.clear();

    ASSERT_TRUE(main->Unload());
    EXPECT_EQ(player->calls, QStringList({"Resume", "StopPlay", "Release"}));
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(main));
    EXPECT_FALSE(QFile::exists(editorFile));
    EXPECT_FALSE(QFile::exists(speechFile));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(editorFile).path())); // the copy's own folder, once empty
    EXPECT_EQ(platform::Forms::loaded<g_frmNotes>(), nullptr);
    EXPECT_EQ(platform::Forms::loaded<frmOptions>(), nullptr); // the hidden settings windows really go
    EXPECT_EQ(platform::Forms::loaded<g_frmAudioProp>(), nullptr);
    EXPECT_TRUE(main->LevelGraphAmp->Levels().isEmpty());
    EXPECT_FALSE(fakes::Tray().last()->shown);
    // the size, height first
    const QString hive = testenv::ReadFile(platform::RegistryFolder() + "/HKEY_LOCAL_MACHINE.reg");
    EXPECT_LT(hive.indexOf("\"lHeight\"=\"" + QString::number(main->Height()) + "\""),
              hive.indexOf("\"lWidth\"=\"" + QString::number(main->Width()) + "\""));
    EXPECT_GE(hive.indexOf("\"lHeight\""), 0);
    // the list was not asked to be cleared
    EXPECT_NE(testenv::ReadFile(list()), "\r\n");
}

TEST_F(Shutdown, WithoutTemporaryFilesItStillEnds)
{
    writeList({"a"});
    open();
    ASSERT_TRUE(main->Unload());
    EXPECT_FALSE(fakes::Tray().last()->shown);
    EXPECT_TRUE(main->IsUnloaded());
}

TEST_F(Shutdown, TheExitQuestionIsTitledWithTheProductName)
{
    writeList({"a"});
    open();
    mdlOptions::g_bConfirmExit = true;
    fakes::MessageBox().answers.enqueue(vbNo);
    EXPECT_FALSE(main->Unload());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes()[0].title, mdlModes::g_sProductName);
    EXPECT_TRUE(fakes::Tray().last()->shown);
    // and the next close asks again
    fakes::MessageBox().answers.enqueue(vbYes);
    EXPECT_TRUE(main->Unload());
    EXPECT_EQ(boxes().size(), 2);
}

TEST_F(Shutdown, ClearOnExitEmptiesOnlyAnItemsList)
{
    mdlOptions::g_bClearOnExit = true;
    const QString images = testenv::NewFolder("images");
    const QString cue = fixtures::MakeCdImage(images, "disc", {{true, 75}});
    const QByteArray cueBytes = testenv::ReadFile(cue);

    // the items-lists root selected: no list file is touched
    writeList({"a", "b"});
    const QByteArray stored = testenv::ReadFile(list());
    open(cue.toLocal8Bit());
    mdlTree::g_nodItemsListsRoot->SetSelected(true);
    ASSERT_TRUE(main->Unload());
    EXPECT_EQ(testenv::ReadFile(list()), stored);
    testenv::UnloadAllForms();
    drives.reset(); // the next window names the drive again

    // a CD drive selected: neither the list nor the image
    open(cue.toLocal8Bit());
    platform::cTreeItem *drive = mdlTree::g_nodAudioCDsRoot->Child(mdlTree::g_nodAudioCDsRoot->ChildCount() - 1);
    ASSERT_NE(drive, nullptr);
    main->cTreeView1_NodeClick(drive);
    ASSERT_GT(main->cGrid1->Rows(), 0);
    ASSERT_TRUE(main->Unload());
    EXPECT_EQ(testenv::ReadFile(list()), stored);
    EXPECT_EQ(testenv::ReadFile(cue), cueBytes);
}

} // namespace

namespace {

// The end-of-job program's line takes its file values from the files grid's last row, whichever
// rows a job ran on; the speech output's name is the time and date.
class Templates : public fixtures::MainListsTest
{
protected:
    void TearDown() override
    {
        fixtures::MainListsTest::TearDown();
        mdlOptions::g_sAppNotice.clear();
    }
};

TEST_F(Templates, TheProgramLineTakesTheLastRowOfTheFilesGrid)
{
    writeList({"first", "second", "third"});
    open();
    main->cGrid1->SetSelectedRow(1);
    mdlOptions::g_sAppNotice = "notify [FILE_RECORDED] [FILE_TIME_LENGTH] [PROG_VERSION] [prog_name]";
    EXPECT_EQ(main->GetNoticAppParameters(),
              "notify third " + cell(3, ItemRow::COL_TIME) + " " + mdlModes::g_sVersion + " [prog_name]");
    EXPECT_EQ(main->GetNoticAppCommand(),
              QStringList({"notify", "third", cell(3, ItemRow::COL_TIME), mdlModes::g_sVersion, "[prog_name]"}));
    // without the speech window there is no format: the name ends with the dot
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d-\\d\\d-\\d\\d_[^ :/\\\\,]+\\.$").match(main->CreateFileName("x")).hasMatch())
        << main->CreateFileName("x").toStdString();
}

} // namespace
