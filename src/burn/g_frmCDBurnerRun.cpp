// The audio CD maker's burn: the job rows become the writer's tracks, one burn call writes them,
// and the writer's events drive the log, the step label and both bars. The burn call returns only
// when the burn has ended; its events arrive while it runs.
#include "burn/g_frmCDBurner.h"

#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlShutDown.h"
#include "burn/AudioCdWriterPanel.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Services.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <utility>

using mdlFunctions::AddLogLine;

void g_frmCDBurner::cmdConvert_Click()
{
    // the burn call of an earlier click has not returned yet
    if (m_bBurning || IsBusy())
        return;
    const bool wasBurning = std::exchange(m_bBurning, true);
    // runs are kept apart by an empty line
    if (!txtLog->toPlainText().isEmpty()) {
        QTextCursor cursor = txtLog->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\r\n"));
        txtLog->setTextCursor(cursor);
    }
    AddLogLine(QStringLiteral("Preparing to burn: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks."),
               txtLog);
    m_bError = false;
    cTabControl1->SelectTab(QStringLiteral("Log"));
    cTabControl1_TabClick(cTabControl1->TabIndex(QStringLiteral("Log")));
    AddLogLine(QStringLiteral("List the files to burn..."), txtLog);
    for (qint32 row = 1; row <= cGrid1->Rows(); ++row) {
        const QString file = RowCell(row, ItemRow::COL_FILE);
        if (!AudioCdBurnerEngine1->AddTrack(file))
            AddLogLine(QStringLiteral("Cannot add ") + mdlFunctions::GetFileName(file), txtLog);
    }
    BurnDisk();
    m_bBurning = wasBurning;
}

void g_frmCDBurner::BurnDisk()
{
    const qint32 tracks = AudioCdBurnerEngine1->TrackCount();
    if (tracks <= 0) {
        cmdConvert->setEnabled(true);
        MsgBox(QStringLiteral("Nothing to burn."), vbOKOnly | vbInformation);
        return;
    }
    const bool wasBurning = std::exchange(m_bBurning, true);
    prgTotal->SetMax(tracks);
    const QString letter = BurnRun::DriveLetter(cboDrv);
    AudioCdBurnerEngine1->SetBurnFlag(true);
    cmdConvert->setEnabled(false);
    // each burn counts its own tracks
    m_lLastTrackCount = 0;
    m_bEnded = false;
    const qint32 result = AudioCdBurnerEngine1->Burn(letter, BurnRun::SelectedSpeed(cboSpeed));
    if (!m_bEnded) {
        // the writer said neither finished nor failed: the disc cannot be trusted
        m_bEnded = true;
        m_bError = true;
        showStep(AudioCdWriterPanel::ErrorLine(result, QStringLiteral("The burn ended without a report from the writer.")));
        cmdConvert->setEnabled(true);
    }
    AudioCdBurnerEngine1->Reset();
    m_bBurning = wasBurning;
}

void g_frmCDBurner::cmdAbort_Click()
{
    if (!ConfirmAbort())
        return;
    AbortJob();
    cmdConvert->setEnabled(true);
    ShowTrayNotice(QStringLiteral("Aborted."));
}

void g_frmCDBurner::AbortJob()
{
    AudioCdBurnerEngine1->Abort();
}

void g_frmCDBurner::DoEndEvents()
{
    if (chkPlaySound->isChecked())
        platform::Services::Sound().Play(mdlOptions::g_sPlayAtEnd);
    if (chkOpenDestFolder->isChecked())
        BurnRun::OpenDriveRoot(this, cboDrv, txtLog);
    if (chkNoticeApp->isChecked())
        StartNoticeApp();
    if (chkOpenCDdrive->isChecked())
        cmdOpenCD_Click();
    if (!m_bError && chkTurnOffComputer->isChecked())
        mdlShutDown::ShowTurnOffCountdown(30);
}

// ---- the writer's events ------------------------------------------------------------------------

void g_frmCDBurner::showStep(const QString &text)
{
    AddLogLine(text, txtLog);
    lblCurrentTrack->setText(text);
}

bool g_frmCDBurner::takeEnd()
{
    return !std::exchange(m_bEnded, true);
}

void g_frmCDBurner::AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track)
{
    prgCurrnet->SetValue(Percent);
    prgTotal->SetValue(Track);
    if (Track != m_lLastTrackCount) {
        lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(m_lLastTrackCount + 1)
                                   + QLatin1Char('/') + QString::number(cGrid1->Rows()));
        m_lLastTrackCount = Track;
    }
}

void g_frmCDBurner::AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32)
{
    prgCurrnet->SetValue(Percent);
    // clicks, Abort among them, are taken here while the burn runs
    QCoreApplication::processEvents();
}

void g_frmCDBurner::AudioCdBurnerEngine1_CachingTrack() { showStep(QStringLiteral("Caching track...")); }
void g_frmCDBurner::AudioCdBurnerEngine1_WritingTrack() { showStep(QStringLiteral("Writing track...")); }
void g_frmCDBurner::AudioCdBurnerEngine1_ClosingTrack(qint32) { showStep(QStringLiteral("Closing track...")); }
void g_frmCDBurner::AudioCdBurnerEngine1_ClosingSession() { showStep(QStringLiteral("Closing session...")); }

void g_frmCDBurner::AudioCdBurnerEngine1_Finished()
{
    if (!takeEnd())
        return;
    prgTotal->SetValue(prgTotal->Max());
    showStep(QStringLiteral("Finished."));
    cmdConvert->setEnabled(true);
    DoEndEvents();
}

void g_frmCDBurner::AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text)
{
    if (!takeEnd())
        return;
    m_bError = true;
    showStep(AudioCdWriterPanel::ErrorLine(Code, Text));
    cmdConvert->setEnabled(true);
}
