// The duplicator's burn: the ripped track files of the job grid go to the blank disc in the
// destination drive, and the writer's events show in the log, the labels and the bars.
#include "cd/g_frmAudioCDDuplicator.h"

#include "app/mdlFunctions.h"
#include "burn/AudioCdWriterPanel.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
#include "lists/ItemRow.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/cGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

using mdlFunctions::AddLogLine;

bool g_frmAudioCDDuplicator::BurnDisk()
{
    m_bBurnFinished = false;
    m_sBurnEnd.clear();
    const qint32 n = cGrid1->Rows();

    // a blank disc first: the tray opens and the box comes back until there is one or the user cancels
    for (;;) {
        CdRipperEngine1->Release();
        const QString letter = BurnRun::DriveLetter(cboDrv);
        if (AudioCdBurnerEngine1->DiscState(letter).isEmpty())
            break;
        cmdOpenDestCD_Click();
        if (MsgBox(QStringLiteral("Insert an empty media to drive ") + letter + QStringLiteral(" then click on 'OK'.")
                       + QStringLiteral("\r\n\r\nClick on cancel in order to cancel the burn proccess."),
                   vbOKCancel | vbInformation)
            != vbOK) {
            m_sBurnEnd = QStringLiteral("The burn was cancelled.");
            AddLogLine(m_sBurnEnd, txtLog);
            return false;
        }
    }

    for (qint32 row = 1; row <= n; ++row) {
        const QString path = RowCell(row, ItemRow::COL_FILE);
        if (!AudioCdBurnerEngine1->AddTrack(path))
            AddLogLine(QStringLiteral("Cannot add ") + mdlFunctions::GetFileName(path), txtLog);
    }
    const qint32 added = AudioCdBurnerEngine1->TrackCount();
    if (added < 1) {
        m_sBurnEnd = QStringLiteral("Nothing to burn.");
        MsgBox(m_sBurnEnd, vbInformation);
        return false;
    }
    // a copy without one of its tracks is no copy
    const qint32 ripped = qint32(m_colRippedFiles.size());
    if (added < ripped) {
        AudioCdBurnerEngine1->Reset();
        m_sBurnEnd = notCopied(ripped - added, ripped);
        return false;
    }

    prgTotal->SetMax(added);
    AudioCdBurnerEngine1->SetBurnFlag(false);
    const qint32 result = AudioCdBurnerEngine1->Burn(BurnRun::DriveLetter(cboDrv),
                                                     BurnRun::SelectedSpeed(cboSpeed));
    if (!DoOnFly()) {
        AudioCdBurnerEngine1->Reset();
        AudioCdBurnerEngine1->Release();
    }
    if (result != 0 || !m_bBurnFinished) {
        if (m_sBurnEnd.isEmpty())
            m_sBurnEnd = lblCurrentTrack->text();
        return false;
    }
    cmdOpenDestCD_Click();
    EraseTempFiles(tempFolder());
    return true;
}

void g_frmAudioCDDuplicator::logAndShow(const QString &text)
{
    AddLogLine(text, txtLog);
    lblCurrentTrack->setText(text);
}

// The burn runs its own event loop, so the window is served while these come.

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track)
{
    prgCurrnet->SetValue(Percent);
    prgTotal->SetValue(Track);
    tmrState->stop();
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(Track) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32)
{
    prgCurrnet->SetValue(Percent);
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_CachingTrack()
{
    logAndShow(QStringLiteral("Caching track..."));
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_WritingTrack()
{
    logAndShow(QStringLiteral("Writing track..."));
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_ClosingTrack(qint32)
{
    logAndShow(QStringLiteral("Closing track..."));
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_ClosingSession()
{
    logAndShow(QStringLiteral("Closing session, please wait..."));
    prgCurrnet->SetValue(prgCurrnet->Max());
    prgTotal->SetValue(prgTotal->Max());
}

// The controls stay off until the burn call has returned: a second run must not start inside it.
void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_Finished()
{
    prgTotal->SetValue(prgTotal->Max());
    logAndShow(QStringLiteral("Finished."));
    m_bBurnFinished = true;
    DoEndEvents();
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text)
{
    m_sBurnEnd = AudioCdWriterPanel::ErrorLine(Code, Text);
    logAndShow(m_sBurnEnd);
}
