// The batch converter's window and settings page: what its load shows, its pages, the sub-folder
// box, the "Set as default" links, the destination history and the links to the other dialogs.
#include "support/ConverterFixture.h"

#include "app/g_frmProgParameters.h"
#include "convert/g_frmAudioProp.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::Forms;

namespace {

// Fixture helpers for the destination history file and for combo boxes, shared by the tests below.
class ConverterWindow : public fixtures::ConverterTest
{
protected:
    // Joins with "\r\n" and ends the last line too, so {"/a/","/b/"} is written as
    // "/a/\r\n/b/\r\n"; the first line is the path the window shows first.
    void writeHistory(const QStringList &paths)
    {
        testenv::WriteFile(mdlFunctions::PathHistoryFile(), (paths.join("\r\n") + "\r\n").toUtf8());
    }
    QStringList history() const
    {
        // SkipEmptyParts drops the piece after the final "\r\n", so "/a/\r\n/b/\r\n" reads back as
        // exactly two paths and size() counts real entries.
        return mdlFunctions::ReadTextFile(mdlFunctions::PathHistoryFile()).split("\r\n", Qt::SkipEmptyParts);
    }
    // Collects every item text in index order, so a whole list is compared in one assertion.
    QStringList entries(const QComboBox *box) const
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
};

} // namespace

// A first load with fresh options and no history file: the captions, three tabs with only the
// settings page shown, the defaults taken from the Options form and the module flags, and the
// status bar.
TEST_F(ConverterWindow, OpensOnItsSettingsWithTheDefaults)
{
    open();
    freshOptions();
    QFile::remove(mdlFunctions::PathHistoryFile());
    // The converter takes its starting format from the Options form, so this index is expected to
    // come back below as the OGG entry.
    Forms::get<frmOptions>()->cboTargetFormat->setCurrentIndex(4);
    // Set before the window is first fetched, because the load copies these flags into
    // chkNoticeApp and chkTurnOffComputer.
    mdlOptions::g_bNoticeApp = true;
    mdlOptions::g_bTurnOffComputer = true;
    // The window is fetched only now, after options, history and flags are in place, so its load
    // sees them.
    g_frmConverter *w = Forms::get<g_frmConverter>();

    EXPECT_EQ(w->Caption(), "Audio Converter");
    EXPECT_EQ(w->lblTitle->text(), "Audio Converter");
    EXPECT_EQ(w->lblFilesToConvert->text(), "Files: 0/15");
    EXPECT_EQ(w->lblTimeLeft->text(), "Time Left: 00:00:00");
    EXPECT_EQ(w->lblCurrentTrack->text(), "Ready.");
    // TabCaption and TabKey count from 1, while setCurrentIndex further down counts from 0.
    ASSERT_EQ(w->cTabControl1->TabCount(), 3);
    EXPECT_EQ(w->cTabControl1->TabCaption(1), "Converter        ");
    EXPECT_EQ(w->cTabControl1->TabCaption(2), "Events        ");
    EXPECT_EQ(w->cTabControl1->TabCaption(3), "Log             ");
    // Captions carry trailing spaces, but the key is the bare word.
    EXPECT_EQ(w->cTabControl1->TabKey(3), "Log");
    EXPECT_TRUE(w->TabSettings->isVisibleTo(w));
    EXPECT_FALSE(w->TabEvents->isVisibleTo(w));
    EXPECT_FALSE(w->TabLog->isVisibleTo(w));
    // The grid is hidden on the settings page but is already built with ItemRow::COLUMN_COUNT
    // columns.
    EXPECT_FALSE(w->cGrid1->isVisibleTo(w));
    EXPECT_EQ(w->cGrid1->Columns(), ItemRow::COLUMN_COUNT);

    // empty history: the program folder's "Main", and the destination link stays enabled
    EXPECT_EQ(w->txtToPath->currentText(), platform::ProgramFolder() + "Main/");
    EXPECT_TRUE(w->lblSetAsDefaultDestination->isEnabled());
    // no stored pattern: the second built-in one, its link enabled
    EXPECT_EQ(w->cboFileName->currentText(), "[file_name].[source_extension].[dest_extension]");
    EXPECT_EQ(w->cboFileName->count(), 6);
    EXPECT_TRUE(w->lblSetAsDefaultFileName->isEnabled());
    EXPECT_EQ(w->cboTargetFormat->currentText(), "OGG - Ogg Media Format (*.ogg)");
    EXPECT_EQ(w->cboTargetFormat->count(), 5);
    EXPECT_TRUE(w->lblSetAsDefaultFormat->isEnabled());

    EXPECT_TRUE(w->chkNoticeApp->isChecked());
    EXPECT_TRUE(w->chkTurnOffComputer->isChecked());
    EXPECT_FALSE(w->chkPlaySound->isChecked());
    EXPECT_FALSE(w->chkOpenDestFolder->isChecked());
    EXPECT_EQ(w->chkNoticeApp->text(), "Execute external program ");
    EXPECT_FALSE(w->chkOverWrite->isChecked());
    EXPECT_FALSE(w->chkCreateSubFolder->isChecked());
    EXPECT_FALSE(w->txtUndeForlder->isEnabled());
    // Panels are also numbered from 1; with no files listed, the size panel is empty and the item
    // seconds total is zero.
    EXPECT_EQ(w->cStatusBar1->PanelKey(1), "Total Size");
    EXPECT_EQ(w->cStatusBar1->PanelKey(2), "Total Time");
    EXPECT_EQ(w->cStatusBar1->PanelText(1), "");
    EXPECT_EQ(w->g_ltmrItemSecsTotal, 0);
    EXPECT_TRUE(w->cmdConvert->isDefault());
    EXPECT_TRUE(w->cmdConvert->font().bold());

    // a tab the user picks shows its page alone
    w->cTabControl1->setCurrentIndex(1);
    EXPECT_TRUE(w->TabEvents->isVisibleTo(w));
    EXPECT_FALSE(w->TabSettings->isVisibleTo(w));
}

// With a history and a pattern file present, the window lists the file's patterns, selects the
// stored one and shows the newest path, and it disables both links because each shown value
// already is the default.
TEST_F(ConverterWindow, StoredDefaultsHistoryAndPatternFile)
{
    open();
    freshOptions();
    writeHistory({"/data/newest/", "/data/older/"});
    // The middle line is blank, and the expected list has only two entries, so empty lines in the
    // pattern file are skipped.
    testenv::WriteFile(frmOptions::FileNameFormatsFile(), "[123].[dest_extension]\r\n\r\n[item_name]\r\n");
    mdlOptions::g_sFileNameFormat = "[item_name]";
    g_frmConverter *w = Forms::get<g_frmConverter>();
    EXPECT_EQ(entries(w->cboFileName), QStringList({"[123].[dest_extension]", "[item_name]"}));
    EXPECT_EQ(w->cboFileName->currentText(), "[item_name]");
    EXPECT_FALSE(w->lblSetAsDefaultFileName->isEnabled());
    EXPECT_EQ(w->txtToPath->currentText(), "/data/newest/");
    EXPECT_FALSE(w->lblSetAsDefaultDestination->isEnabled());
    // Unloading makes the next get load the window again, so it reads the changed
    // g_sFileNameFormat.
    w->Unload();

    // a stored pattern the list no longer holds selects nothing
    mdlOptions::g_sFileNameFormat = "[file_name].[dest_extension]";
    w = Forms::get<g_frmConverter>();
    // A current index of -1 means no entry is selected, not a fallback to the first one.
    EXPECT_EQ(w->cboFileName->currentIndex(), -1);
}

// The sub-folder name box is enabled only while its check box is ticked, and GetSubFolder yields a
// name only then.
TEST_F(ConverterWindow, SubFolderBoxFollowsItsCheckBox)
{
    openConverter();
    form->Show(platform::vbModeless);
    form->txtUndeForlder->setText("My Album");
    // Ticking enables the box and selects its whole text.
    form->chkCreateSubFolder->setChecked(true);
    EXPECT_TRUE(form->txtUndeForlder->isEnabled());
    EXPECT_EQ(form->txtUndeForlder->selectedText(), "My Album");
    // GetSubFolder appends a slash: "My Album" gives "My Album/".
    EXPECT_EQ(form->GetSubFolder(), "My Album/");
    form->chkCreateSubFolder->setChecked(false);
    EXPECT_FALSE(form->txtUndeForlder->isEnabled());
    // Unticking disables the box but keeps its text, while GetSubFolder ignores that text.
    EXPECT_EQ(form->txtUndeForlder->text(), "My Album");
    EXPECT_EQ(form->GetSubFolder(), "");
    // ticked with an empty name: no sub-folder
    form->txtUndeForlder->clear();
    form->chkCreateSubFolder->setChecked(true);
    EXPECT_EQ(form->GetSubFolder(), "");
}

// Each "Set as default" link writes the shown entry to the settings store, the Options form and
// the module variable, and it stays disabled while the shown entry equals the default.
TEST_F(ConverterWindow, SetAsDefaultStoresTheShownFormatAndPattern)
{
    openConverter();
    // Index 3 is the WMA entry, as the stored text below shows.
    form->cboTargetFormat->setCurrentIndex(3);
    ASSERT_TRUE(form->lblSetAsDefaultFormat->isEnabled());
    // One click updates all three places checked next; then the shown entry is the default, so the
    // link is disabled.
    form->lblSetAsDefaultFormat_Click();
    EXPECT_EQ(testenv::StoredSetting("General", "cboTargetFormat"), "WMA - Windows Media Audio files (*.wma)");
    EXPECT_EQ(Forms::get<frmOptions>()->cboTargetFormat->currentIndex(), 3);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, "WMA - Windows Media Audio files (*.wma)");
    EXPECT_FALSE(form->lblSetAsDefaultFormat->isEnabled());
    // picking another entry enables the link again, picking the default disables it
    form->cboTargetFormat->setCurrentIndex(0);
    EXPECT_TRUE(form->lblSetAsDefaultFormat->isEnabled());
    form->cboTargetFormat->setCurrentIndex(3);
    EXPECT_FALSE(form->lblSetAsDefaultFormat->isEnabled());

    // Index 4 of the pattern list holds "[123].[dest_extension]", the value every check below
    // expects.
    form->cboFileName->setCurrentIndex(4);
    form->lblSetAsDefaultFileName_Click();
    EXPECT_EQ(testenv::StoredSetting("General", "cboFileName"), "[123].[dest_extension]");
    EXPECT_EQ(Forms::get<frmOptions>()->cboFileName->currentText(), "[123].[dest_extension]");
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, "[123].[dest_extension]");
    EXPECT_FALSE(form->lblSetAsDefaultFileName->isEnabled());

    // without the settings key nothing is stored, but the default holds for this run
    testenv::ClearRegistry();
    form->cboFileName->setCurrentIndex(0);
    form->lblSetAsDefaultFileName_Click();
    EXPECT_EQ(testenv::StoredSetting("General", "cboFileName"), "");
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, "[file_name].[dest_extension]");
}

// The destination link stays disabled while the first, newest history entry is shown; clicking it
// on another entry moves that entry to the front of both the file and the box.
TEST_F(ConverterWindow, DestinationHistoryAndItsLink)
{
    open();
    freshOptions();
    writeHistory({"/data/a/", "/data/b/", "/data/c/"});
    openConverter();
    form->txtToPath->setCurrentIndex(0);
    EXPECT_FALSE(form->lblSetAsDefaultDestination->isEnabled());
    form->txtToPath->setCurrentIndex(2);
    EXPECT_TRUE(form->lblSetAsDefaultDestination->isEnabled());
    form->lblSetAsDefaultDestination_Click();
    // Worked order: a, b, c with c chosen becomes c, a, b, and the remaining entries keep their
    // relative order.
    EXPECT_EQ(history(), QStringList({"/data/c/", "/data/a/", "/data/b/"}));
    EXPECT_EQ(form->txtToPath->currentText(), "/data/c/");
    EXPECT_EQ(form->txtToPath->currentIndex(), 0);
    EXPECT_FALSE(form->lblSetAsDefaultDestination->isEnabled());
    // typing a path leaves the link alone
    form->txtToPath->setEditText("/typed/");
    EXPECT_FALSE(form->lblSetAsDefaultDestination->isEnabled());

    // the folder browser starts at the box and makes its answer the newest path
    fakes::CommonDialog().folderAnswers.enqueue("/data/music");
    form->cmdSelectPath_Click();
    // folderRequests records the prompt and the start folder, and the start folder is the typed
    // box text, not a history entry.
    EXPECT_EQ(fakes::CommonDialog().folderRequests.value(0),
              qMakePair(QString("Select a new directory"), QString("/typed/")));
    // The answer gets a trailing slash, so "/data/music" becomes "/data/music/".
    EXPECT_EQ(form->txtToPath->currentText(), "/data/music/");
    EXPECT_EQ(history().value(0), "/data/music/");
    form->cmdSelectPath_Click(); // cancelled
    EXPECT_EQ(form->txtToPath->currentText(), "/data/music/");
    // Four entries: c, a and b plus "/data/music/"; the typed "/typed/" was never added, and the
    // cancel added nothing.
    EXPECT_EQ(history().size(), 4);
}

// The folder opened is the box path plus the sub-folder when that is ticked; a missing folder
// brings a yes/no question first, and an open that fails brings a message.
TEST_F(ConverterWindow, OpenDestinationFolderOffersToCreateIt)
{
    openConverter();
    const QString base = out + "New";
    // The base has no trailing slash here; the click adds one to the box text.
    form->txtToPath->setEditText(base);
    form->chkCreateSubFolder->setChecked(true);
    form->txtUndeForlder->setText("Album");

    // With No, nothing is created and the shell opens nothing, but the question is still counted
    // as the first box.
    fakes::MessageBox().answers.enqueue(vbNo);
    form->lblOpenDestinationDestinationFolder_Click();
    EXPECT_EQ(form->txtToPath->currentText(), base + "/");
    ASSERT_EQ(boxes().size(), 1);
    // The text pads with 44 spaces after "does not exist." before the question.
    EXPECT_EQ(boxes()[0].text,
              "The folder " + base + "/Album/ does not exist." + QString(44, ' ')
                  + "\r\n\r\nWould you like to create it?");
    EXPECT_TRUE(fakes::Shell().opened.isEmpty());

    fakes::MessageBox().answers.enqueue(vbYes);
    form->lblOpenDestinationDestinationFolder_Click();
    EXPECT_TRUE(QFileInfo(base + "/Album").isDir());
    EXPECT_EQ(fakes::Shell().opened, QStringList({base + "/Album/"}));
    // A successful open also puts the destination at the front of the history.
    EXPECT_EQ(history().value(0), base + "/");

    // an existing folder opens without a question
    form->chkCreateSubFolder->setChecked(false);
    form->lblOpenDestinationDestinationFolder_Click();
    // The box count stays at 2, so no new question was asked.
    EXPECT_EQ(boxes().size(), 2);
    EXPECT_EQ(fakes::Shell().opened.last(), base + "/");

    // nothing on the desktop opens folders: the user learns where it is
    fakes::Shell().result = false;
    form->lblOpenDestinationDestinationFolder_Click();
    ASSERT_EQ(boxes().size(), 3);
    EXPECT_EQ(boxes()[2].text, "The folder " + base + "/ could not be opened.");
}

TEST_F(ConverterWindow, LinksToTheOtherDialogs)
{
    // loaded with the program, as at start-up
    Forms::get<g_frmAudioProp>();
    openConverter();
    frmOptions *options = Forms::get<frmOptions>();
    // The Options default is index 1, the ACM entry, as the stored text checked later shows.
    options->cboTargetFormat->setCurrentIndex(1);

    // "Edit": the format dialog opens at the shown format; after Exit the default format is shown
    // and stored again
    form->cboTargetFormat->setCurrentIndex(4);
    QString openedAt;
    // The callback runs once the dialog is shown, reads where it opened and closes it, so the
    // click below returns.
    whenShown<g_frmAudioProp>([&](g_frmAudioProp *prop) {
        openedAt = prop->cTabControl1->SelectedKey();
        prop->cmdExit_Click();
    });
    form->cmdEditTargetFormat_Click();
    EXPECT_EQ(openedAt, "OGG");
    // After Exit the box goes back to the Options default, index 1, and the link is disabled
    // again.
    EXPECT_EQ(form->cboTargetFormat->currentIndex(), 1);
    EXPECT_EQ(testenv::StoredSetting("General", "cboTargetFormat"), "ACM - Waveform ACM Codecs (*.wav)");
    EXPECT_FALSE(form->lblSetAsDefaultFormat->isEnabled());

    // "Events Options...": the Options dialog at its Events page; afterwards the boxes show the options
    form->chkPlaySound->setChecked(true);
    QString page;
    whenShown<frmOptions>([&](frmOptions *) {
        page = options->cTreeView1->SelectedItem()->Key();
        options->cmdCancel_Click();
    });
    form->lblEventsSettings_Click();
    EXPECT_EQ(page, "Events");
    EXPECT_EQ(form->chkPlaySound->isChecked(), mdlOptions::g_bPlaySound);

    // "Parameters": the placeholder help at the file-name section
    int section = -1;
    whenShown<g_frmProgParameters>([&](g_frmProgParameters *help) {
        section = help->cboSections->currentIndex();
        help->cmdOk_Click();
    });
    form->lblParameters_Click();
    // Section 2 of the parameters help is the file-name section.
    EXPECT_EQ(section, 2);
}
