/*
 * Drives a form that joins the grid's rows, in order, into one target file through a join engine.
 * A click on the convert button begins a run, hands the target format to the engine, makes the
 * subfolder and calls JoinFiles. JoinFiles loads the rows into the engine, checks the target
 * against the sources and any existing file, then starts the engine and returns. The engine
 * reports back through Progress, Done, Error and Aborted; their handlers update the bars, labels
 * and log and turn back on the buttons that JoinFiles turned off. m_lLastItem links the run to the
 * progress handler so that each item is logged once.
 */
#include "splitjoin/g_frmJoiner.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlPlaceholders.h"
#include "convert/DestinationHandOver.h"
#include "engines/Engines.h"
#include "engines/JoinEngine.h"
#include "lists/ItemRow.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/cGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

using mdlFunctions::AddLogLine;
using namespace ItemRow;

namespace {

// A range cell as whole seconds (halves to the even one); false when the text is no number.
bool wholeSeconds(const QString &text, qint32 &seconds)
{
    // The trimmed text must parse as a double lying strictly within half a second of the qint32
    // range, so rounding cannot overflow. For example, " 12.5" gives 12 and "13.5" gives 14, while
    // "abc" or 3e9 fail. NaN also fails the range test.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !(value > std::numeric_limits<qint32>::min() - 0.5 && value < std::numeric_limits<qint32>::max() + 0.5))
        return false;
    seconds = qint32(mdlFunctions::RoundHalfEven(value));
    return true;
}

} // namespace

g_frmJoiner::g_frmJoiner()
    : JobForm(QStringLiteral("Audio Joiner"), QStringLiteral("colors"), QStringLiteral("Joiner Options        "),
              TargetFormat | TargetFormatDefault | Destination | OpenDestination | SubFolder | NameTemplate
                  | Parameters,
              8340, 7785)
{
    m_iSettingsTabIcon = 64;
    cmdConvert->setText(QStringLiteral("Join"));
    txtJoinedFileName->setText(QStringLiteral("Joined_File-[date]-[time].[dest_extension]"));
    chkPlaySound->setText(QStringLiteral("Play sound"));
    chkNoticeApp->setText(QStringLiteral("Notice application "));
    // one join, no estimate of the time left
    lblTimeLeft->setVisible(false);

    JoinEngine1 = Engines::NewJoinEngine(this);
    connect(JoinEngine1, &JoinEngine::Progress, this, &g_frmJoiner::JoinEngine1_Progress);
    connect(JoinEngine1, &JoinEngine::Done, this, &g_frmJoiner::JoinEngine1_Done);
    connect(JoinEngine1, &JoinEngine::Error, this, &g_frmJoiner::JoinEngine1_Error);
    connect(JoinEngine1, &JoinEngine::Aborted, this, &g_frmJoiner::JoinEngine1_Aborted);
}

void g_frmJoiner::Form_Unload(bool &cancel)
{
    JobForm::Form_Unload(cancel);
    // A cancelled unload keeps the engine, because the form stays open.
    if (!cancel)
        JoinEngine1->Release();
}

// ---- the run ------------------------------------------------------------------------------------

void g_frmJoiner::cmdConvert_Click()
{
    // A click while a run is busy, or with no target format chosen, does nothing.
    if (IsBusy() || NoTargetFormat())
        return;
    BeginRun(QStringLiteral("Preparing to join: ") + QString::number(cGrid1->Rows()) + QStringLiteral(" tracks."));
    // m_bError is cleared here and is set only by the error handler.
    m_bError = false;
    // every run names its items in the log again, item 1 too
    m_lLastItem = 0;
    ShowLogPage();
    // SetDestination passes the chosen target format to the engine before JoinFiles adds the rows
    // and starts it.
    SetDestination();
    CreateSubFolder();
    JoinFiles();
}

qint32 g_frmJoiner::JoinFiles()
{
    // one name for the test, the question and the destination
    const QString name = ExpandFileNameTemplate(txtJoinedFileName->text());
    qint32 first = 1;
    SetID3Tags(first);
    // a row that cannot be joined as it stands stops the run before anything starts
    if (!AddRows())
        return TaskCancelled;

    const QString target = DestinationFolder() + name;
    // the join reads its items while it writes the target: never one of them
    for (qint32 row = 1; row <= cGrid1->Rows(); ++row) {
        // SameFileProblem gives an empty string when the row's file and the target differ. The
        // first clash is reported through RowError and ends the run before anything starts.
        const QString problem = SameFileProblem(RowCell(row, COL_FILE), target);
        if (!problem.isEmpty()) {
            RowError(problem);
            return TaskCancelled;
        }
    }
    // anything but a folder of that name is a file the join would replace
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isDir()) {
        AddLogLine(QStringLiteral("File already exists."), txtLog);
        const int answer = MsgBox(QStringLiteral("The file: '") + target + QStringLiteral("' already exists.\r\n\r\n")
                                      + QStringLiteral("Overwrite it?"),
                                  vbYesNoCancel | vbInformation);
        // No skips this join and returns TaskSkipped. Cancel, or any answer other than Yes or No,
        // gives TaskCancelled; only Yes goes on.
        if (answer == vbNo)
            return TaskSkipped;
        if (answer != vbYes)
            return TaskCancelled;
        AddLogLine(QStringLiteral("Overwrite it..."), txtLog);
    }
    JoinEngine1->SetDestinationFile(target);
    // The total bar counts 100 per row, matching Progress, which maps item n at p percent to
    // (n-1)*100+p. For example, 3 rows give a maximum of 300, and item 2 at 50 percent shows 150.
    prgTotal->SetMax(cGrid1->Rows() * 100);
    // Both buttons stay off until Done, Error or Aborted turns them back on.
    cmdConvert->setEnabled(false);
    cmdExit->setEnabled(false);
    lblCurrentTrack->setText(QStringLiteral("Processing..."));
    BeginJob();
    // JoinFiles returns TaskStarted right after this call; the outcome arrives through the
    // engine's signals.
    JoinEngine1->StartJoin();
    return TaskStarted;
}

bool g_frmJoiner::AddRows()
{
    // Items left from an earlier run are removed first, each time at position 1. The count is read
    // once, because every removal shrinks it.
    const qint32 held = JoinEngine1->ItemCount();
    for (qint32 i = 0; i < held; ++i)
        JoinEngine1->RemoveItem(1);
    bool complete = true;
    for (qint32 row = 1; row <= cGrid1->Rows(); ++row) {
        const QString file = RowCell(row, COL_FILE);
        qint32 start = -1;
        qint32 length = -1;
        // With the range-all cell at "1", the engine gets -1 for both start and length. Otherwise
        // both cells must read as seconds, or the row is not added.
        const bool whole = RowCell(row, COL_RANGE_ALL) == QLatin1String("1");
        const bool readable = whole
            || (wholeSeconds(RowCell(row, COL_RANGE_START_TIME), start)
                && wholeSeconds(RowCell(row, COL_RANGE_LENGTH_TIME), length));
        // Every row is still tried after a failure, so the log names each row that cannot be added
        // before the run stops.
        if (!readable || !JoinEngine1->AddItem(file, start, length)) {
            AddLogLine(QStringLiteral("Cannot add ") + mdlFunctions::GetFileName(file), txtLog);
            complete = false;
        }
    }
    return complete;
}

qint32 g_frmJoiner::ConvertTask(qint32 &)
{
    // This form does not convert item by item: the join is one engine job started by JoinFiles, so
    // this path always reports cancelled.
    return TaskCancelled;
}

QString g_frmJoiner::ExpandFileNameTemplate(const QString &sTemplate)
{
    QString name = sTemplate;
    // no single source's extension fits a joined file: the template's own stands for it
    name.replace(QLatin1String("[source_extension]"), mdlFunctions::GetExtension(sTemplate).toLower());
    const QString dest = mdlPlaceholders::PatternDestExtension(cboTargetFormat->currentText());
    // When the chosen format gives a null pattern, [dest_extension] stays in the name as written.
    if (!dest.isNull())
        name.replace(QLatin1String("[dest_extension]"), dest);
    // [time] and [date] take the clock at the moment of expansion, so runs at different times get
    // different names.
    name.replace(QLatin1String("[time]"), mdlPlaceholders::FileNameTime(QTime::currentTime()));
    name.replace(QLatin1String("[date]"), mdlPlaceholders::FileNameDate(QDate::currentDate()));
    return name;
}

qint32 g_frmJoiner::SetDestination()
{
    return DestinationHandOver::SetDestination(*JoinEngine1, cboTargetFormat->currentText(), txtLog);
}

JobOutputSettings *g_frmJoiner::TagEngine()
{
    // The join engine also carries the output settings, so tag writing goes to it.
    return JoinEngine1;
}

// ---- the component's events ----------------------------------------------------------------------

void g_frmJoiner::JoinEngine1_Progress(qint32 Item, qint32 Percent)
{
    // Reports below 1 percent are ignored, so the bars and the log move only once an item shows
    // progress.
    if (Percent < 1)
        return;
    prgCurrnet->SetValue(Percent);
    prgTotal->SetValue((Item - 1) * 100 + Percent);
    lblFilesToConvert->setText(QStringLiteral("Files: ") + QString::number(Item) + QLatin1Char('/')
                               + QString::number(cGrid1->Rows()));
    SetCaption(mdlModes::g_sProductName + QLatin1Char(' ') + mdlModes::g_sVersion);
    // Only the first report of an item that passes the check above writes its name to the log;
    // later reports for the same item stop here.
    if (Item == m_lLastItem)
        return;
    m_lLastItem = Item;
    qint32 start = 0;
    qint32 length = 0;
    // GetItem also fills start and length, but only the file name is logged.
    const QString file = JoinEngine1->GetItem(Item, start, length);
    AddLogLine(QStringLiteral("Add ") + mdlFunctions::GetFileName(file) + QStringLiteral("..."), txtLog);
}

void g_frmJoiner::JoinEngine1_Done()
{
    ShowTrayNotice(QStringLiteral("Done."));
    lblCurrentTrack->setText(QStringLiteral("Done."));
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
    DoEndEvents();
    AddLogLine(QStringLiteral("Done."), txtLog);
    // Done fills both bars to the end even when the last report stopped short; 3 rows set the
    // total to 300.
    prgCurrnet->SetValue(100);
    prgTotal->SetValue(cGrid1->Rows() * 100);
}

void g_frmJoiner::JoinEngine1_Error(qint32 Code, const QString &Text)
{
    // the join is over; the labels keep what they showed
    m_bError = true;
    // The engine's code is logged in brackets after its text, and m_bError stays set until the
    // next run.
    AddLogLine(QStringLiteral("Error: ") + Text + QLatin1Char('(') + QString::number(Code) + QLatin1Char(')'), txtLog);
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
}

void g_frmJoiner::JoinEngine1_Aborted()
{
    cmdConvert->setEnabled(true);
    cmdExit->setEnabled(true);
    AddLogLine(QStringLiteral("Aborted."), txtLog);
    lblCurrentTrack->setText(QStringLiteral("Aborted."));
}

void g_frmJoiner::AbortJob()
{
    // AbortJob asks the engine to abort and then to stop. The buttons come back only when one of
    // the engine's end signals arrives.
    JoinEngine1->Abort();
    JoinEngine1->StopJoin();
}
