// The duplicator's source and rip: the reader drives, the check of the source disc (again every
// three seconds while the window waits), the track rows, "Duplicate", one track after another into
// the temporary folder, Abort and the end-of-job actions.
#include "cd/g_frmAudioCDDuplicator.h"

#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "app/mdlShutDown.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
#include "lists/CdTrackRows.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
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
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

using mdlFunctions::AddLogLine;
using platform::vbDefault;
using platform::vbHourglass;

// ---- the source drive --------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::FillDevices()
{
    {
        // the box selects its first entry by itself: the check must come once the list is whole
        const QSignalBlocker quiet(cboDevices);
        const qint32 count = CdRipperEngine1->DriveCount();
        for (qint32 i = 0; i < count; ++i)
            cboDevices->addItem(CdRipperEngine1->DriveName(i));
        cboDevices->setCurrentIndex(-1);
    }
    if (cboDevices->count() > 0)
        cboDevices->setCurrentIndex(0);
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

// ---- "Duplicate" -----------------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::cmdConvert_Click()
{
    if (m_bRunning)
        return;
    if (!txtLog->toPlainText().isEmpty()) {
        QTextCursor cursor = txtLog->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\r\n"));
        txtLog->setTextCursor(cursor);
    }
    AddLogLine(QStringLiteral("Preparing to copy: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks."),
               txtLog);
    SetDestination();
    QString folder = tempFolder();
    folder.chop(1);
    mdlFunctions::CreateFolderPath(folder);
    m_lCurRow = 1;
    m_bError = false;
    m_lFailedTracks = 0;
    m_bAbortAsked = false;
    m_ltmrDoneSecsTotal = 0;
    cTabControl1->SelectTab(QStringLiteral("Log"));
    cTabControl1_TabClick(cTabControl1->TabIndex(QStringLiteral("Log")));
    m_ltmrSecsElapsed = 1;
    m_colRippedFiles.clear();
    CdRipperEngine1->SetDeviceIndex(cboDevices->currentIndex());
    tmrState->stop();
    if (DoOnFly()) {
        EnableControls(false);
        const bool written = BurnDisk();
        endRun(written, m_sBurnEnd);
        return;
    }
    ConvertTracks();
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

// ---- the rip loop --------------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::ConvertTracks()
{
    const qint32 rows = cGrid1->Rows();
    prgTotal->SetMax(rows * 100);
    EnableControls(false);
    Timer1->start();
    for (qint32 row = m_lCurRow; row <= rows; ++row) {
        m_lCurRow = row;
        SetMousePointer(vbHourglass);
        // a track always starts: its end event carries the run on
        if (ConvertTask(m_lCurRow) == TaskStarted)
            return;
    }
    endRip();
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
    m_bTrackRunning = true;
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
    if (DoOnFly() || !m_bTrackRunning)
        return;
    JobProgress(Percent);
}

void g_frmAudioCDDuplicator::CdRipperEngine1_TrackDone()
{
    if (!m_bTrackRunning)
        return;
    m_bTrackRunning = false;
    AddLogLine(QStringLiteral("Done."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("Done."));
    m_ltmrDoneSecsTotal += m_ltmrItemSecs;
    m_lCurRow += 1;
    ConvertTracks();
}

void g_frmAudioCDDuplicator::CdRipperEngine1_Error(qint32 Code, const QString &Text)
{
    // the reader also reports a drive fault it finds while the source is checked: only a track
    // this window started counts
    if (!m_bTrackRunning)
        return;
    m_bTrackRunning = false;
    m_bError = true;
    m_lFailedTracks += 1;
    const QString line = QStringLiteral("Error: ") + Text + QLatin1Char('(') + QString::number(Code) + QLatin1Char(')');
    AddLogLine(line, txtLog);
    lblCurrentTrack->setText(line);
    SetCaption(line);
    m_lCurRow += 1;
    ConvertTracks();
    if (!IsUnloaded())
        SetMousePointer(vbDefault);
}

void g_frmAudioCDDuplicator::CdRipperEngine1_Aborted()
{
    if (!m_bTrackRunning)
        return;
    m_bTrackRunning = false;
    Timer1->stop();
    EnableControls(true);
    AddLogLine(QStringLiteral("Aborted."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("Aborted."));
    SetMousePointer(vbDefault);
    SetCaption(lblCurrentTrack->text());
}

void g_frmAudioCDDuplicator::cmdAbort_Click()
{
    if (cmdConvert->isEnabled())
        return;
    if (MsgBox(QStringLiteral("Abort operation?") + QString(38, QLatin1Char(' ')), vbYesNo | vbInformation) != vbYes)
        return;
    AbortJob();
    m_bAbortAsked = m_bRunning;
    ShowTrayNotice(QStringLiteral("Aborted."));
    Timer1->stop();
}

void g_frmAudioCDDuplicator::AbortJob()
{
    // whichever stage runs; both calls are harmless when nothing does
    CdRipperEngine1->Abort();
    AudioCdBurnerEngine1->Abort();
}

// ---- the end of the rip ------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::endRip()
{
    lblCurrentTrack->setText(QStringLiteral("Done."));
    SetCaption(lblCurrentTrack->text());
    prgTotal->SetValue(cGrid1->Rows() * 100);
    prgCurrnet->SetValue(100);
    Timer1->stop();
    SetMousePointer(vbDefault);

    // a disc is copied whole or not at all
    const qint32 tracks = qint32(m_colRippedFiles.size());
    if (m_lFailedTracks > 0) {
        endRun(false, notCopied(m_lFailedTracks, tracks));
        return;
    }
    FillGridFromFiles(m_colRippedFiles, cGrid1);
    const bool written = BurnDisk();
    endRun(written, m_sBurnEnd);
}

QString g_frmAudioCDDuplicator::notCopied(qint32 failed, qint32 tracks)
{
    const QString text = QStringLiteral("The audio CD was not copied: ") + QString::number(failed)
                         + QStringLiteral(" of ") + QString::number(tracks) + QStringLiteral(" tracks failed.");
    AddLogLine(text, txtLog);
    return text;
}

void g_frmAudioCDDuplicator::endRun(bool written, const QString &reason)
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
    if (!m_bAbortAsked)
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
