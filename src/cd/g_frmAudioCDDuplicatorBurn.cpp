// The duplicator's burn: the ripped track files of the job grid go to the blank disc in the
// destination drive, and the writer's events show in the log, the labels and the bars.
#include "cd/g_frmAudioCDDuplicator.h"

#include "app/mdlFunctions.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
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

    const qint32 added = AddTracks();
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

    m_bBurning = true;
    const qint32 result = BurnTracks(false);
    m_bBurning = false;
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

// ---- what the writer's events mean here -------------------------------------------------------------------

void g_frmAudioCDDuplicator::ShowBurnTrack(qint32 track)
{
    tmrState->stop();
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(track) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
}

void g_frmAudioCDDuplicator::AudioCdBurnerEngine1_ClosingSession()
{
    ShowStep(QStringLiteral("Closing session, please wait..."));
    prgCurrnet->SetValue(prgCurrnet->Max());
    prgTotal->SetValue(prgTotal->Max());
}

// The controls stay off until the burn call has returned: a second run must not start inside it.
void g_frmAudioCDDuplicator::BurnEnded(bool finished, const QString &errorLine)
{
    if (finished)
        m_bBurnFinished = true;
    else
        m_sBurnEnd = errorLine;
}
