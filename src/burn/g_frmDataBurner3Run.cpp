// The data disc maker's preparation run: the drive checks, then one file per row in the temporary
// folder, converted by the window's converter (one row per converter event) or copied as it is (all
// rows in one pass), and at its end the question whether to burn.
#include "burn/g_frmDataBurner3.h"

#include "app/mdlFunctions.h"
#include "burn/BurnRun.h"
#include "engines/ConverterEngine.h"
#include "engines/DataDiscWriterEngine.h"
#include "lists/ItemRow.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/cGrid.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using mdlFunctions::AddLogLine;
using namespace ItemRow;
using platform::vbDefault;
using platform::vbHourglass;

void g_frmDataBurner3::cmdConvert_Click()
{
    // files burned as they are need no target format
    if (IsBusy() || (!chkDoNotConvertSource->isChecked() && NoTargetFormat()))
        return;
    SeparateRuns();
    m_bAbortRequested = false;
    prgCurrnet->SetValue(0);
    prgTotal->SetValue(0);
    AddLogLine(QStringLiteral("Preparing to burn: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks."),
               txtLog);

    // only the first writer burns CDs alone and wants a blank one before the run; both are asked
    const QString letter = BurnRun::DriveLetter(cboDrv);
    const QString drive = cboDrv->currentText().left(2);
    const bool firstWriter = cmbEngine->currentIndex() == 0;
    const auto refuse = [&](const QString &why) {
        AddLogLine(QStringLiteral("The CD drive '") + drive + QStringLiteral("' ") + why, txtLog);
        MsgBox(QStringLiteral("Please insert an empty media into drive: ") + drive, vbOKOnly | vbInformation);
        AddLogLine(QStringLiteral("Aborted."), txtLog);
    };
    const bool ready = DataDiscWriterEngine1->IsDriveReady(letter);
    if (firstWriter && !ready)
        return refuse(QStringLiteral("is not ready."));
    const bool blank = DataDiscWriterEngine1->IsDiscBlank(letter);
    if (firstWriter && !blank)
        return refuse(QStringLiteral("is not empty."));

    SetDestination();
    QString temp = GetTempFolder();
    temp.chop(1);
    mdlFunctions::CreateFolderPath(temp);
    m_lCurRow = 1;
    m_bError = false;
    // each run estimates its own time left
    m_ltmrDoneSecsTotal = 0;
    m_ltmrItemSecsDone = 0;
    m_bJobRunning = false;
    m_prepared.clear();
    cTabControl1->SelectTab(QStringLiteral("Log"));
    cTabControl1_TabClick(cTabControl1->TabIndex(QStringLiteral("Log")));
    m_ltmrSecsElapsed = 1;
    m_bNewRun = true;
    ConvertTracks();
}

void g_frmDataBurner3::ConvertTracks()
{
    cmdConvert->setEnabled(false);
    cmdExit->setEnabled(false);
    Timer1->start();
    lblCurrentTrack->setText(QStringLiteral("Ready."));
    if (m_bNewRun) {
        m_bNewRun = false;
        EraseTempFiles();
    }
    const qint32 rows = cGrid1->Rows();
    if (chkDoNotConvertSource->isChecked())
        return endPreparation(copyRows());

    prgTotal->SetMax(rows * 100);
    for (qint32 row = m_lCurRow; row <= rows && !m_bAbortRequested; ++row) {
        m_lCurRow = row;
        SetMousePointer(vbHourglass);
        const qint32 result = ConvertTask(m_lCurRow);
        if (result == TaskStarted)
            return;
        if (result == TaskCancelled) {
            AddLogLine(QStringLiteral("Aborted."), txtLog);
            return endPreparation(false);
        }
        // a skipped row, the last one too, lets the run go on to its end
    }
    if (m_bAbortRequested) {
        // the converter ended its job some other way after a confirmed Abort
        AddLogLine(QStringLiteral("Aborted."), txtLog);
        return endPreparation(false);
    }
    endPreparation(true);
}

bool g_frmDataBurner3::copyRows()
{
    const qint32 rows = cGrid1->Rows();
    const QString temp = GetTempFolder();
    prgTotal->SetMax(rows);
    for (qint32 i = 1; i <= rows; ++i) {
        // Abort is pressed between rows
        QCoreApplication::processEvents();
        if (m_bAbortRequested) {
            EraseTempFiles();
            m_prepared.clear();
            AddLogLine(QStringLiteral("Aborted."), txtLog);
            return false;
        }
        const QString name = BuildTargetFileName(i);
        const QString target = temp + name;
        const QString source = RowCell(i, COL_FILE);
        bool copy = true;
        const QString problem = TargetProblem(i, name, target);
        if (!problem.isEmpty()) {
            AddLogLine(QStringLiteral("Cannot copy ") + mdlFunctions::GetFileName(source) + QStringLiteral(": ") + problem,
                       txtLog);
            copy = false;
        } else if (QFileInfo(target).isFile()) {
            const int answer = MsgBox(QStringLiteral("The file name ") + name
                                          + QStringLiteral(" is already existed in the list to be burn. \r\n\r\n")
                                          + QStringLiteral("Overwtie it?"),
                                      vbYesNoCancel | vbInformation);
            if (answer == vbCancel)
                return true;
            copy = answer == vbYes;
        }
        if (copy) {
            QFile::remove(target);
            if (QFile::copy(source, target)) {
                if (!m_prepared.contains(target))
                    m_prepared.append(target);
            } else {
                AddLogLine(QStringLiteral("Cannot copy ") + mdlFunctions::GetFileName(source), txtLog);
            }
        }
        prgTotal->SetValue(i);
        lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(i) + QLatin1Char('/')
                                   + QString::number(rows));
    }
    return true;
}

void g_frmDataBurner3::endPreparation(bool finished)
{
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
    if (!finished) {
        SetMousePointer(vbDefault);
        lblCurrentTrack->setText(QStringLiteral("Aborted."));
        SetCaption(lblCurrentTrack->text());
        ShowTrayNotice(QStringLiteral("Aborted."));
        return;
    }
    // rows that were all skipped had no progress event to take the hourglass away
    SetMousePointer(vbDefault);
    // a skipped last row left its own text there
    lblCurrentTrack->setText(QStringLiteral("Ready."));
    SetCaption(lblCurrentTrack->text());
    prgTotal->SetValue(cGrid1->Rows() * 100);
    prgCurrnet->SetValue(100);
    Timer1->stop();
    prgTotal->SetValue(0);
    if (MsgBox(QStringLiteral("Burn CD?") + QString(46, QLatin1Char(' ')), vbOKCancel) != vbOK)
        return;
    if (cmbEngine->currentIndex() == 0)
        BurnWithImapi1();
    else
        BurnWithImapi2();
}

qint32 g_frmDataBurner3::ConvertTask(qint32 &lRow)
{
    const QString name = BuildTargetFileName(lRow);
    cGrid1->SetSelectedRow(lRow);
    SetJobLength(lRow);
    SetID3Tags(lRow);
    ShowRowStart(lRow);
    const QString file = lblCurrentTrack->text();
    lblCurrentTrack->setText(QStringLiteral("Start to convert: ") + file + QStringLiteral("..."));
    ConverterEngine1->SetSourceFile(RowCell(lRow, COL_FILE));

    const QString target = GetTempFolder() + name;
    const qint32 check = CheckTarget(lRow, name, target);
    if (check != TaskStarted)
        return check;
    SetRowRange(lRow);
    ConverterEngine1->SetDestinationFile(target);
    if (!BeginJob())
        return TaskCancelled;
    // the burn writes the files under the names they were made with, whatever the clock says then
    if (!m_prepared.contains(target))
        m_prepared.append(target);
    ConverterEngine1->StartConversion();
    return TaskStarted;
}

void g_frmDataBurner3::ConverterEngine1_Done()
{
    // a late event of a run that has ended
    if (!IsBusy() || m_bBurning)
        return;
    m_bJobRunning = false;
    m_ltmrDoneSecsTotal += m_ltmrItemSecs;
    m_lCurRow += 1;
    ConvertTracks();
}

QString g_frmDataBurner3::DestinationFolder() const { return GetTempFolder(); }
