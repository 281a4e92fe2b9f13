// The duplicator's source and rip: the reader drives, the check of the source disc (again every
// three seconds while the window waits), the track rows, and "Duplicate" on the job form's run: one
// track after another into the temporary folder, then the burn; the end-of-job actions.
#include "cd/g_frmAudioCDDuplicator.h"

#include "app/TempFolders.h"
#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "app/mdlShutDown.h"
#include "cd/CdDriveBox.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
#include "lists/CdTrackRows.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/OwnFolders.h"
#include "platform/ProgressBarControl.h"
#include "platform/Services.h"
#include "platform/cGrid.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using mdlFunctions::AddLogLine;
using platform::vbDefault;

// ---- the source drive --------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::FillDevices()
{
    CdDriveBox::FillDevices(cboDevices, *CdRipperEngine1);
}

void g_frmAudioCDDuplicator::cboDevices_Click()
{
    cGrid1->Clear();
    const qint32 index = cboDevices->currentIndex();
    const QString drive = cboDevices->currentText().left(2);
    const QString quoted = QLatin1Char('\'') + drive + QStringLiteral("/'");
    QString failure;
    if (index < 0 || !CdRipperEngine1->SelectDrive(index))
        failure = QStringLiteral("Cannot select ") + quoted + QStringLiteral(" as an Audio CD.");
    else if (!CdRipperEngine1->IsAudioCD())
        failure = quoted + QStringLiteral(" is not an Audio CD.");
    else if (CdRipperEngine1->TrackCount() < 1)
        failure = quoted + QStringLiteral(" has no CDA tracks.");

    QPalette p = lblCDStatus->palette();
    p.setColor(QPalette::WindowText, failure.isEmpty() ? QColor(Qt::black) : QColor(255, 0, 0));
    lblCDStatus->setPalette(p);
    if (failure.isEmpty()) {
        lblCDStatus->setText(QStringLiteral("OK: ") + QString::number(CdRipperEngine1->TrackCount())
                             + QStringLiteral(" CDA tracks"));
        cmdConvert->setEnabled(true);
        LoadCdTracks(drive);
    } else {
        cmdConvert->setEnabled(false);
        lblCDStatus->setText(failure);
    }
    lblFilesToConvert->setText(lblCDStatus->text());
    SetOnTheFly();
}

void g_frmAudioCDDuplicator::LoadCdTracks(const QString &drive)
{
    cGrid1->Clear();
    cGrid1->SetRedraw(false);
    const qint32 index = cboDevices->currentIndex();
    if (CdRipperEngine1->SelectDrive(index)) {
        if (CdRipperEngine1->IsAudioCD()) {
            const qint32 tracks = CdRipperEngine1->TrackCount();
            const int name = ItemRow::COL_ITEM_NAME;
            const int file = ItemRow::COL_FILE;
            for (qint32 n = 1; n <= tracks; ++n) {
                const QString path = CdTrackRows::TrackFilePath(drive, n);
                cGrid1->SetCell(n, name, mdlFunctions::GetFileName(path));
                cGrid1->SetCell(n, file, path);
            }
        } else {
            cGrid1->Clear();
            lblCDStatus->setText(QStringLiteral("Insert an Audio CD to the CD drive."));
        }
    }
    cGrid1->SetRedraw(true);
    if (cGrid1->Rows() == 0)
        lblCDStatus->setText(QStringLiteral("Insert an Audio CD to the CD drive."));
    else
        cGrid1->SetSelectedRow(1);
}

void g_frmAudioCDDuplicator::tmrState_Timer()
{
    cboDevices_Click();
}

// ---- "Duplicate": the job form's run, one job a track -------------------------------------------------

QString g_frmAudioCDDuplicator::PreparingLine() const
{
    return QStringLiteral("Preparing to copy: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks.");
}

void g_frmAudioCDDuplicator::CreateSubFolder()
{
    // asking for the folder makes it, as this copy's own, also when it has been taken away
    txtToPath->setEditText(platform::OwnFolder(TempFolders::Duplicator));
}

bool g_frmAudioCDDuplicator::SetUpJobs()
{
    m_colRippedFiles.clear();
    CdRipperEngine1->SetDeviceIndex(cboDevices->currentIndex());
    tmrState->stop();
    return true;
}

qint32 g_frmAudioCDDuplicator::JobCount() const
{
    return DoOnFly() ? 0 : cGrid1->Rows();
}

void g_frmAudioCDDuplicator::SetRunControlsEnabled(bool enabled)
{
    EnableControls(enabled);
}

qint32 g_frmAudioCDDuplicator::SetDestination()
{
    // always CD audio, whatever the Options say
    CdRipperEngine1->SetOutputFormat(DestWav);
    WavDestinationFormat wav;
    wav.SampleRate = 44100;
    wav.Channels = 2;
    wav.Bits = 16;
    CdRipperEngine1->SetWavFormat(wav);
    AddLogLine(QStringLiteral("Destination format: PCM WAV 44100 16 Stereo."), txtLog);
    return 0;
}

qint32 g_frmAudioCDDuplicator::ConvertTask(qint32 &lRow)
{
    const QString name = BuildTargetFileName(lRow);
    cGrid1->SetSelectedRow(lRow);
    // the track rows carry no length, so there is no time left to estimate
    m_ltmrItemSecs = 0;
    m_ltmrItemSecsDone = 0;
    CdRipperEngine1->SetTrack(lRow);
    SetID3Tags(lRow);
    lblCurrentTrack->setText(mdlFunctions::GetFileName(RowCell(lRow, ItemRow::COL_FILE)));
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(lRow) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
    AddLogLine(QStringLiteral("Start to rip: ") + lblCurrentTrack->text() + QStringLiteral("..."), txtLog);
    const QString target = tempFolder() + name;
    CdRipperEngine1->SetDestinationFile(target);
    m_colRippedFiles << target;
    if (!BeginJob())
        return TaskCancelled;
    CdRipperEngine1->StartRip();
    return TaskStarted;
}

QString g_frmAudioCDDuplicator::BuildTargetFileName(qint32 lRow) const
{
    mdlPlaceholders::FileNameValues values;
    values.row = lRow;
    return mdlPlaceholders::ExpandFileNamePattern(QStringLiteral("[123].wav"), values);
}

JobOutputSettings *g_frmAudioCDDuplicator::TagEngine()
{
    return CdRipperEngine1;
}

// ---- the reader's events ------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::CdRipperEngine1_Progress(qint32 Percent)
{
    if (DoOnFly() || !m_bJobRunning)
        return;
    JobProgress(Percent);
}

void g_frmAudioCDDuplicator::CdRipperEngine1_TrackDone()
{
    JobDone();
}

// the reader also reports a drive fault it finds while the source is checked: only a track this
// window started counts, which the job form's run sees to
void g_frmAudioCDDuplicator::CdRipperEngine1_Error(qint32 Code, const QString &Text)
{
    JobError(Code, Text);
}

void g_frmAudioCDDuplicator::CdRipperEngine1_Aborted()
{
    JobAborted();
}

void g_frmAudioCDDuplicator::AbortJob()
{
    // whichever stage runs; both calls are harmless when nothing does
    CdRipperEngine1->Abort();
    AudioCdBurnerEngine1->Abort();
}

// ---- the end of the rip ------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::JobsFinished()
{
    // the controls stay off until the burn call has returned: a second run must not start inside it
    const qint32 tracks = qint32(m_colRippedFiles.size());
    // a disc is copied whole or not at all
    if (m_lFailedJobs > 0) {
        endCopy(false, notCopied(m_lFailedJobs, tracks));
        return;
    }
    if (!DoOnFly())
        FillGridFromFiles(m_colRippedFiles, cGrid1);
    const bool written = BurnDisk();
    endCopy(written, m_sBurnEnd);
}

QString g_frmAudioCDDuplicator::notCopied(qint32 failed, qint32 tracks)
{
    const QString text = QStringLiteral("The audio CD was not copied: ") + QString::number(failed)
        + QStringLiteral(" of ") + QString::number(tracks) + QStringLiteral(" tracks failed.");
    AddLogLine(text, txtLog);
    return text;
}

void g_frmAudioCDDuplicator::endCopy(bool written, const QString &reason)
{
    if (written) {
        ShowTrayNotice(QStringLiteral("Done."));
        MsgBox(QStringLiteral("Done.") + QString(19, QLatin1Char(' ')), vbInformation);
        EnableControls(true);
        // the reader's event that ended the rip is still being handled: the window and its
        // components go once it has returned
        QTimer::singleShot(0, this, [this] { Unload(); });
        return;
    }
    lblCurrentTrack->setText(reason);
    SetCaption(reason);
    // an Abort has told the tray already
    if (!m_bAbortRequested)
        ShowTrayNotice(QStringLiteral("Aborted."));
    EnableControls(true);
    // the rows go back to the source's tracks, and the source is watched again
    cboDevices_Click();
    tmrState->start();
}

void g_frmAudioCDDuplicator::FillGridFromFiles(const QStringList &files, platform::cGrid *grid)
{
    grid->Clear();
    grid->SetRedraw(false);
    // a file left out leaves its row empty, so each file keeps its track's position
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(files.at(i));
        if (!file.isFile() || file.size() <= 0)
            continue;
        grid->SetCell(i + 1, ItemRow::COL_ITEM_NAME, mdlFunctions::GetFileName(files.at(i)));
        grid->SetCell(i + 1, ItemRow::COL_FILE, files.at(i));
    }
    grid->SetRedraw(true);
}

// ---- end-of-job actions --------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::DoEndEvents()
{
    if (chkPlaySound->isChecked())
        platform::Services::Sound().Play(mdlOptions::g_sPlayAtEnd);
    if (chkNoticeApp->isChecked())
        StartNoticeApp();
    if (chkOpenCDdrive->isChecked())
        CdRipperEngine1->Eject();
    if (!m_bError && chkTurnOffComputer->isChecked())
        mdlShutDown::ShowTurnOffCountdown(30);
}

bool g_frmAudioCDDuplicator::DoOnFly() const
{
    return chkOnTheFly->isEnabled() && chkOnTheFly->isChecked();
}
