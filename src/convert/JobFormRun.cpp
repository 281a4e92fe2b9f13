// The job window's run: one job per row of the job grid, started one at a time; the component's
// done or error event goes on with the next row. Progress, time left, abort and the end-of-job
// actions.
#include "convert/JobForm.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "app/mdlShutDown.h"
#include "app/mdlSupportedDestination.h"
#include "engines/JobOutputSettings.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Services.h"
#include "platform/cGrid.h"
#include "platform/cSysTray.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

using mdlFunctions::AddLogLine;
using platform::vbDefault;
using platform::vbHourglass;

namespace {

// The folder's path as the file system resolves it, ending with "/".
QString cleanFolder(const QString &folder)
{
    // cleanPath folds "." and ".." segments of the absolute path, and the trailing "/" lets
    // isInside match whole segments only, e.g. "/a/b/../c" becomes "/a/c/".
    QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

// Whether the path names a file inside the folder (not the folder itself).
bool isInside(const QString &path, const QString &folder)
{
    // Both sides are cleaned the same way. The size test leaves out the folder itself: "/a/c" is
    // shorter than "/a/c/". The prefix test leaves out siblings: "/a/cd/x" does not start with
    // "/a/c/", while "/a/c/x.mp3" passes.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString root = cleanFolder(folder);
    return clean.size() > root.size() && clean.startsWith(root);
}

} // namespace

// ---- start and loop ---------------------------------------------------------------------------

void JobForm::cmdConvert_Click()
{
    // A click while a run is busy is ignored, as is one on a window whose format box has no format
    // chosen; windows without a format box are never held back here.
    if (IsBusy() || NoTargetFormat())
        return;
    // The flags are reset and the "Preparing" line is logged before BeforeRun. If BeforeRun
    // refuses, the click ends with that line in the log and the controls still enabled.
    BeginRun(PreparingLine());
    if (!BeforeRun())
        return;
    // SetDestination comes before CreateSubFolder, which builds its path from DestinationFolder().
    SetDestination();
    CreateSubFolder();
    // Rows are counted from 1; ConvertTracks starts its loop at m_lCurRow.
    m_lCurRow = 1;
    // m_bError later decides whether the turn-off countdown may start at the end of the run.
    m_bError = false;
    m_lFailedJobs = 0;
    // each run estimates its own time left
    m_ltmrDoneSecsTotal = 0;
    m_ltmrItemSecsDone = 0;
    ShowLogPage();
    // Timer1_Timer adds one per tick before dividing, so the first estimate divides by 2 elapsed
    // seconds, never by 0.
    m_ltmrSecsElapsed = 1;
    // If setup fails, the run stops before any row is started and before the controls are
    // disabled.
    if (!SetUpJobs())
        return;
    ConvertTracks();
}

QString JobForm::PreparingLine() const
{
    // For example, a grid of 3 rows gives "Preparing to " + JobWord() + ": 3 tracks.".
    return QStringLiteral("Preparing to ") + JobWord() + QStringLiteral(": ") + QString::number(cGrid1->Rows())
        + QStringLiteral(" tracks.");
}

void JobForm::BeginRun(const QString &preparing)
{
    // Clears what a previous run left behind: a stale abort would stop the new loop at once, and
    // while m_bJobRunning is false the component's done, error and abort events are ignored.
    m_bAbortRequested = false;
    m_bJobRunning = false;
    SeparateRuns();
    // a window may keep a folder of its own in the box: only a destination goes into the history
    if (txtToPath && m_elements.testFlag(Destination)) {
        // Saving and then reloading fills the box's list again from the stored history.
        mdlFunctions::SavePathHistory(txtToPath);
        mdlFunctions::LoadPathHistory(txtToPath);
    }
    AddLogLine(preparing, txtLog);
}

bool JobForm::NoTargetFormat() const
{
    // This is true only when the window has a format box and nothing usable is chosen in it.
    return cboTargetFormat && !mdlSupportedDestination::TargetFormatChosen(cboTargetFormat);
}

void JobForm::ShowLogPage()
{
    // Calling the click handler with the Log tab's index makes selecting the tab from code do the
    // same as a user's click.
    cTabControl1->SelectTab(QStringLiteral("Log"));
    cTabControl1_TabClick(cTabControl1->TabIndex(QStringLiteral("Log")));
}

void JobForm::CreateSubFolder()
{
    // the destination may not exist yet (a first start's music folder), and the component writes
    // only into a folder that exists
    const bool subFolder = chkCreateSubFolder && chkCreateSubFolder->isChecked();
    // Nothing is created unless the sub-folder box is checked or the window has a destination box.
    if (!subFolder && !(txtToPath && m_elements.testFlag(Destination)))
        return;
    mdlFunctions::CreateFolderPath(mdlFunctions::GetFolderPart(DestinationFolder()));
}

void JobForm::SeparateRuns()
{
    // A first run in an empty log gets no separator.
    if (txtLog->toPlainText().isEmpty())
        return;
    // Moving the cursor to the end first means the break goes after the existing text, wherever
    // the user left the caret.
    QTextCursor cursor = txtLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\r\n"));
    txtLog->setTextCursor(cursor);
}

qint32 JobForm::JobCount() const
{
    // The grid's row count is re-read on each pass of the loop in ConvertTracks, and it also
    // scales the total bar at the end.
    return cGrid1->Rows();
}

void JobForm::SetRunControlsEnabled(bool enabled)
{
    // Convert and Exit stay disabled while rows run; the end of the run and the error and abort
    // events enable them again.
    cmdConvert->setEnabled(enabled);
    cmdExit->setEnabled(enabled);
}

void JobForm::ConvertTracks()
{
    // ConvertTracks is entered again after every finished row, so the maximum and the disabled
    // controls are set again each time.
    prgTotal->SetMax(TotalBarMax());
    SetRunControlsEnabled(false);
    if (m_look.timeLeft)
        Timer1->start();
    bool stopped = false;
    // The loop resumes at m_lCurRow, which JobDone and JobError advance before they call back in.
    // An abort request stops it before the next row.
    for (qint32 job = m_lCurRow; job <= JobCount() && !m_bAbortRequested; ++job) {
        m_lCurRow = job;
        // Rows that are not wanted are passed over without any event or log line.
        if (!RowWanted(job))
            continue;
        if (m_look.hourglass)
            SetMousePointer(vbHourglass);
        // TaskStarted means the component now works on its own: the loop returns here and goes on
        // only when JobDone or JobError calls ConvertTracks again.
        const qint32 result = ConvertTask(m_lCurRow);
        if (result == TaskStarted)
            return;
        // TaskCancelled comes from a Cancel answer to the overwrite question, and it ends the
        // whole run as an abort.
        if (result == TaskCancelled) {
            AddLogLine(QStringLiteral("Aborted."), txtLog);
            stopped = true;
            break;
        }
        // A skipped row ends the run only when the look asks for it; otherwise the loop goes on
        // with the next row.
        if (result == TaskSkipped && m_look.skipEndsRun) {
            stopped = true;
            break;
        }
    }
    // a confirmed Abort holds even when the component ended its job some other way
    if (m_bAbortRequested && !stopped) {
        AddLogLine(QStringLiteral("Aborted."), txtLog);
        stopped = true;
    }
    // The run counts as done only when the loop ran past the last row without being stopped.
    endRun(!stopped);
}

QString JobForm::productCaption() const
{
    return mdlModes::g_sProductName + QLatin1Char(' ') + mdlModes::g_sVersion;
}

void JobForm::endRun(bool done)
{
    // rows that were all skipped had no progress event to take the hourglass away
    SetMousePointer(vbDefault);
    // With the ProductName look, every end, done or aborted, puts the product caption back and
    // zeroes the time left.
    if (m_look.caption == CaptionLook::ProductName) {
        SetCaption(productCaption());
        lblTimeLeft->setText(QStringLiteral("Time Left: 00:00:00"));
    }
    if (!done) {
        SetRunControlsEnabled(true);
        lblCurrentTrack->setText(QStringLiteral("Aborted."));
        // Only the ProductNameOnly look keeps its caption at "Aborted.".
        if (m_look.caption != CaptionLook::ProductNameOnly)
            SetCaption(lblCurrentTrack->text());
        // an Abort has already told the tray, and stopped the timer; after a Cancel no row runs
        // that could end the estimate, so it ends here
        if (!m_bAbortRequested) {
            ShowTrayNotice(QStringLiteral("Aborted."));
            Timer1->stop();
            lblTimeLeft->setText(QStringLiteral("Time Left: 00:00:00"));
        }
        RunAborted();
        return;
    }
    lblCurrentTrack->setText(m_look.finishedText);
    if (m_look.caption == CaptionLook::FollowsRun)
        SetCaption(lblCurrentTrack->text());
    if (m_look.barsFullAtEnd) {
        // The total bar counts 100 per row, as JobProgress does, so JobCount() * 100 fills it: 4
        // rows gives 400.
        prgTotal->SetValue(JobCount() * 100);
        prgCurrnet->SetValue(100);
    }
    Timer1->stop();
    JobsFinished();
}

void JobForm::JobsFinished()
{
    SetRunControlsEnabled(true);
    // The tray notice comes before the end events, which may start the turn-off countdown.
    ShowTrayNotice(QStringLiteral("Done."));
    DoEndEvents();
}

// ---- one row ----------------------------------------------------------------------------------

void JobForm::SetJobLength(qint32 row)
{
    // A cell of "1" means the whole file: its length comes from the time cell. A zero result is
    // taken only when the cell literally reads a zero time, so an unreadable time leaves
    // m_ltmrItemSecs at the previous row's value.
    if (RowCell(row, ItemRow::COL_RANGE_ALL) == QLatin1String("1")) {
        const QString time = RowCell(row, ItemRow::COL_TIME).trimmed();
        const qint32 seconds = mdlFunctions::TimeToSeconds(time);
        if (seconds > 0 || time == QLatin1String("00:00:00") || time == QLatin1String("0:00:00"))
            m_ltmrItemSecs = seconds;
    } else {
        bool ok = false;
        // The cell holds whole seconds; if it is not a number, the previous value stays.
        const qint32 seconds = RowCell(row, ItemRow::COL_RANGE_LENGTH_TIME).toInt(&ok);
        if (ok)
            m_ltmrItemSecs = seconds;
    }
    // The new row starts with nothing done, so the timer shows no estimate for it until its first
    // progress event.
    m_ltmrItemSecsDone = 0;
}

void JobForm::ShowRowStart(qint32 row)
{
    lblCurrentTrack->setText(mdlFunctions::GetFileName(RowCell(row, ItemRow::COL_FILE)));
    // For example, row 2 of a 5-row grid shows "Files: 2/5".
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(row) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
    AddLogLine(QStringLiteral("Start to ") + JobWord() + QStringLiteral(": ") + lblCurrentTrack->text()
                   + QStringLiteral("..."),
               txtLog);
}

QString JobForm::TargetProblem(qint32 row, const QString &name, const QString &target) const
{
    // This overload takes the source file from the row's file cell.
    return TargetProblem(RowCell(row, ItemRow::COL_FILE), name, target);
}

QString JobForm::TargetProblem(const QString &source, const QString &name, const QString &target) const
{
    // never a write onto the folder, outside it, or over the file being read
    if (name.isEmpty())
        return QStringLiteral("The file name format gives an empty name.");
    // A name such as "../x" resolving above the folder, or a name that resolves to the folder
    // itself, is refused here.
    if (!isInside(target, DestinationFolder()))
        return QStringLiteral("The file name leads outside the destination folder: ") + name;
    // An empty string means the target is acceptable.
    return SameFileProblem(source, target);
}

QString JobForm::SameFileProblem(const QString &source, const QString &target) const
{
    if (mdlFileSystem::SameFile(target, source))
        return QStringLiteral("The target is the source file itself: ") + target;
    return QString();
}

qint32 JobForm::CheckTarget(qint32 row, const QString &name, const QString &target)
{
    return CheckTarget(RowCell(row, ItemRow::COL_FILE), name, target);
}

qint32 JobForm::CheckTarget(const QString &source, const QString &name, const QString &target)
{
    // A problem marks the run as having errors through RowError, so the turn-off countdown will
    // not start, and only this row is skipped.
    const QString problem = TargetProblem(source, name, target);
    if (!problem.isEmpty()) {
        RowError(problem);
        return TaskSkipped;
    }
    if (chkOverWrite && chkOverWrite->isChecked())
        return TaskStarted;
    // a folder of that name is no file to replace: the component's error tells about it
    if (!QFileInfo::exists(target) || QFileInfo(target).isDir())
        return TaskStarted;
    AddLogLine(QStringLiteral("File already exists."), txtLog);
    // Yes starts the job and No skips this row. Cancel, or any other answer, returns
    // TaskCancelled, which stops the run in ConvertTracks.
    const int answer = MsgBox(QStringLiteral("The file: '") + target + QStringLiteral("' already exists.\r\n\r\n")
                                  + QStringLiteral("Overwrite it?"),
                              vbYesNoCancel | vbInformation);
    if (answer == vbYes) {
        AddLogLine(QStringLiteral("Overwrite it..."), txtLog);
        return TaskStarted;
    }
    return answer == vbNo ? TaskSkipped : TaskCancelled;
}

// ---- the tags ------------------------------------------------------------------------------------

void JobForm::SetID3Tags(qint32 &lRow)
{
    using namespace ItemRow;
    // Without a tag engine, the row is converted with no tags set.
    JobOutputSettings *engine = TagEngine();
    if (!engine)
        return;
    engine->SetTagAlbum(CreateID3TagsString(RowCell(lRow, COL_TAG_ALBUM)));
    engine->SetTagArtist(CreateID3TagsString(RowCell(lRow, COL_TAG_ARTIST)));
    engine->SetTagComment(CreateID3TagsString(RowCell(lRow, COL_TAG_COMMENT)));
    engine->SetTagGenre(CreateID3TagsString(RowCell(lRow, COL_TAG_GEN)));
    engine->SetTagTitle(CreateID3TagsString(RowCell(lRow, COL_TAG_TITLE)));
    engine->SetTagTrack(CreateID3TagsString(RowCell(lRow, COL_TAG_TRACK)));
    engine->SetTagYear(CreateID3TagsString(RowCell(lRow, COL_TAG_YEAR)));
}

QString JobForm::CreateID3TagsString(const QString &sStr) const
{
    mdlPlaceholders::TagValues values;
    // The placeholder values are read from m_lCurRow, not from lRow, and the track number is the
    // grid's selected row.
    values.trackNumber = TagTrackNumber();
    values.sourceFile = RowCell(m_lCurRow, ItemRow::COL_FILE);
    values.itemName = RowCell(m_lCurRow, ItemRow::COL_ITEM_NAME);
    values.range = RowCell(m_lCurRow, ItemRow::COL_RANGE);
    // The time is taken on each call, so each tag field gets its own timestamp.
    values.now = QDateTime::currentDateTime();
    return mdlPlaceholders::ExpandTagText(sStr, values, m_tagSet);
}

qint32 JobForm::TagTrackNumber() const
{
    return cGrid1->SelectedRow();
}

bool JobForm::BeginJob()
{
    // After an abort request no new job begins. Otherwise m_bJobRunning lets the done, error and
    // abort handlers accept this job's end.
    if (m_bAbortRequested)
        return false;
    m_bJobRunning = true;
    return true;
}

void JobForm::RowError(const QString &text)
{
    m_bError = true;
    QString line = QStringLiteral("Error: ") + text;
    // The code is added only when it is not negative, e.g. a code of 5 gives "Error: text(5)".
    if (RowErrorCode() >= 0)
        line += QLatin1Char('(') + QString::number(RowErrorCode()) + QLatin1Char(')');
    AddLogLine(line, txtLog);
    if (m_look.caption == CaptionLook::FollowsRun) {
        lblCurrentTrack->setText(line);
        SetCaption(line);
    }
}

// ---- the component's events ----------------------------------------------------------------------

void JobForm::JobProgress(qint32 percent)
{
    // Zero or negative progress changes nothing, and the hourglass stays.
    if (percent <= 0)
        return;
    SetMousePointer(vbDefault);
    prgCurrnet->SetValue(percent);
    // 100 per finished row plus the current percent: row 3 at 40% gives 240.
    prgTotal->SetValue((m_lCurRow - 1) * 100 + percent);
    if (m_look.caption == CaptionLook::FollowsRun) {
        // The whole-run percent is the total bar's share of its maximum, e.g. 240 of 500 gives 48;
        // an empty maximum shows 0.
        const double whole = prgTotal->Max() > 0 ? double(prgTotal->Value()) / double(prgTotal->Max()) * 100.0 : 0.0;
        SetCaption(QStringLiteral("Converting... [ ") + QString::number(prgCurrnet->Value()) + QStringLiteral("% / ")
                   + QLocale().toString(whole, 'g', 15) + QStringLiteral("% ]"));
    } else {
        SetCaption(productCaption());
    }
    // This is the share of the row's length already done, e.g. 40% of a 300-second row gives 120
    // seconds; it feeds Timer1_Timer.
    m_ltmrItemSecsDone = qint32(mdlFunctions::RoundHalfEven(percent / 100.0 * m_ltmrItemSecs));
}

void JobForm::JobDone()
{
    // only the end of a job this run started moves the run on
    if (!m_bJobRunning)
        return;
    // The flag is cleared before anything else, so a second done event for the same job is
    // ignored.
    m_bJobRunning = false;
    if (m_look.doneLine) {
        AddLogLine(QStringLiteral("Done."), txtLog);
        lblCurrentTrack->setText(QStringLiteral("Done."));
    }
    // The row's full length moves into the finished total that the time-left estimate uses.
    m_ltmrDoneSecsTotal += m_ltmrItemSecs;
    m_lCurRow += 1;
    ConvertTracks();
}

void JobForm::JobError(qint32 code, const QString &text)
{
    // A component may also report faults of its own (a drive found unusable): only an error while
    // a job of this run is running ends that job and moves the run on.
    if (!m_bJobRunning)
        return;
    // An error ends only this row. It is counted, and the run goes on with the next row.
    m_bJobRunning = false;
    m_bError = true;
    m_lFailedJobs += 1;
    const QString line = QStringLiteral("Error: ") + text + QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
    AddLogLine(line, txtLog);
    if (m_look.caption == CaptionLook::FollowsRun) {
        lblCurrentTrack->setText(line);
        SetCaption(line);
    }
    // ConvertTracks disables the controls again on entry if rows remain.
    SetRunControlsEnabled(true);
    m_lCurRow += 1;
    ConvertTracks();
    // This runs after ConvertTracks has returned, whether a new job has started or the run has
    // ended, and clears the hourglass the loop may have set.
    SetMousePointer(vbDefault);
}

void JobForm::JobAborted()
{
    // a job ends once: a late abort of a run that has ended changes nothing
    if (!m_bJobRunning)
        return;
    // No next row is started: RunAborted takes over from here.
    m_bJobRunning = false;
    SetRunControlsEnabled(true);
    AddLogLine(QStringLiteral("Aborted."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("Aborted."));
    SetMousePointer(vbDefault);
    if (m_look.caption == CaptionLook::FollowsRun)
        SetCaption(QStringLiteral("Aborted."));
    RunAborted();
}

// ---- abort and time left -----------------------------------------------------------------------

bool JobForm::ConfirmAbort()
{
    // There is nothing to abort while the window is not busy.
    if (!IsBusy())
        return false;
    if (MsgBox(QStringLiteral("Abort operation?") + QString(38, QLatin1Char(' ')), vbYesNo | vbInformation) != vbYes)
        return false;
    // the run may have ended while the question was open
    return IsBusy();
}

void JobForm::cmdAbort_Click()
{
    if (!ConfirmAbort())
        return;
    // The loop condition, BeginJob and endRun all read this flag.
    m_bAbortRequested = true;
    // Only a job that is running is told to stop; between rows, the flag alone ends the loop.
    if (JobRunning())
        AbortJob();
    // The tray notice and the timer stop happen here, which is why endRun skips them when an abort
    // was requested.
    ShowTrayNotice(QStringLiteral("Aborted."));
    Timer1->stop();
}

void JobForm::Timer1_Timer()
{
    // Time left is elapsed time per second done, times the seconds still to do. For example, 60 s
    // elapsed, 120 done and 600 in total gives 60 / 120 * 480 = 240.
    m_ltmrSecsElapsed += 1;
    qint64 left = 0;
    if (m_ltmrItemSecsDone > 0) {
        const double done = double(m_ltmrItemSecsDone) + double(m_ltmrDoneSecsTotal);
        const double rest = double(g_ltmrItemSecsTotal) - m_ltmrItemSecsDone - m_ltmrDoneSecsTotal;
        left = mdlFunctions::RoundHalfEven(double(m_ltmrSecsElapsed) / done * rest);
    }
    // Before the first progress event, or once the estimate reaches zero, the label keeps its last
    // text.
    if (left <= 0)
        return;
    lblTimeLeft->setText(QStringLiteral("Time Left: ") + ItemRow::TwoDigitHMS(left));
    // Stopping is checked only after a positive estimate has been shown.
    if (!IsBusy()) {
        Timer1->stop();
        lblTimeLeft->setText(QStringLiteral("Time Left: 00:00:00"));
    }
}

// ---- the end of a run ----------------------------------------------------------------------------

void JobForm::DoEndEvents()
{
    if (chkPlaySound->isChecked())
        platform::Services::Sound().Play(mdlOptions::g_sPlayAtEnd);
    if (chkOpenDestFolder->isChecked())
        mdlFunctions::OpenFolder(this, DestinationFolder(), txtLog);
    if (chkNoticeApp->isChecked())
        StartNoticeApp();
    DoOwnEndEvent();
    // The countdown starts only after a run with no errors: any failed row, or any refused target,
    // prevents it.
    if (!m_bError && chkTurnOffComputer->isChecked())
        mdlShutDown::ShowTurnOffCountdown(30);
}

void JobForm::StartNoticeApp()
{
    QStringList command;
    // The main window's command is used when that window is loaded; otherwise it is built from the
    // option with empty values.
    if (const frmMain *main = platform::Forms::loaded<frmMain>())
        command = main->GetNoticAppCommand();
    else
        command = mdlPlaceholders::NoticAppCommand(mdlOptions::g_sAppNotice, {});
    if (!command.isEmpty()) {
        // The first element is the program, and the rest are its arguments.
        const QString program = command.takeFirst();
        platform::Services::Launcher().Start(program, command, QString());
    }
}

void JobForm::ShowTrayNotice(const QString &text)
{
    // Nothing is shown when the main window is not loaded.
    if (frmMain *main = platform::Forms::loaded<frmMain>())
        main->cSysTray1->ShowBalloon(mdlModes::g_sProductName + QLatin1Char(' ') + mdlModes::g_sVersion, text, 1, 30);
}
