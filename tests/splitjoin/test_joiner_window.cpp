// The joiner's window: what its load shows, what differs from the converter's page, the name
// template at every opening, and the unload guard.
#include "splitjoin/JoinerFixture.h"

#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"

#include <QLabel>
#include <QPushButton>

using platform::Forms;

namespace {

// Adds nothing to the joiner fixture.
class JoinerWindow : public fixtures::JoinerTest
{};

} // namespace

TEST_F(JoinerWindow, OpensOnItsOptionsWithTheDefaults)
{
    open();
    freshOptions();
    // The joiner takes its target format from the options window: index 4 there shows the OGG
    // entry here.
    Forms::get<frmOptions>()->cboTargetFormat->setCurrentIndex(4);
    mdlOptions::g_bPlaySound = true;
    g_frmJoiner *w = Forms::get<g_frmJoiner>();

    EXPECT_EQ(w->Caption(), "Audio Joiner");
    EXPECT_EQ(w->lblTitle->text(), "Audio Joiner");
    EXPECT_EQ(w->lblFilesToConvert->text(), "Files: 0/15");
    EXPECT_EQ(w->lblCurrentTrack->text(), "Ready.");
    EXPECT_EQ(w->cmdConvert->text(), "Join");
    EXPECT_TRUE(w->cmdConvert->isDefault());
    ASSERT_EQ(w->cTabControl1->TabCount(), 3);
    // Tab captions are 1-based and padded with trailing spaces. The key of tab 1 is "Settings".
    EXPECT_EQ(w->cTabControl1->TabCaption(1), "Joiner Options        ");
    EXPECT_EQ(w->cTabControl1->TabKey(1), "Settings");
    EXPECT_EQ(w->cTabControl1->TabCaption(2), "Events        ");
    EXPECT_EQ(w->cTabControl1->TabCaption(3), "Log             ");
    EXPECT_TRUE(w->TabSettings->isVisibleTo(w));
    EXPECT_FALSE(w->TabEvents->isVisibleTo(w));
    EXPECT_FALSE(w->cGrid1->isVisibleTo(w));
    EXPECT_EQ(w->cGrid1->Columns(), ItemRow::COLUMN_COUNT);

    // the joiner's own page: a name template, no pattern list, no overwrite box, no time left
    EXPECT_EQ(w->txtJoinedFileName->text(), "Joined_File-[date]-[time].[dest_extension]");
    // The joiner has no file-name pattern list and no overwrite box. Those widgets stay null,
    // while lblParameters exists.
    EXPECT_EQ(w->cboFileName, nullptr);
    EXPECT_EQ(w->chkOverWrite, nullptr);
    EXPECT_NE(w->lblParameters, nullptr);
    EXPECT_FALSE(w->lblTimeLeft->isVisibleTo(w));
    EXPECT_EQ(w->txtToPath->currentText(), platform::ProgramFolder() + "Main/");
    EXPECT_EQ(w->cboTargetFormat->currentText(), "OGG - Ogg Media Format (*.ogg)");
    EXPECT_EQ(w->chkPlaySound->text(), "Play sound");
    EXPECT_EQ(w->chkNoticeApp->text(), "Notice application ");
    EXPECT_TRUE(w->chkPlaySound->isChecked());
    EXPECT_FALSE(w->chkTurnOffComputer->isChecked());
    EXPECT_FALSE(w->chkCreateSubFolder->isChecked());
    EXPECT_FALSE(w->txtUndeForlder->isEnabled());
    EXPECT_EQ(w->cStatusBar1->PanelKey(1), "Total Size");
    EXPECT_EQ(w->cStatusBar1->PanelKey(2), "Total Time");

    // setCurrentIndex counts from 0, so index 2 is the tab TabCaption(3) names "Log".
    w->cTabControl1->setCurrentIndex(2);
    EXPECT_TRUE(w->TabLog->isVisibleTo(w));
    EXPECT_FALSE(w->TabSettings->isVisibleTo(w));
}

// A typed template is dropped when the window unloads; the next opening shows the design template
// again. Each unload releases the component once.
TEST_F(JoinerWindow, TheTemplateIsTheDesignOneAtEveryOpening)
{
    openJoiner();
    form->txtJoinedFileName->setText("My mix.[dest_extension]");
    ASSERT_TRUE(form->Unload());
    EXPECT_EQ(engine->releases, 1);
    openJoiner();
    EXPECT_EQ(form->txtJoinedFileName->text(), "Joined_File-[date]-[time].[dest_extension]");
}

// While busy, Exit is disabled and Unload returns false, leaving the window loaded and the
// component unreleased. Once the join ends, Unload succeeds and releases the component.
TEST_F(JoinerWindow, TheWindowStaysWhileAJoinRuns)
{
    openJoiner();
    addSource("a.wav");
    addSource("b.wav");
    engine->hold = true;
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());
    EXPECT_FALSE(form->cmdExit->isEnabled());
    EXPECT_FALSE(form->Unload());
    EXPECT_EQ(Forms::loaded<g_frmJoiner>(), form);
    EXPECT_EQ(engine->releases, 0);
    engine->finishDone();
    EXPECT_TRUE(form->Unload());
    EXPECT_EQ(engine->releases, 1);
    EXPECT_EQ(Forms::loaded<g_frmJoiner>(), nullptr);
}
