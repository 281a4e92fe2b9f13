// The Options dialog: loading and storing the option values, its pages, enable rules and actions.
#include "app/frmOptions.h"
#include "app/g_frmProgParameters.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlRunOnStart.h"
#include "convert/g_frmAudioProp.h"
#include "engines/LevelGraphView.h"
#include "mainwindow/frmMain.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "platform/cTabControl.h"
#include "platform/cTreeView.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using platform::Forms;
using platform::HKEY_LOCAL_MACHINE;

namespace {

// Root key under HKEY_LOCAL_MACHINE that subkeys such as "General" or "Events" are appended to.
// The trailing backslash lets names() and the DeleteKey/CreateKey calls join a subkey name
// straight on.
const QString kRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\");

// Reads one value through the test environment, so tests can check the exact text the dialog
// wrote, such as "1" or "0" for a box, or "-1" for no device.
QString stored(const QString &subkey, const QString &name)
{
    return testenv::StoredSetting(subkey, name);
}

// A failing ASSERT_TRUE inside a void helper returns only from this helper. The calling test goes
// on with the setting missing.
void store(const QString &subkey, const QString &name, const QString &value)
{
    ASSERT_TRUE(testenv::StoreSetting(subkey, name, value));
}

// Sorts the value names under one subkey, so comparing them with sorted() does not depend on the
// order they were written or listed. An empty list means the dialog stored nothing under that
// subkey.
QStringList names(const QString &subkey)
{
    QStringList list = platform::RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, kRoot + subkey);
    list.sort();
    return list;
}

// Takes the list by value and returns a sorted copy, for comparing expected name lists with
// names().
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Each test starts from a cleared registry with a fresh settings root, no path history, no
// file-name formats file and no Main folder, run-on-start off and an empty g_sTargetFormat.
// TearDown unloads every form, so the next Forms::get builds a new dialog that reads the settings
// again.
class Options : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        const QString program = platform::ProgramFolder();
        // Removing these files and the Main folder makes the first load behave as a first start,
        // which the first test checks: Main is created and written first into PathHistory.
        QFile::remove(program + "PathHistory");
        QFile::remove(program + "FileNameFormats.txt");
        QDir(program + "Main").removeRecursively();
        mdlRunOnStart::SetRunOnStart(false);
        // values the reader leaves alone when nothing is stored
        mdlOptions::g_sTargetFormat.clear();
    }
    // Without unloading, a dialog loaded in one test would be reused by the next one with that
    // test's edits still in its controls.
    void TearDown() override { testenv::UnloadAllForms(); }

    // Loading the dialog is where the stored values are read into the controls and the mdlOptions
    // globals; tests check those globals right after this call.
    static frmOptions *load() { return Forms::get<frmOptions>(); }

    // Collects every check box that is not Unchecked, so a partly checked box counts as ticked
    // too.
    static QList<QCheckBox *> ticked(frmOptions *o)
    {
        QList<QCheckBox *> out;
        for (QCheckBox *c : o->findChildren<QCheckBox *>())
            if (c->checkState() != Qt::Unchecked)
                out << c;
        return out;
    }

    // Runs `whileShown` once the dialog is up modally, then closes it with the close box.
    static void showPage(frmOptions *o, const QString &key, const std::function<void()> &whileShown)
    {
        // A zero-delay timer runs the callback once an event loop turns, which here is inside
        // ShowPage's modal loop. Closing at the end ends that loop so ShowPage returns; without
        // the close the test would block there.
        QTimer::singleShot(0, o, [o, whileShown] {
            whileShown();
            o->close();
        });
        o->ShowPage(key);
    }
};

// With nothing stored, loading fills the defaults into the controls and globals. It creates Main
// and the path history but writes no value into any of the four subkeys.
TEST_F(Options, FirstStartTakesTheDefaultsAndWritesNothing)
{
    frmOptions *o = load();

    EXPECT_EQ(ticked(o), QList<QCheckBox *>{o->chkCopyID3FromSource});
    EXPECT_TRUE(mdlOptions::g_bCopyID3FromSource);
    EXPECT_FALSE(mdlOptions::g_bPlaySound || mdlOptions::g_bClearOnExit || mdlOptions::g_bDisplayTitle
                 || mdlOptions::g_bConfirmExit || mdlOptions::g_bTurnOffComputer);
    // The format combo holds five formats, yet none is selected, because no stored format picks
    // one.
    EXPECT_EQ(o->cboTargetFormat->currentIndex(), -1);
    EXPECT_EQ(o->cboTargetFormat->count(), 5);
    EXPECT_EQ(o->cboFileName->currentIndex(), -1);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, "");
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, "");
    EXPECT_EQ(mdlOptions::g_lDeviceIndex, -1);
    EXPECT_EQ(mdlOptions::g_lAppColor, 0);
    EXPECT_EQ(mdlOptions::g_lTextColor, 0);

    const QString main = platform::ProgramFolder() + "Main/";
    EXPECT_EQ(mdlOptions::g_sMainFolder, main);
    EXPECT_EQ(o->txtToPath->currentText(), main);
    EXPECT_TRUE(QDir(main).exists());
    // The history file uses "\r\n" line ends, and the new Main folder is its first entry.
    EXPECT_TRUE(testenv::ReadFile(platform::ProgramFolder() + "PathHistory").startsWith((main + "\r\n").toUtf8()));

    // The text box shows only the file name of the default sound, while its tooltip and
    // g_sPlayAtEnd hold the full path.
    EXPECT_EQ(mdlOptions::g_sPlayAtEnd, platform::ProgramFolder() + "sound/notify.wav");
    EXPECT_EQ(o->txtPlayAtEnd->text(), "notify.wav");
    EXPECT_EQ(o->txtPlayAtEnd->toolTip(), mdlOptions::g_sPlayAtEnd);

    // the enable rules follow the loaded boxes
    EXPECT_FALSE(o->txtTagArtist->isEnabled());
    // The tag fields are disabled because chkCopyID3FromSource starts ticked. The test buttons are
    // disabled because chkPlaySound and chkNoticeApp start clear.
    EXPECT_FALSE(o->lblTagComment->isEnabled());
    EXPECT_FALSE(o->cmdTestSound->isEnabled());
    EXPECT_FALSE(o->cmdTestApp->isEnabled());

    // "Display" must stay empty here as well: colours reach it only through the pickers.
    for (const char *sub : {"General", "Events", "ID3 Tags", "Display"})
        EXPECT_TRUE(names(QLatin1String(sub)).isEmpty()) << sub;
}

// OK writes 21 values under General, 6 under Events and 8 under ID3 Tags, and none under Display.
// It copies them into the globals and hides the dialog, but it stays loaded.
TEST_F(Options, OkWritesExactlyTheListedValuesAndHides)
{
    frmOptions *o = load();
    // The dialog is shown modeless so the test can see OK hide it, without a modal loop blocking
    // the test.
    o->Show(platform::vbModeless);
    o->chkClearOnExit->setCheckState(Qt::Checked);
    o->chkDisplayMSGWhenExit->setCheckState(Qt::Checked);
    o->chkPlaySound->setCheckState(Qt::Checked);
    o->chkCopyID3FromSource->setCheckState(Qt::Unchecked);
    // The combo's item text is stored, not its index: index 2 ends up stored as the MP3 format
    // text.
    o->cboTargetFormat->setCurrentIndex(2);
    // Index 1 is stored as "[file_name].[source_extension].[dest_extension]".
    o->cboFileName->setCurrentIndex(1);
    o->txtTagArtist->setText("[PROG_NAME] band");
    o->txtAppNotice->setPlainText("notify-send done");

    o->cmdOk_Click();

    EXPECT_FALSE(o->isVisible());
    // Hiding does not unload: Forms::loaded still returns the same dialog object.
    EXPECT_EQ(Forms::loaded<frmOptions>(), o);
    EXPECT_EQ(names("General"),
              sorted({"chkClearOnExit",
                      "chkDisplayAudioGraph",
                      "chkMenuXPStyle",
                      "chkSelectTheLastItem",
                      "chkAutoFreeDB",
                      "chkDisplayPlayer",
                      "chkDisplayGridHotTrack",
                      "chkDisplayTitle",
                      "chkDisplayGridLine",
                      "picColor",
                      "picTextColor",
                      "cboDevices",
                      "cboTargetFormat",
                      "txtToPath",
                      "cboFileName",
                      "chkSaveLogWhenExit",
                      "chkDisplayMSGWhenExit",
                      "chkDisplayMSGWhenErase",
                      "chkGoToNextItem",
                      "chkDisplayLiveUpdateWindow",
                      "chkAutoUpdate"}));
    EXPECT_EQ(names("Events"),
              sorted({"chkOpenDestFolder", "chkTurnOffComputer", "chkPlaySound", "txtPlayAtEnd", "chkNoticeApp",
                      "txtAppNotice"}));
    EXPECT_EQ(names("ID3 Tags"),
              sorted({"chkCopyID3FromSource", "txtTagArtist", "txtTagSong", "txtTagAlbum", "txtTagGenre", "txtTagTrack",
                      "txtTagYear", "txtTagComment"}));
    EXPECT_TRUE(names("Display").isEmpty());

    EXPECT_EQ(stored("General", "chkClearOnExit"), "1");
    // Untouched values are written as well: an unticked box as "0", no device as "-1" and the
    // default colour as "0".
    EXPECT_EQ(stored("General", "chkDisplayTitle"), "0");
    EXPECT_EQ(stored("General", "cboDevices"), "-1");
    EXPECT_EQ(stored("General", "picColor"), "0");
    EXPECT_EQ(stored("General", "cboTargetFormat"), "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    EXPECT_EQ(stored("General", "cboFileName"), "[file_name].[source_extension].[dest_extension]");
    EXPECT_EQ(stored("General", "txtToPath"), platform::ProgramFolder() + "Main/");
    EXPECT_EQ(stored("Events", "txtPlayAtEnd"), platform::ProgramFolder() + "sound/notify.wav");
    EXPECT_EQ(stored("Events", "txtAppNotice"), "notify-send done");
    EXPECT_EQ(stored("ID3 Tags", "chkCopyID3FromSource"), "0");
    EXPECT_EQ(stored("ID3 Tags", "txtTagArtist"), "[PROG_NAME] band");

    // the option values now mirror what is stored
    EXPECT_TRUE(mdlOptions::g_bClearOnExit);
    // chkDisplayMSGWhenExit, ticked above, is the box behind g_bConfirmExit.
    EXPECT_TRUE(mdlOptions::g_bConfirmExit);
    EXPECT_FALSE(mdlOptions::g_bCopyID3FromSource);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    EXPECT_EQ(mdlOptions::g_sTagArtist, "[PROG_NAME] band");
}

// Stored values are read at load time. A value that a control cannot take leaves that control at
// its default, and the matching global follows the control.
TEST_F(Options, StoredValuesLoadAndBadOnesLeaveTheControl)
{
    store("General", "chkDisplayTitle", "1");
    store("General", "chkDisplayPlayer", "yes"); // no number: the box stays clear
    // The refused value leaves g_bMenuXPStyle false.
    store("General", "chkMenuXPStyle", "7");     // refused by the box
    // The colour is also applied at once to picTitle, besides g_lAppColor.
    store("General", "picColor", "255");
    // No item is selected, and g_sTargetFormat keeps the empty value SetUp gave it.
    store("General", "cboTargetFormat", "APE - Monkey 's Audio (*.ape)"); // not offered
    // A pattern that is not among the offered ones is still taken as g_sFileNameFormat.
    store("General", "cboFileName", "[123].[dest_extension]");
    // g_lDeviceIndex stays -1 after this stored index is read.
    store("General", "cboDevices", "3");
    store("Events", "txtPlayAtEnd", "/some/folder/"); // no file name: the default sound
    // With the copy box clear, the tag fields are enabled after load.
    store("ID3 Tags", "chkCopyID3FromSource", "0");

    frmOptions *o = load();
    EXPECT_TRUE(mdlOptions::g_bDisplayTitle);
    EXPECT_FALSE(mdlOptions::g_bDisplayPlayer);
    EXPECT_FALSE(mdlOptions::g_bMenuXPStyle);
    EXPECT_EQ(mdlOptions::g_lAppColor, 255);
    EXPECT_EQ(platform::BackColor(o->picTitle), 255);
    EXPECT_EQ(o->cboTargetFormat->currentIndex(), -1);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, "");
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, "[123].[dest_extension]");
    EXPECT_EQ(mdlOptions::g_lDeviceIndex, -1);
    EXPECT_EQ(mdlOptions::g_sPlayAtEnd, platform::ProgramFolder() + "sound/notify.wav");
    EXPECT_TRUE(o->txtTagArtist->isEnabled());
}

// Cancel reloads every control from the stored values, dropping the edits, and applies the enable
// rules again. The copy box returns to its default tick, so the album field is disabled once more.
TEST_F(Options, CancelReloadsTheStoredValues)
{
    store("General", "chkGoToNextItem", "1");
    store("ID3 Tags", "txtTagAlbum", "Live");
    frmOptions *o = load();
    o->chkGoToNextItem->setCheckState(Qt::Unchecked);
    o->txtTagAlbum->setText("Studio");
    o->chkCopyID3FromSource->setCheckState(Qt::Unchecked);

    o->cmdCancel_Click();

    EXPECT_EQ(o->chkGoToNextItem->checkState(), Qt::Checked);
    EXPECT_EQ(o->txtTagAlbum->text(), "Live");
    EXPECT_EQ(o->chkCopyID3FromSource->checkState(), Qt::Checked);
    EXPECT_FALSE(o->txtTagAlbum->isEnabled());
    // Cancel writes nothing: the stored album is unchanged.
    EXPECT_EQ(stored("ID3 Tags", "txtTagAlbum"), "Live");
}

// The close box only hides the dialog. Edits stay in the controls, but neither the globals nor the
// registry take them.
TEST_F(Options, TheCloseBoxKeepsTheEditsInTheControlsOnly)
{
    frmOptions *o = load();
    o->Show(platform::vbModeless);
    o->chkDisplayPlayer->setCheckState(Qt::Checked);
    o->txtTagYear->setText("1999");

    o->close();

    EXPECT_FALSE(o->isVisible());
    EXPECT_EQ(Forms::loaded<frmOptions>(), o);
    EXPECT_EQ(o->chkDisplayPlayer->checkState(), Qt::Checked);
    EXPECT_EQ(o->txtTagYear->text(), "1999");
    EXPECT_FALSE(mdlOptions::g_bDisplayPlayer);
    EXPECT_EQ(mdlOptions::g_sTagYear, "");
    EXPECT_TRUE(names("General").isEmpty());
    EXPECT_GE(fakes::Sound().stops, 1); // a test sound ends with the dialog
}

// ShowPage(key) shows the dialog modally on one page. Exactly that page frame is visible, the
// title label reads the page title, and the tree's selected key matches.
TEST_F(Options, OpensAtThePageItsCallerAsksFor)
{
    frmOptions *o = load();
    EXPECT_TRUE(o->froGeneral->isVisibleTo(o));
    EXPECT_EQ(o->lblTitle->text(), "General");

    const struct {
        const char *key;
        // A pointer to a member frame, so each case names which of the five page frames must be
        // the only visible one.
        QFrame *frmOptions::*page;
        const char *title;
    } cases[] = {{"Events", &frmOptions::froEvents, "Events"},
                 {"View", &frmOptions::froView, "View"},
                 {"ID3 Tags", &frmOptions::froTags, "Default ID3 Tags"},
                 {"Advanced", &frmOptions::froAdvanced, "Advanced"},
                 {"General", &frmOptions::froGeneral, "General"}};
    for (const auto &c : cases) {
        bool seen = false;
        showPage(o, QLatin1String(c.key), [&] {
            // seen is set only if the callback runs while the dialog is shown. If ShowPage
            // returned without a modal loop, the callback would not run inside it and seen would
            // stay false.
            seen = o->isVisible();
            const QList<QFrame *> pages{o->froGeneral, o->froEvents, o->froView, o->froTags, o->froAdvanced};
            for (QFrame *page : pages)
                EXPECT_EQ(page->isVisible(), page == o->*c.page) << c.key;
            // The "ID3 Tags" page has the title "Default ID3 Tags"; the other pages use their key
            // as title.
            EXPECT_EQ(o->lblTitle->text(), c.title);
            EXPECT_EQ(o->cTreeView1->SelectedItem()->Key(), c.key);
        });
        EXPECT_TRUE(seen) << c.key;
        EXPECT_FALSE(o->isVisible());
    }

    // The link switches to the Advanced page without showing the dialog, so isVisibleTo checks
    // visibility relative to the hidden dialog.
    o->lblMoreAdvancedOptions_Click();
    EXPECT_TRUE(o->froAdvanced->isVisibleTo(o));
    EXPECT_EQ(o->cTreeView1->SelectedItem()->Key(), "Advanced");
}

// When the formats file exists, its lines replace the built-in patterns. Blank lines are dropped,
// both "\r\n" and "\n" end a line, and the stored pattern is selected from the new list.
TEST_F(Options, FileNameFormatsTxtReplacesTheBuiltInPatterns)
{
    {
        frmOptions *o = load();
        QStringList items;
        for (int i = 0; i < o->cboFileName->count(); ++i)
            items << o->cboFileName->itemText(i);
        EXPECT_EQ(items, frmOptions::BuiltInFileNameFormats());
        // Unloading here makes the next load build a new dialog that reads the file written below.
        testenv::UnloadAllForms();
    }
    // The content mixes a "\r\n" line end, an empty line and a "\n" line end, which together leave
    // exactly two items.
    testenv::WriteFile(frmOptions::FileNameFormatsFile(),
                       "[date]_[file_name].[dest_extension]\r\n\r\n[item_name].[dest_extension]\n");
    store("General", "cboFileName", "[item_name].[dest_extension]");
    frmOptions *o = load();
    QStringList items;
    for (int i = 0; i < o->cboFileName->count(); ++i)
        items << o->cboFileName->itemText(i);
    EXPECT_EQ(items, QStringList({"[date]_[file_name].[dest_extension]", "[item_name].[dest_extension]"}));
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, "[item_name].[dest_extension]");
}

// The enable rules react to setCheckState calls made from code, not only to clicks.
TEST_F(Options, EnableRulesFollowTheBoxesAlsoWhenSetFromCode)
{
    frmOptions *o = load();
    o->chkCopyID3FromSource->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(o->txtTagArtist->isEnabled());
    EXPECT_TRUE(o->lblTagGenre->isEnabled());
    o->chkPlaySound->setCheckState(Qt::Checked);
    EXPECT_TRUE(o->txtPlayAtEnd->isEnabled());
    EXPECT_TRUE(o->cmdAddSound->isEnabled());
    o->chkNoticeApp->setCheckState(Qt::Checked);
    EXPECT_TRUE(o->txtAppNotice->isEnabled());
    // Clearing the box again disables the test button.
    o->chkNoticeApp->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(o->cmdTestApp->isEnabled());
}

// Deleting the Events key makes storing its values fail. OK then shows one message naming each
// failed value as "subkey: name". It keeps the dialog visible with its edits, while the General
// values it did write stay stored.
TEST_F(Options, AValueThatCannotBeStoredIsReportedAndTheEditsStay)
{
    platform::RegistryHive::DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "Events");
    frmOptions *o = load();
    o->Show(platform::vbModeless);
    o->chkTurnOffComputer->setCheckState(Qt::Checked);
    o->chkClearOnExit->setCheckState(Qt::Checked);

    o->cmdOk_Click();

    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    const QString text = fakes::MessageBox().calls.first().text;
    EXPECT_TRUE(text.startsWith("These options could not be saved:")) << text.toStdString();
    EXPECT_TRUE(text.contains("Events: chkTurnOffComputer"));
    // General values were written, so none of them is listed in the message.
    EXPECT_FALSE(text.contains("General:"));
    EXPECT_TRUE(o->isVisible());
    EXPECT_EQ(o->chkTurnOffComputer->checkState(), Qt::Checked);
    EXPECT_EQ(stored("General", "chkClearOnExit"), "1");
    // Hides the modeless dialog so it is not left shown when the test ends.
    o->Hide();
}

// An empty answer from the open dialog counts as cancel and keeps the default sound. A chosen file
// shows its name and keeps the full path in the tooltip, and the test sound plays that path. The
// program test splits the text into a program and arguments with no shell, so ";" and "rm" reach
// the program as plain words.
TEST_F(Options, SoundAndProgramTestsRunWithoutAShell)
{
    frmOptions *o = load();
    fakes::CommonDialog().openAnswers.enqueue({});
    o->cmdAddSound_Click();
    EXPECT_EQ(o->PlayAtEndPath(), platform::ProgramFolder() + "sound/notify.wav");

    fakes::CommonDialog().openAnswers.enqueue({"/music/bells/ding dong.wav"});
    o->cmdAddSound_Click();
    // Both calls asked the dialog: the cancelled one and the one that chose a file.
    ASSERT_EQ(fakes::CommonDialog().openRequests.size(), 2);
    EXPECT_EQ(fakes::CommonDialog().openRequests.last().title, "Select files");
    EXPECT_TRUE(fakes::CommonDialog().openRequests.last().multiSelect);
    EXPECT_EQ(o->txtPlayAtEnd->text(), "ding dong.wav");
    EXPECT_EQ(o->txtPlayAtEnd->toolTip(), "/music/bells/ding dong.wav");
    o->cmdTestSound_Click();
    EXPECT_EQ(fakes::Sound().played, QStringList{"/music/bells/ding dong.wav"});

    o->txtAppNotice->setPlainText("/usr/bin/notify-send \"Job done\" [PROG_NAME]; rm -rf ~");
    o->cmdTestApp_Click();
    ASSERT_EQ(fakes::Launcher().calls.size(), 1);
    EXPECT_EQ(fakes::Launcher().calls.first().program, "/usr/bin/notify-send");
    // The test button passes "[PROG_NAME];" unchanged as one word.
    EXPECT_EQ(fakes::Launcher().calls.first().arguments, QStringList({"Job done", "[PROG_NAME];", "rm", "-rf", "~"}));

    o->txtAppNotice->setPlainText("   ");
    o->cmdTestApp_Click();
    // Text of blanks only starts nothing: the call count stays at one.
    EXPECT_EQ(fakes::Launcher().calls.size(), 1);
}

// Edit opens the format dialog on the tab of the current default format. Choosing WMA there
// changes only the combo; the stored value stays MP3 until OK, and Cancel brings MP3 back.
TEST_F(Options, TheEditButtonOpensTheFormatDialogAtTheDefaultFormat)
{
    store("General", "cboTargetFormat", "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    frmOptions *o = load();
    g_frmAudioProp *prop = Forms::get<g_frmAudioProp>();
    QString openTab;
    // The callback runs inside the format dialog's modal show, started by
    // cmdEditTargetFormat_Click below.
    QTimer::singleShot(0, prop, [&] {
        openTab = prop->cTabControl1->SelectedKey();
        prop->cTabControl1->SelectTab("WMA");
        prop->cmdOk_Click();
    });
    o->cmdEditTargetFormat_Click();

    EXPECT_EQ(openTab, "MP3");
    EXPECT_FALSE(prop->isVisible());
    EXPECT_EQ(o->cboTargetFormat->currentText(), "WMA - Windows Media Audio files (*.wma)");
    EXPECT_EQ(stored("General", "cboTargetFormat"), "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    o->cmdCancel_Click();
    EXPECT_EQ(o->cboTargetFormat->currentText(), "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
}

// A picked colour is applied at once to the dialog, the main window's title and both level graphs.
// Each picker writes only its own value under Display, never under General, and leaves g_lAppColor
// alone.
TEST_F(Options, ColourPickersRecolourAtOnceAndStoreOnlyInDisplay)
{
    frmMain *main = Forms::get<frmMain>();
    frmOptions *o = load();
    fakes::CommonDialog().colorAnswers.enqueue(QColor(0x11, 0x22, 0x33));
    o->picColor_Click();
    // The expected value is computed with the same ValueFromColor conversion rather than written
    // as a number, so the test does not depend on byte order.
    const qint32 picked = platform::ValueFromColor(QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(platform::BackColor(o->picColor), picked);
    EXPECT_EQ(platform::BackColor(o->picTitle), picked);
    EXPECT_EQ(platform::BackColor(main->picTitle), picked);
    EXPECT_EQ(main->LevelGraphAmp->BackgroundColor(), picked);
    EXPECT_EQ(main->LevelGraphFreq->BackgroundColor(), picked);
    EXPECT_EQ(stored("Display", "picColor"), QString::number(picked));

    fakes::CommonDialog().colorAnswers.enqueue(QColor(Qt::white));
    o->picTextColor_Click();
    EXPECT_EQ(stored("Display", "picTextColor"), "0"); // the colour it had before
    // 16777215 is 0xFFFFFF, the value white gets in either byte order.
    EXPECT_EQ(platform::ForeColor(o->lblTitle), 16777215);
    EXPECT_EQ(platform::ForeColor(main->lblTitle), 16777215);
    EXPECT_EQ(main->LevelGraphAmp->ForeColor(), 16777215);
    EXPECT_EQ(main->LevelGraphFreq->ForeColor(), 16777215);

    // No colour answer is queued, so the picker gets none and nothing changes.
    o->picColor_Click(); // cancelled
    EXPECT_EQ(platform::BackColor(o->picColor), picked);
    EXPECT_TRUE(names("General").isEmpty());
    EXPECT_EQ(mdlOptions::g_lAppColor, 0);

    // Cancel resets the dialog's own colour boxes to the stored 0. The main window keeps the
    // colour it was given.
    o->cmdCancel_Click();
    EXPECT_EQ(platform::BackColor(o->picColor), 0);
    EXPECT_EQ(platform::BackColor(o->picTitle), 0);
    EXPECT_EQ(platform::BackColor(main->picTitle), picked);
}

// The browser answer has its trailing "/" cut off, and the dialog adds it back. The chosen folder
// goes to the front of the path list, but g_sMainFolder changes only on OK.
TEST_F(Options, ListsFolderBrowserAndOpenLink)
{
    frmOptions *o = load();
    const QString chosen = testenv::NewFolder("lists");
    fakes::CommonDialog().folderAnswers.enqueue(chosen.chopped(1));
    o->cmdSelectPath_Click();
    ASSERT_EQ(fakes::CommonDialog().folderRequests.size(), 1);
    EXPECT_EQ(fakes::CommonDialog().folderRequests.first().first, "Select a new directory");
    EXPECT_EQ(o->txtToPath->currentText(), chosen);
    EXPECT_EQ(o->txtToPath->itemText(0), chosen);
    EXPECT_EQ(mdlOptions::g_sMainFolder, platform::ProgramFolder() + "Main/");

    // The folder is two levels below a missing one, so creating it must make every missing level.
    const QString missing = testenv::Root() + "/work/not-yet/deeper";
    o->txtToPath->setEditText(missing);
    fakes::MessageBox().answers.enqueue(vbNo);
    o->lblOpenDestinationDestinationFolder_Click();
    EXPECT_FALSE(QDir(missing).exists());
    EXPECT_TRUE(fakes::Shell().opened.isEmpty());
    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    // The asked-about path carries the added "/", and the text is padded with 44 blanks before the
    // question.
    EXPECT_EQ(fakes::MessageBox().calls.first().text,
              "The folder " + missing + "/ does not exist." + QString(44, ' ')
                  + "\r\n\r\nWould you like to create it?");

    // Answering yes creates the folder and opens it with its "/". It also puts it first in the
    // path list.
    fakes::MessageBox().answers.enqueue(vbYes);
    o->lblOpenDestinationDestinationFolder_Click();
    EXPECT_TRUE(QDir(missing).exists());
    EXPECT_EQ(fakes::Shell().opened, QStringList{missing + "/"});
    EXPECT_EQ(o->txtToPath->itemText(0), missing + "/");

    // OK with a new folder makes it the lists folder
    o->cmdOk_Click();
    // The new folder becomes g_sMainFolder and is stored, with its closing "/".
    EXPECT_EQ(mdlOptions::g_sMainFolder, missing + "/");
    EXPECT_EQ(stored("General", "txtToPath"), missing + "/");
}

// OK rebuilds the main window's lists tree only when the path differs from g_sMainFolder. The
// first node's text is changed as a marker that survives a skipped rebuild.
TEST_F(Options, OkRebuildsTheListsTreeOnlyWhenTheFolderChanged)
{
    frmMain *main = Forms::get<frmMain>();
    frmOptions *o = load();
    const QString folder = testenv::NewFolder("other-lists");
    testenv::WriteFile(folder + "Rock.flst", "");
    testenv::WriteFile(folder + "Jazz.flst", "");

    main->cTreeView1->Nodes().first()->SetText("not rebuilt");
    o->cmdOk_Click(); // same folder
    EXPECT_EQ(main->cTreeView1->Nodes().first()->Text(), "not rebuilt");

    // typed without its closing "/": OK adds it
    o->txtToPath->setEditText(folder.chopped(1));
    o->cmdOk_Click();
    EXPECT_EQ(mdlOptions::g_sMainFolder, folder);
    // A rebuilt tree has "Items Lists" first, and the next node is keyed under the new folder and
    // selected. At least three nodes are required before indexing.
    const QList<platform::cTreeItem *> nodes = main->cTreeView1->Nodes();
    ASSERT_GE(nodes.size(), 3);
    EXPECT_EQ(nodes.at(0)->Text(), "Items Lists");
    EXPECT_TRUE(nodes.at(1)->Key().startsWith(folder));
    EXPECT_TRUE(nodes.at(1)->Selected());
}

// After a failed OK, g_sMainFolder and the tree keep the old folder, but txtToPath keeps the new
// one. So the next OK that stores everything still sees a changed folder and rebuilds.
TEST_F(Options, AFolderChangeKeptByAFailedOkStillRebuildsTheTreeLater)
{
    frmMain *main = Forms::get<frmMain>();
    frmOptions *o = load();
    const QString folder = testenv::NewFolder("retry-lists");
    testenv::WriteFile(folder + "Rock.flst", "");
    // The second node's key tells which folder the tree was built from.
    const auto treeShows = [main](const QString &dir) {
        const QList<platform::cTreeItem *> nodes = main->cTreeView1->Nodes();
        return nodes.size() >= 2 && nodes.at(1)->Key().startsWith(dir);
    };

    // OK that cannot store "Events": the tree keeps the old folder and so does g_sMainFolder
    platform::RegistryHive::DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "Events");
    const QString oldFolder = mdlOptions::g_sMainFolder;
    o->txtToPath->setEditText(folder);
    o->cmdOk_Click();
    EXPECT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_EQ(mdlOptions::g_sMainFolder, oldFolder);
    EXPECT_FALSE(treeShows(folder));

    // the next OK that succeeds shows the new folder
    ASSERT_TRUE(platform::RegistryHive::CreateKey(HKEY_LOCAL_MACHINE, kRoot + "Events"));
    o->cmdOk_Click();
    // The second OK reports nothing: the message count stays at one.
    EXPECT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_EQ(mdlOptions::g_sMainFolder, folder);
    EXPECT_TRUE(treeShows(folder));
}

// The failed OK still stored txtToPath under General. Cancel reloads the stored values, so the
// partly stored folder becomes g_sMainFolder and the tree shows it.
TEST_F(Options, CancelAfterAPartlyStoredOkShowsTheStoredListsFolder)
{
    frmMain *main = Forms::get<frmMain>();
    frmOptions *o = load();
    const QString folder = testenv::NewFolder("partly-stored");
    testenv::WriteFile(folder + "Jazz.flst", "");

    platform::RegistryHive::DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "Events");
    o->txtToPath->setEditText(folder);
    o->cmdOk_Click(); // "General" is stored, "Events" is not
    ASSERT_EQ(stored("General", "txtToPath"), folder);

    o->cmdCancel_Click();
    EXPECT_EQ(mdlOptions::g_sMainFolder, folder);
    const QList<platform::cTreeItem *> nodes = main->cTreeView1->Nodes();
    ASSERT_GE(nodes.size(), 2);
    EXPECT_TRUE(nodes.at(1)->Key().startsWith(folder));
}

// Quotes are removed but keep the blanks inside them. Unquoted runs of blanks and the "\r\n"
// separate words, and leading or trailing blanks add no empty word.
TEST_F(Options, TheProgramTestKeepsBlanksInsideQuotes)
{
    frmOptions *o = load();
    o->txtAppNotice->setPlainText("  \"/opt/my  tools/notify\" \"Job  done\"\r\n--urgent  ");
    o->cmdTestApp_Click();
    ASSERT_EQ(fakes::Launcher().calls.size(), 1);
    EXPECT_EQ(fakes::Launcher().calls.first().program, "/opt/my  tools/notify");
    EXPECT_EQ(fakes::Launcher().calls.first().arguments, QStringList({"Job  done", "--urgent"}));
}

// Each parameters link opens the help form at its own section index. The callback reads the index
// and presses OK, after which no help form is loaded.
TEST_F(Options, ParametersLinksOpenTheHelpAtTheirSection)
{
    frmOptions *o = load();
    const struct {
        // A pointer to member function, so each case picks the link click handler to call.
        void (frmOptions::*link)();
        int section;
    } cases[] = {{&frmOptions::lblNoticParameters_Click, 0},
                 {&frmOptions::lblID3TagParameters_Click, 1},
                 {&frmOptions::lblParameters_Click, 2}};
    for (const auto &c : cases) {
        int section = -1;
        QTimer::singleShot(0, [&] {
            g_frmProgParameters *help = Forms::loaded<g_frmProgParameters>();
            section = help->cboSections->currentIndex();
            help->cmdOk_Click();
        });
        (o->*c.link)();
        EXPECT_EQ(section, c.section);
        EXPECT_EQ(Forms::loaded<g_frmProgParameters>(), nullptr);
        // Processes any deleteLater posted this round, so a help form closed here is destroyed
        // before the next link opens one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
