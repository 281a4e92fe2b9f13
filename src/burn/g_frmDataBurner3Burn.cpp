// The data disc maker's burn: the prepared files handed to the chosen writer, every event of the
// writer in the log and the step label, and the end-of-job actions after a finished burn.
#include "burn/g_frmDataBurner3.h"

#include "app/FileCopyJob.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlShutDown.h"
#include "burn/BurnRun.h"
#include "engines/ConverterEngine.h"
#include "engines/DataDiscWriterEngine.h"
#include "engines/DiscWriterEngine.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using mdlFunctions::AddLogLine;

// Puts both bars on a 0 to 100 scale before either writer starts, because the preparation run left
// prgTotal on its own maximum (rows, or rows times 100); each writer's Percent then fills the bars
// directly.
void g_frmDataBurner3::startBurn()
{
    for (platform::ProgressBarControl *bar : {prgCurrnet, prgTotal}) {
        bar->SetMax(100);
        bar->SetValue(0);
    }
}

// Hands m_prepared to the first writer one file at a time; a file it refuses is reported in a box
// and in the log, and the burn goes on with the rest. Convert and Exit stay off until the writer's
// Error or the end actions after Finished turn them back on.
void g_frmDataBurner3::BurnWithImapi1()
{
    cmdConvert->setEnabled(false);
    cmdExit->setEnabled(false);
    AddLogLine(QStringLiteral("Add files to burn."), txtLog);
    for (const QString &path : m_prepared) {
        if (DataDiscWriterEngine1->AddFile(path))
            continue;
        MsgBox(QStringLiteral("Couldn't add the file ") + path, vbOKOnly | vbExclamation, QStringLiteral("Error"));
        AddLogLine(QStringLiteral("Couldn't add the file ") + mdlFunctions::GetFileName(path), txtLog);
    }
    startBurn();
    DataDiscWriterEngine1->SetVolumeName(txtCDName->text());
    DataDiscWriterEngine1->SetFileSystem(QStringLiteral("CDFS"));
    DataDiscWriterEngine1->SetProductName1(mdlModes::g_sProductName);
    DataDiscWriterEngine1->SetProductName2(mdlModes::g_sProductName);
    DataDiscWriterEngine1->SetBurnOption(false);
    // Set before Burn so that the writer's first end event passes endBurn.
    m_bBurning = true;
    // the writer ends every burn with Finished or Error, also one it cannot start
    DataDiscWriterEngine1->Burn(BurnRun::DriveLetter(cboDrv), BurnRun::SelectedSpeed(cboSpeed));
}

// Returns without burning when IsImapi2Installed is false. All three formats are switched off
// first and each checked box then turns its own on, so no choice from Reset or an earlier burn
// carries over.
void g_frmDataBurner3::BurnWithImapi2()
{
    if (!IsImapi2Installed())
        return;
    DiscWriterEngine1->Reset();
    DiscWriterEngine1->SetUseIso9660(false);
    DiscWriterEngine1->SetUseJoliet(false);
    DiscWriterEngine1->SetUseUdf(false);
    if (chkISO->isChecked())
        DiscWriterEngine1->SetUseIso9660(true);
    if (chkJOLIET->isChecked())
        DiscWriterEngine1->SetUseJoliet(true);
    if (chkUDF->isChecked()) {
        DiscWriterEngine1->SetUseUdf(true);
        // UDF alone ends in the writer's error; beside the others the disc goes without it
        if (chkISO->isChecked() || chkJOLIET->isChecked())
            AddLogLine(QStringLiteral("UDF is not supported: the disc is written without it."), txtLog);
    }
    DiscWriterEngine1->SetVolumeName(txtCDName->text());
    // AddFile's result is not checked here; the writer reports the files through its own FileCount
    // and AddingFile events.
    for (const QString &path : m_prepared)
        DiscWriterEngine1->AddFile(path);
    startBurn();
    // Abort stays usable from here until the writer's StartBurning turns it off.
    SetBurnControlsEnabled(false);
    cmdAbort->setEnabled(true);
    m_bBurning = true;
    // The second writer takes the drive by its index in the drive box, not by letter as the first
    // writer does.
    DiscWriterEngine1->Burn(cboDrv->currentIndex());
}

// Abort is not part of this set; each caller sets it on its own.
void g_frmDataBurner3::SetBurnControlsEnabled(const bool &Enabled)
{
    cmdConvert->setEnabled(Enabled);
    cmdExit->setEnabled(Enabled);
    lblOpenCDDoor->setEnabled(Enabled);
    lblCloseCDDoor->setEnabled(Enabled);
}

// Sends the abort to the activity the flags show, checked in this order: erase, burn, copy, then
// conversion.
void g_frmDataBurner3::AbortJob()
{
    if (m_bErasing) {
        // only the run's own erase; one asked before it is no part of the run, and the run's
        // starts stopped (startErase)
        if (!m_eraseQueue.isEmpty() && m_eraseQueue.first().run)
            m_erase->Abort();
    } else if (m_bBurning) {
        // Index 0 of the engine box is the first writer and any other index the second, as in
        // JobsFinished.
        if (cmbEngine->currentIndex() == 0)
            DataDiscWriterEngine1->Abort();
        else
            DiscWriterEngine1->Abort();
    } else if (m_bCopyJob) {
        // an idle converter would keep the abort for its next conversion
        m_copy->Abort();
    } else {
        ConverterEngine1->Abort();
    }
}

// Returns true only for the first end event of a burn, and clears m_bBurning so that later end
// events of the same burn are dropped. For example, an Error followed by BurnerEnd: Error is
// handled, and BurnerEnd returns at once.
bool g_frmDataBurner3::endBurn()
{
    if (!m_bBurning)
        return false;
    m_bBurning = false;
    return true;
}

// FileCount passes false, so its two-line text goes to the log but not to the label.
void g_frmDataBurner3::burnLog(const QString &text, bool label)
{
    AddLogLine(text, txtLog);
    if (label)
        lblCurrentTrack->setText(text);
}

// Both bars get the same value because the writers report one overall figure; 42 shows "42%" in
// the label.
void g_frmDataBurner3::burnProgress(qint32 percent)
{
    lblCurrentTrack->setText(QString::number(percent) + QLatin1Char('%'));
    prgTotal->SetValue(percent);
    prgCurrnet->SetValue(percent);
}

// ---- the first writer's events ---------------------------------------------------------------------

void g_frmDataBurner3::DataDiscWriterEngine1_BurnStarted()
{
    burnLog(QStringLiteral("Start the burning process..."));
}

void g_frmDataBurner3::DataDiscWriterEngine1_Progress(qint32 Percent)
{
    burnProgress(Percent);
}

void g_frmDataBurner3::DataDiscWriterEngine1_ClosingSession()
{
    burnLog(QStringLiteral("Closing session..."));
}

void g_frmDataBurner3::DataDiscWriterEngine1_Finished()
{
    if (!endBurn())
        return;
    burnLog(QStringLiteral("Finished"));
    DoEndEvents();
}

void g_frmDataBurner3::DataDiscWriterEngine1_Error(qint32, const QString &Text)
{
    if (!endBurn())
        return;
    burnLog(Text);
    // After an error DoEndEvents is not run, so there is no sound, erase, eject or shutdown
    // countdown; only Convert and Exit come back.
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
}

// ---- the second writer's events --------------------------------------------------------------------

void g_frmDataBurner3::DiscWriterEngine1_StartBurning()
{
    burnLog(QStringLiteral("StartBurning..."));
    SetBurnControlsEnabled(false);
    // From this event on, the second writer's burn can no longer be aborted from the window.
    cmdAbort->setEnabled(false);
}

void g_frmDataBurner3::DiscWriterEngine1_FileCount(qint32 Files, qint32 Dirs)
{
    // The line break puts the folder count on its own line in the log.
    burnLog(QString::number(Files) + QStringLiteral(" files to burn.\r\n") + QString::number(Dirs)
                + QStringLiteral(" dirs to burn."),
            false);
}

void g_frmDataBurner3::DiscWriterEngine1_AddingFile(const QString &Path)
{
    burnLog(QStringLiteral("Adding:") + mdlFunctions::GetFileName(Path));
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerInitializing()
{
    burnLog(QStringLiteral("BurnerInitializing..."));
}

void g_frmDataBurner3::DiscWriterEngine1_Progress(qint32 Percent)
{
    burnProgress(Percent);
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerFinalization()
{
    // Not burnLog: the log gets the longer text with the wait request, and the label gets only the
    // event name.
    AddLogLine(QStringLiteral("BurnerFinalization - Please wait..."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("BurnerFinalization"));
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerCompleted()
{
    burnLog(QStringLiteral("BurnerCompleted."));
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerDoneBurn()
{
    burnLog(QStringLiteral("BurnerDoneBurn."));
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerCanceled()
{
    burnLog(QStringLiteral("BurnerCanceled..."));
}

void g_frmDataBurner3::DiscWriterEngine1_BurnerEnd()
{
    if (!endBurn())
        return;
    burnLog(QStringLiteral("BurnerEnd."));
    // The controls come back before DoEndEvents, which turns the run controls off again while it
    // erases temporary files.
    SetBurnControlsEnabled(true);
    DoEndEvents();
}

void g_frmDataBurner3::DiscWriterEngine1_Error(const QString &Code, const QString &Text)
{
    if (!endBurn())
        return;
    // Logged as the text with the code in parentheses, for example "Text (Code)".
    burnLog(Text + QStringLiteral(" (") + Code + QLatin1Char(')'));
    SetBurnControlsEnabled(true);
}

// ---- the end of a finished burn ---------------------------------------------------------------------

void g_frmDataBurner3::DoEndEvents()
{
    if (chkPlaySound->isChecked())
        platform::Services::Sound().Play(mdlOptions::g_sPlayAtEnd);
    // Without erasing, the other end actions run at once.
    if (!chkEraseTempfiles->isChecked())
        return endEventsAfterErase();
    AddLogLine(QStringLiteral("Erase temp files..."), txtLog);
    // the window stays busy until the files are gone; the other actions follow
    SetRunControlsEnabled(false);
    // The callback gets an empty string on success or a failure text, which is logged. In either
    // case endEventsAfterErase runs, so a failed erase does not hold back the other actions.
    EraseTempFiles([this](const QString &failure) {
        if (!failure.isEmpty())
            AddLogLine(failure, txtLog);
        endEventsAfterErase();
    });
}

void g_frmDataBurner3::endEventsAfterErase()
{
    if (chkOpenCDdrive->isChecked())
        DataDiscWriterEngine1->Eject(BurnRun::DriveLetter(cboDrv));
    if (chkOpenDestFolder->isChecked())
        BurnRun::OpenDriveRoot(this, cboDrv, txtLog);
    if (chkNoticeApp->isChecked())
        StartNoticeApp();
    // The shutdown countdown is offered only when m_bError is not set.
    if (!m_bError && chkTurnOffComputer->isChecked())
        mdlShutDown::ShowTurnOffCountdown(30);
    // Convert and Exit come back as the last step, once every chosen action has been started.
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
    ShowTrayNotice(QStringLiteral("Done."));
    AddLogLine(QStringLiteral("Done."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("Done."));
}
