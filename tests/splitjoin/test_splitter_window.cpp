// The splitter's window: what its load shows and where, the split mode and its two boxes, the key
// filter of the boxes, and the settings it shares with the other job windows.
#include "SplitterFixture.h"

#include "platform/BalloonTip.h"
#include "platform/CaptionFit.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <tuple>

using platform::Forms;

namespace {

// Adds twips helpers, so that design values in twips can be compared with widget geometry in
// pixels.
class SplitterWindow : public fixtures::SplitterTest
{
protected:
    // A widget's place in twips within its parent: left, top, width, height.
    static QList<qint64> place(const QWidget *w)
    {
        const QRect r = w->geometry();
        return {platform::PixelsToTwips(r.x()), platform::PixelsToTwips(r.y()), platform::PixelsToTwips(r.width()),
                platform::PixelsToTwips(r.height())};
    }
    // Turns a design position in twips into a pixel point, to compare with pos().
    static QPoint at(qint64 left, qint64 top) { return {platform::TwipsToPixels(left), platform::TwipsToPixels(top)}; }
};

} // namespace

// The path history is removed, so the destination falls back to the program folder's Main/. The
// options are set before the splitter is created, so its format box shows MP3 and play-sound
// starts checked.
TEST_F(SplitterWindow, OpensWithItsDesign)
{
    open();
    freshOptions();
    QFile::remove(mdlFunctions::PathHistoryFile());
    Forms::get<frmOptions>()->cboTargetFormat->setCurrentIndex(2);
    mdlOptions::g_sTargetFormat = Forms::get<frmOptions>()->cboTargetFormat->currentText();
    mdlOptions::g_bPlaySound = true;
    g_frmSplitter *w = Forms::get<g_frmSplitter>();

    EXPECT_EQ(w->Caption(), "Audio Splitter");
    EXPECT_EQ(w->lblTitle->text(), "Audio Splitter");
    EXPECT_EQ(w->lblFilesToConvert->text(), "Files: 0/15");
    EXPECT_TRUE(w->lblFilesToConvert->font().bold());
    EXPECT_EQ(w->lblCurrentTrack->text(), "Ready.");
    EXPECT_FALSE(w->lblTimeLeft->isVisibleTo(w));
    EXPECT_EQ(w->cmdConvert->text(), "Split");
    EXPECT_TRUE(w->cmdConvert->isDefault());
    ASSERT_EQ(w->cTabControl1->TabCount(), 3);
    // The tab captions carry trailing blanks; the keys do not.
    EXPECT_EQ(w->cTabControl1->TabCaption(1), "Settings        ");
    EXPECT_EQ(w->cTabControl1->TabCaption(2), "Events        ");
    EXPECT_EQ(w->cTabControl1->TabCaption(3), "Log             ");
    EXPECT_EQ(w->cTabControl1->TabKey(1), "Settings");
    EXPECT_TRUE(w->TabSettings->isVisibleTo(w));
    EXPECT_FALSE(w->TabLog->isVisibleTo(w));
    EXPECT_FALSE(w->cGrid1->isVisibleTo(w));
    EXPECT_EQ(w->cGrid1->Columns(), ItemRow::COLUMN_COUNT);

    // the mode by parts, 6 parts and 10 seconds
    EXPECT_EQ(w->Label2->text(), "Splitter Mode:");
    // The blank runs in these captions are where the number boxes sit, over the button.
    EXPECT_EQ(w->ptnSplitByParts->text(), "Split to" + QString(25, ' ') + "parts");
    EXPECT_EQ(w->ptnSplitBySecs->text(), "Split each" + QString(20, ' ') + "seconds");
    EXPECT_TRUE(w->ptnSplitByParts->isChecked());
    EXPECT_EQ(w->txtSplitParts->text(), "6");
    EXPECT_EQ(w->txtSplitSecs->text(), "10");
    EXPECT_EQ(w->txtSplitParts->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_TRUE(w->txtSplitParts->isEnabled());
    EXPECT_FALSE(w->txtSplitSecs->isEnabled());

    // the job form's boxes, without a name pattern
    EXPECT_EQ(w->cboFileName, nullptr);
    EXPECT_EQ(w->lblParameters, nullptr);
    EXPECT_EQ(w->cboTargetFormat->count(), 5);
    EXPECT_EQ(w->cboTargetFormat->currentText(), "MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    EXPECT_FALSE(w->lblSetAsDefaultFormat->isEnabled());
    EXPECT_EQ(w->txtToPath->currentText(), platform::ProgramFolder() + "Main/");
    EXPECT_TRUE(w->lblSetAsDefaultDestination->isEnabled());
    EXPECT_FALSE(w->chkCreateSubFolder->isChecked());
    EXPECT_FALSE(w->txtUndeForlder->isEnabled());
    EXPECT_FALSE(w->chkOverWrite->isChecked());
    EXPECT_FALSE(w->imgOpenDestFolder->isVisibleTo(w));
    EXPECT_TRUE(w->chkPlaySound->isChecked());
    EXPECT_FALSE(w->chkTurnOffComputer->isChecked());
    EXPECT_EQ(w->chkNoticeApp->text(), "Execute external program");
    EXPECT_EQ(w->cStatusBar1->PanelKey(1), "Total Size");
    EXPECT_EQ(w->cStatusBar1->PanelKey(2), "Total Time");

    // places in twips
    EXPECT_EQ(place(w->picTitle), QList<qint64>({360, 120, 7935, 375}));
    EXPECT_EQ(place(w->prgTotal), QList<qint64>({360, 960, 7935, 255}));
    EXPECT_EQ(place(w->prgCurrnet), QList<qint64>({360, 1560, 7935, 255}));
    EXPECT_EQ(place(w->cmdConvert), QList<qint64>({360, 6960, 1695, 375}));
    EXPECT_EQ(place(w->cmdAbort), QList<qint64>({2280, 6960, 1695, 375}));
    EXPECT_EQ(place(w->cmdExit), QList<qint64>({6720, 6960, 1575, 375}));
    EXPECT_EQ(w->cTabControl1->pos(), at(360, 2160));
    EXPECT_EQ(place(w->ptnSplitByParts), QList<qint64>({360, 600, 4815, 255}));
    EXPECT_EQ(place(w->cboTargetFormat), QList<qint64>({360, 2040, 6225, 315}));
    EXPECT_EQ(place(w->txtToPath), QList<qint64>({360, 2895, 6225, 315}));
    EXPECT_EQ(place(w->chkOverWrite), QList<qint64>({360, 3600, 6225, 255}));
    EXPECT_EQ(w->lblEventsSettings->pos(), at(360, 2400));
    EXPECT_EQ(w->chkNoticeApp->pos(), at(600, 1800));
    // the number boxes lie inside their buttons' captions
    EXPECT_TRUE(w->ptnSplitBySecs->geometry().contains(w->txtSplitSecs->geometry().center()));
    // below the pages' bottom edge come the buttons, above the status bar
    EXPECT_LE(w->cTabControl1->geometry().top() + platform::TwipsToPixels(4575), w->cmdConvert->geometry().top());
    EXPECT_LE(w->cmdConvert->geometry().bottom(), w->cStatusBar1->geometry().top());
}

// The number boxes lie in their captions' blanks and the sub-folder box over its check box: at this
// desktop's font the words of each caption stay clear of the boxes.
TEST_F(SplitterWindow, TheBoxesOverCaptionsLeaveTheirWordsInSight)
{
    open();
    freshOptions();
    g_frmSplitter *w = Forms::get<g_frmSplitter>();
    // Gives the pixel x where the given words of a button's caption end.
    const auto wordEnd = [](const QAbstractButton *b, const QString &words) {
        return platform::CaptionLeft(b) + b->fontMetrics().horizontalAdvance(words);
    };
    for (const auto &[option, box, head] : {std::tuple{w->ptnSplitByParts, w->txtSplitParts, QString("Split to")},
                                            std::tuple{w->ptnSplitBySecs, w->txtSplitSecs, QString("Split each")}}) {
        SCOPED_TRACE(head.toStdString());
        const QString text = option->text();
        // The caption up to and including its last blank. Its end is where the tail word ("parts"
        // or "seconds") begins, so the box must end before it.
        const QString upToTail = text.left(text.lastIndexOf(' ') + 1);
        EXPECT_LT(wordEnd(option, head), box->x());
        EXPECT_LT(box->geometry().right(), wordEnd(option, upToTail));
        // Both boxes are 615 twips wide and share one x, so they line up under each other.
        EXPECT_EQ(box->width(), platform::TwipsToPixels(615));
    }
    EXPECT_EQ(w->txtSplitParts->x(), w->txtSplitSecs->x());
    EXPECT_LT(wordEnd(w->chkCreateSubFolder, w->chkCreateSubFolder->text()), w->txtUndeForlder->x());
    // its right edge stays in line with the destination's
    EXPECT_EQ(w->txtUndeForlder->geometry().right() + 1, platform::TwipsToPixels(2760 + 3825));
}

// Clicking a mode enables only its own box. The other box's text is kept.
TEST_F(SplitterWindow, TheModeEnablesItsOwnBoxAndKeepsBothTexts)
{
    openSplitter(src + "Song.wav");
    splitter->txtSplitParts->setText("8");
    splitter->ptnSplitBySecs->click();
    EXPECT_FALSE(splitter->txtSplitParts->isEnabled());
    EXPECT_TRUE(splitter->txtSplitSecs->isEnabled());
    EXPECT_EQ(splitter->txtSplitParts->text(), "8");
    splitter->ptnSplitByParts->click();
    EXPECT_TRUE(splitter->txtSplitParts->isEnabled());
    EXPECT_FALSE(splitter->txtSplitSecs->isEnabled());
    EXPECT_EQ(splitter->txtSplitSecs->text(), "10");

    // every opening starts from the design again
    splitter->ptnSplitBySecs->click();
    splitter->chkOverWrite->setChecked(true);
    // Unload discards the form. The next get builds it from the design, so 6 parts and an
    // unchecked overwrite box come back.
    splitter->Unload();
    g_frmSplitter *again = Forms::get<g_frmSplitter>();
    EXPECT_TRUE(again->ptnSplitByParts->isChecked());
    EXPECT_EQ(again->txtSplitParts->text(), "6");
    EXPECT_FALSE(again->chkOverWrite->isChecked());
}

// Show() is needed for the focus and typed keys to reach the box.
TEST_F(SplitterWindow, TypedFileNameCharactersAreRefusedWithTheBalloon)
{
    openSplitter(src + "Song.wav");
    splitter->Show();
    const QString balloon = "Illegal name.\r\n\r\nThe chars:   /\\:?*<>\"|   are not legal.";
    for (QLineEdit *box : {splitter->txtSplitParts, splitter->txtSplitSecs}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The seconds box is disabled in parts mode, so it is enabled by hand to receive keys.
        box->setEnabled(true);
        box->setFocus();
        box->clear();
        // Letters, blank, minus and dot pass the filter. Only the listed file-name characters are
        // refused.
        QTest::keyClicks(box, "1a -.5");
        EXPECT_EQ(box->text(), "1a -.5");
        EXPECT_NE(platform::BalloonTip::LastShownTarget(), box);
        // Each refused key leaves the text unchanged and shows the balloon on that box.
        QTest::keyClick(box, '/');
        QTest::keyClick(box, '*');
        EXPECT_EQ(box->text(), "1a -.5");
        EXPECT_EQ(platform::BalloonTip::LastShownText(), balloon);
        EXPECT_EQ(platform::BalloonTip::LastShownTarget(), box);

        // a pasted text is taken as it is
        box->clear();
        QApplication::clipboard()->setText("3/4");
        // Pasting bypasses the key filter, so "3/4" stays, and Backspace still edits.
        box->paste();
        EXPECT_EQ(box->text(), "3/4");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), "3/");
    }
}
