// The data disc maker's preparation run, on the job form's run: the drive checks, then one file
// per row in the temporary folder, converted by the window's converter or copied as it is by the
// window's copy job, one row per event of either, and at its end the question whether to burn.
#include "burn/g_frmDataBurner3.h"

#include "app/FileCopyJob.h"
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
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using mdlFunctions::AddLogLine;
using namespace ItemRow;
using platform::vbDefault;

namespace {

// A file's name on the disc, as the disc's file systems compare names: case aside.
QString discKey(const QString &path)
{
    return QFileInfo(path).fileName().toCaseFolded();
}

// The name the desktop gives the n-th copy of a file: "tour (2).mp3" for "tour.mp3".
QString copyName(const QString &name, int n)
{
    const qsizetype start = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > start ? dot : name.size();
    return name.left(end) + QStringLiteral(" (%1)").arg(n) + name.mid(end);
}

} // namespace

QString g_frmDataBurner3::PreparingLine() const
{
    return QStringLiteral("Preparing to burn: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks.");
}

bool g_frmDataBurner3::NoTargetFormat() const
{
    return !chkDoNotConvertSource->isChecked() && ConverterJobForm::NoTargetFormat();
}

bool g_frmDataBurner3::BeforeRun()
{
    prgCurrnet->SetValue(0);
    prgTotal->SetValue(0);
    // only the first writer burns CDs alone and wants a blank one before the run; both are asked
    const QString letter = BurnRun::DriveLetter(cboDrv);
    const QString drive = cboDrv->currentText().left(2);
    const bool firstWriter = cmbEngine->currentIndex() == 0;
    const auto refuse = [&](const QString &why) {
        AddLogLine(QStringLiteral("The CD drive '") + drive + QStringLiteral("' ") + why, txtLog);
        MsgBox(QStringLiteral("Please insert an empty media into drive: ") + drive, vbOKOnly | vbInformation);
        AddLogLine(QStringLiteral("Aborted."), txtLog);
        return false;
    };
    const bool ready = DataDiscWriterEngine1->IsDriveReady(letter);
    if (firstWriter && !ready)
        return refuse(QStringLiteral("is not ready."));
    const bool blank = DataDiscWriterEngine1->IsDiscBlank(letter);
    if (firstWriter && !blank)
        return refuse(QStringLiteral("is not empty."));
    return true;
}

void g_frmDataBurner3::CreateSubFolder()
{
    // asking for the folder makes it, as this copy's own
    GetTempFolder();
}

bool g_frmDataBurner3::SetUpJobs()
{
    lblCurrentTrack->setText(QStringLiteral("Ready."));
    m_prepared.clear();
    m_discNames.clear();
    m_bCopyJob = false;
    // the last run's files may be hundreds of megabytes, whose deletion would hold the window
    SetRunControlsEnabled(false);
    m_bErasing = true;
    m_bEraseFailed = false;
    eraseTemp({[this](const QString &failure) { runEraseEnded(failure); }, true});
    return false;
}

void g_frmDataBurner3::runEraseEnded(const QString &failure)
{
    if (!m_bErasing)
        return;
    m_bErasing = false;
    // the last run's files would be taken for this run's: the run ends before its first row
    if (!failure.isEmpty() && !m_bAbortRequested) {
        RowError(failure);
        m_bEraseFailed = true;
    }
    // an Abort meanwhile ends the run here, before its first row
    ConvertTracks();
}

bool g_frmDataBurner3::copyMode() const
{
    return chkDoNotConvertSource->isChecked();
}

qint32 g_frmDataBurner3::TotalBarMax() const
{
    return copyMode() ? cGrid1->Rows() : cGrid1->Rows() * 100;
}

void g_frmDataBurner3::JobsFinished()
{
    SetRunControlsEnabled(true);
    prgTotal->SetValue(0);
    if (MsgBox(QStringLiteral("Burn CD?") + QString(46, QLatin1Char(' ')), vbOKCancel) != vbOK)
        return;
    if (cmbEngine->currentIndex() == 0)
        BurnWithImapi1();
    else
        BurnWithImapi2();
}

void g_frmDataBurner3::RunAborted()
{
    if (!m_bCopyJob)
        return;
    m_prepared.clear();
    // the window stays busy until the copies are gone
    SetRunControlsEnabled(false);
    EraseTempFiles([this](const QString &) { SetRunControlsEnabled(true); });
}

// ---- copy mode -------------------------------------------------------------------------------------

qint32 g_frmDataBurner3::copyTask(qint32 i)
{
    m_bCopyJob = true;
    const QString name = RowTargetName(i);
    const QString target = GetTempFolder() + name;
    const QString source = RowCell(i, COL_FILE);
    const QString problem = TargetProblem(i, name, target);
    if (!problem.isEmpty()) {
        AddLogLine(QStringLiteral("Cannot copy ") + mdlFunctions::GetFileName(source) + QStringLiteral(": ") + problem,
                   txtLog);
        countRow(i);
        return TaskSkipped;
    }
    if (!BeginJob())
        return TaskCancelled;
    m_sCopyTarget = target;
    takeDiscName(target);
    m_copy->Start(source, target);
    return TaskStarted;
}

void g_frmDataBurner3::countRow(qint32 i)
{
    prgTotal->SetValue(i);
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(i) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
}

void g_frmDataBurner3::copyProgress(qint32 percent)
{
    SetMousePointer(vbDefault);
    prgCurrnet->SetValue(percent);
}

void g_frmDataBurner3::copyDone()
{
    if (!m_bJobRunning)
        return;
    if (!m_prepared.contains(m_sCopyTarget))
        m_prepared.append(m_sCopyTarget);
    countRow(m_lCurRow);
    JobDone();
}

void g_frmDataBurner3::copyError(const QString &text)
{
    if (!m_bJobRunning)
        return;
    SetMousePointer(vbDefault);
    AddLogLine(QStringLiteral("Cannot copy ") + mdlFunctions::GetFileName(RowCell(m_lCurRow, COL_FILE))
                   + QStringLiteral(": ") + text,
               txtLog);
    countRow(m_lCurRow);
    // the row is left out of the disc and the run goes on
    JobDone();
}

// ---- conversion mode -------------------------------------------------------------------------------

qint32 g_frmDataBurner3::ConvertTask(qint32 &lRow)
{
    if (m_bEraseFailed)
        return TaskCancelled;
    if (copyMode())
        return copyTask(lRow);
    m_bCopyJob = false;
    return ConverterJobForm::ConvertTask(lRow);
}

void g_frmDataBurner3::ShowRowStart(qint32 row)
{
    ConverterJobForm::ShowRowStart(row);
    lblCurrentTrack->setText(QStringLiteral("Start to convert: ") + lblCurrentTrack->text() + QStringLiteral("..."));
}

void g_frmDataBurner3::JobStarting(const QString &target)
{
    // the burn writes the files under the names they were made with, whatever the clock says then
    if (!m_prepared.contains(target))
        m_prepared.append(target);
    takeDiscName(target);
}

QString g_frmDataBurner3::RowTargetName(qint32 &lRow)
{
    const QString name = BuildTargetFileName(lRow);
    if (name.isEmpty())
        return name;
    const QString folder = GetTempFolder();
    const auto taken = [&](const QString &given) {
        return m_discNames.contains(discKey(given)) || QFileInfo::exists(folder + given);
    };
    QString given = name;
    for (int copy = 2; taken(given); ++copy)
        given = copyName(name, copy);
    return given;
}

void g_frmDataBurner3::takeDiscName(const QString &target)
{
    m_discNames.insert(discKey(target));
}

QString g_frmDataBurner3::DestinationFolder() const
{
    return GetTempFolder();
}
