// The audio CD maker's burn: the job rows become the writer's tracks, one burn call writes them,
// and the writer's events drive the log, the step label and both bars. The burn call returns only
// when the burn has ended; its events arrive while it runs.
#include "burn/g_frmCDBurner.h"

#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlShutDown.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Services.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>

using mdlFunctions::AddLogLine;

void g_frmCDBurner::cmdConvert_Click()
{
    // the burn call of an earlier click has not returned yet
    if (m_bBurning || IsBusy())
        return;
    const bool wasBurning = std::exchange(m_bBurning, true);
    SeparateRuns();
    AddLogLine(QStringLiteral("Preparing to burn: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks."),
               txtLog);
    m_bError = false;
    ShowLogPage();
    AddLogLine(QStringLiteral("List the files to burn..."), txtLog);
    AddTracks();
    BurnDisk();
    m_bBurning = wasBurning;
}

void g_frmCDBurner::BurnDisk()
{
    if (AudioCdBurnerEngine1->TrackCount() <= 0) {
        cmdConvert->setEnabled(true);
        MsgBox(QStringLiteral("Nothing to burn."), vbOKOnly | vbInformation);
        return;
    }
    const bool wasBurning = std::exchange(m_bBurning, true);
    cmdConvert->setEnabled(false);
    // each burn counts its own tracks
    m_lLastTrackCount = 0;
    BurnTracks(true);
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

// ---- what the writer's events mean here --------------------------------------------------------------

void g_frmCDBurner::ShowBurnTrack(qint32 track)
{
    if (track == m_lLastTrackCount)
        return;
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(m_lLastTrackCount + 1) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
    m_lLastTrackCount = track;
}

void g_frmCDBurner::BurnEnded(bool finished, const QString &)
{
    if (!finished)
        m_bError = true;
    cmdConvert->setEnabled(true);
}
