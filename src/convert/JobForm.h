#pragma once
#include "app/mdlPlaceholders.h"
#include "lists/ItemRow.h"
#include "platform/Form.h"

#include <QFlags>
#include <QString>
#include <functional>

class JobOutputSettings;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class JobOutputSettings;
namespace platform {
class LinkLabel;
class ProgressBarControl;
class cGrid;
class cStatusBar;
class cTabControl;
} // namespace platform

// What the batch tools share: a window that works through the rows handed to it, one job per row
// of its hidden job grid, with the pages "Settings", "Events" and "Log", two progress bars, a
// time-left estimate, "Convert", "Abort" and "Exit", and the end-of-job actions. A tool names the
// elements its settings page has, hands its format to its component once per run (SetDestination),
// prepares and starts one row (ConvertTask), and forwards its component's events to the Job...
// members below; the loop, the time left, the abort, the pages and the links are here.
//
// JobForm.cpp builds and lays out the window, JobFormSettings.cpp runs its settings and events
// pages, JobFormRun.cpp the run.
class JobForm : public platform::Form
{
    Q_OBJECT
public:
    // The elements a settings page may have, top to bottom.
    enum SettingsElement {
        TargetFormat = 0x1,        // "Audio Format:" with its box and "Edit"
        TargetFormatDefault = 0x2, // the format's "Set as default"
        Destination = 0x4,         // the destination box with its history, "..." and "Set as default"
        OpenDestination = 0x8,     // "Open destination folder"
        SubFolder = 0x10,          // "Under a new directory name:"
        FileNamePattern = 0x20,    // "File Name Format:" with its box and "FileNameFormats.txt"
        FileNamePatternDefault = 0x40,
        Parameters = 0x80,    // the placeholder help at the file-name section
        OverWrite = 0x100,    // "Overwrite existing files"
        NameTemplate = 0x200, // "File Name Format:" with a free-text name template box
    };
    Q_DECLARE_FLAGS(SettingsElements, SettingsElement)

    // What ConvertTask returns.
    enum TaskResult : qint32 {
        TaskStarted = 0,   // the row's job runs; its end event goes on with the run
        TaskSkipped = 1,   // the row was left out; the loop goes on
        TaskCancelled = 2, // the run stops here
    };

    ~JobForm() override;
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // ---- the window (JobForm.cpp) ----
    // Sets up a job grid's columns, with the main window's menu icons (a tool whose rows carry marks
    // takes the grid icons instead).
    virtual void InitItemsGrid(platform::cGrid *&grid);
    void HideTabPages();
    // Shows the page of the selected tab; the argument is not used.
    void cTabControl1_TabClick(qint32 lTab);
    void CheckUnderFolderEna();
    void chkCreateSubFolder_Click();
    static qint32 BoolToCheckValue(const bool &value);
    void cmdExit_Click();
    // A window is busy exactly while its start button is disabled.
    bool IsBusy() const;

    // ---- the settings and events pages (JobFormSettings.cpp) ----
    void cboTargetFormat_Click();
    void lblSetAsDefaultFormat_Click();
    virtual void cmdEditTargetFormat_Click();
    void txtToPath_Click();
    void lblSetAsDefaultDestination_Click();
    void cmdSelectPath_Click();
    void lblOpenDestinationDestinationFolder_Click();
    void cboFileName_Click();
    void lblSetAsDefaultFileName_Click();
    void lblParameters_Click();
    void lblEventsSettings_Click();
    void LoadFileNameFormats();
    // The sub-folder name and "/" when the box is ticked and the name is not empty, else "".
    QString GetSubFolder() const;
    // Where the run writes: the destination box's text and the sub-folder.
    virtual QString DestinationFolder() const;
    // The name pattern expanded for job row r.
    QString BuildTargetFileName(qint32 &r);

    // ---- the run (JobFormRun.cpp) ----
    // Starts a run: the log's first lines, the format to the component, the folder, then the loop.
    // A tool whose run is not a loop of jobs (the joiner, the audio CD maker) has its own start.
    virtual void cmdConvert_Click();
    // The loop: starts the jobs from m_lCurRow on until one runs, the run is stopped, or none is
    // left; the component's done and error events come back here for the next job.
    void ConvertTracks();
    virtual void cmdAbort_Click();
    void Timer1_Timer();
    virtual void DoEndEvents();

    // Hands the run's output format to the component once and logs it; returns 0.
    virtual qint32 SetDestination() = 0;
    // Prepares and starts job lRow (a row of the job grid, or the window's own job); a TaskResult.
    virtual qint32 ConvertTask(qint32 &lRow) = 0;

    // ---- tags ----
    // The seven tag texts of row lRow onto the component (album, artist, comment, genre, title,
    // track, year), each through CreateID3TagsString; a window that writes no tags sets none.
    void SetID3Tags(qint32 &lRow);
    // A tag text with its placeholders filled: the date, time, track number, program name, version
    // and year, and where the window fills them the row's source, item name and range.
    QString CreateID3TagsString(const QString &sStr) const;

    // Total seconds of the rows handed over; the time left counts down from it.
    qint32 g_ltmrItemSecsTotal = 0;

    // ---- controls ----
    QFrame *picTitle;
    QLabel *lblTitle;
    QLabel *lblFilesToConvert;
    QLabel *lblTimeLeft;
    platform::ProgressBarControl *prgTotal;
    platform::ProgressBarControl *prgCurrnet;
    QLabel *lblCurrentTrack;
    platform::cTabControl *cTabControl1;
    QFrame *TabSettings;
    QFrame *TabEvents;
    QFrame *TabLog;
    platform::cGrid *cGrid1 = nullptr;
    QPushButton *cmdConvert;
    QPushButton *cmdAbort;
    QPushButton *cmdExit;
    platform::cStatusBar *cStatusBar1;
    QTimer *Timer1;
    QPlainTextEdit *txtLog;

    // settings page: each is null when the window's page lacks it
    QComboBox *cboTargetFormat = nullptr;
    QPushButton *cmdEditTargetFormat = nullptr;
    platform::LinkLabel *lblSetAsDefaultFormat = nullptr;
    QComboBox *txtToPath = nullptr;
    QPushButton *cmdSelectPath = nullptr;
    platform::LinkLabel *lblSetAsDefaultDestination = nullptr;
    platform::LinkLabel *lblOpenDestinationDestinationFolder = nullptr;
    QCheckBox *chkCreateSubFolder = nullptr;
    QLineEdit *txtUndeForlder = nullptr;
    QComboBox *cboFileName = nullptr;
    QLineEdit *txtJoinedFileName = nullptr; // a free-text name template in place of the pattern list
    platform::LinkLabel *lblSetAsDefaultFileName = nullptr;
    platform::LinkLabel *lblParameters = nullptr;
    QCheckBox *chkOverWrite = nullptr;

    // the captions of the settings page ("Audio Format:", "Destination:") and the folder picture
    // beside "Open destination folder"; null when the page lacks them
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *imgOpenDestFolder = nullptr;

    // events page
    QLabel *Label20;
    QCheckBox *chkPlaySound;
    QCheckBox *chkOpenDestFolder;
    QCheckBox *chkTurnOffComputer;
    QCheckBox *chkNoticeApp;
    platform::LinkLabel *lblEventsSettings;

protected:
    // caption: the window's and the title strip's; icon: its icon resource; settingsTab: the first
    // tab's caption; size in twips, frame included.
    // settingsTop: where the page's elements begin, in twips (a window may put its own above them).
    JobForm(const QString &caption, const QString &icon, const QString &settingsTab, SettingsElements elements,
            qint64 width, qint64 height, qint64 settingsTop = 165);

    // the icon of the settings tab, from the main window's menu icons
    int m_iSettingsTabIcon = 7;

    // What the tool does to a row, for the log: "Preparing to convert: ", "Start to convert: ".
    virtual QString JobWord() const { return QStringLiteral("convert"); }
    // The code a row refused before its start is logged with, as "Error: <text>(<code>)"; none when
    // negative.
    virtual qint32 RowErrorCode() const { return -1; }
    // The tool's own end-of-job action, after the external program and before the turn-off.
    virtual void DoOwnEndEvent() {}
    // Whether the loop works on job row r; a tool whose rows carry marks passes over the others
    // without a word.
    virtual bool RowWanted(qint32 row) const { return true; }
    // What the window's caption shows of a run.
    enum class CaptionLook {
        // the percentages, "Done.", each error and the component's abort
        FollowsRun,
        // The product name and version from the first progress on and when the loop ends, and
        // "Aborted." when the loop stops; a failed row keeps its file name in the label, and the
        // time left goes back to zero when the loop ends.
        ProductName,
        // the product name and version from the first progress on, and nothing else; a failed job
        // keeps its text in the label
        ProductNameOnly,
    };
    // How a sister window's run shows itself where it differs from the batch converter's.
    struct RunLook {
        bool hourglass = true; // the hourglass pointer while a row is prepared
        CaptionLook caption = CaptionLook::FollowsRun;
        bool timeLeft = true;      // the 1-second time-left estimate runs
        bool doneLine = true;      // a finished job is logged and shown as "Done."
        bool skipEndsRun = false;  // a job left out (No to the overwrite question) ends the run as aborted
        bool barsFullAtEnd = true; // a finished run fills both bars; else they keep the last progress
        QString finishedText = QStringLiteral("Done."); // the label (and caption) of a finished run
    };
    RunLook m_look;

    // Moves the tab strip and the framed pane under it, which the pages cover, to a place in twips
    // (the strip's top-left corner, the width and the height of both together).
    void PlaceTabControl(qint64 left, qint64 top, qint64 width, qint64 height);

    // Controls of the pages, placed in twips: a label sized to its text, a link, a check box, a
    // drop-down list.
    static QLabel *label(const QString &text, QWidget *parent, qint64 left, qint64 top);
    static platform::LinkLabel *link(const char *name, const QString &text, const QString &tip, QWidget *parent,
                                     qint64 left, qint64 top);
    static QCheckBox *check(const char *name, const QString &text, QWidget *parent, qint64 left, qint64 top,
                            qint64 width);
    static QComboBox *list(const char *name, QWidget *parent, qint64 left, qint64 top, qint64 width);
    // Keeps the runs of the log apart by an empty line.
    void SeparateRuns();

    // The file-name extension the pattern's "[dest_extension]" gives; null when none can be worked out.
    virtual QString DestExtension() const;
    // Asks the component to stop its running job.
    virtual void AbortJob() = 0;
    // Whether something runs that Abort must stop: a job of the run.
    virtual bool JobRunning() const { return m_bJobRunning; }

    // ---- steps of a run's start ----
    // An empty line after an earlier run's lines, the destination put first in the path history,
    // then the run's first log line.
    void BeginRun(const QString &preparing);
    // A window with a target-format box that shows none: the user is told, and the run must not start.
    virtual bool NoTargetFormat() const;
    // Brings up the "Log" page.
    void ShowLogPage();
    // Creates the destination folder, and its sub-folder when "Under a new directory name:" is
    // ticked; a window that writes into a folder of its own creates that.
    virtual void CreateSubFolder();

    // ---- what a window's run adds to the loop ----
    // The run's first log line: "Preparing to <job word>: <rows> tracks."
    virtual QString PreparingLine() const;
    // Before anything of the run is set: false refuses the run (the window has said why).
    virtual bool BeforeRun() { return true; }
    // Once the format, the folder and the log page are set, just before the loop: false keeps the
    // loop from starting here (the window has refused the run and said why, or enters the loop
    // itself once it is ready).
    virtual bool SetUpJobs() { return true; }
    // How many jobs the run has: the rows of the job grid.
    virtual qint32 JobCount() const;
    // The whole-run bar's maximum: a hundred a job.
    virtual qint32 TotalBarMax() const { return JobCount() * 100; }
    // The controls a run holds: "Convert" and "Exit"; the window cannot be closed while the start
    // button is off.
    virtual void SetRunControlsEnabled(bool enabled);
    // After the last job: "Done." in the tray and the end-of-job actions; the disc makers burn.
    virtual void JobsFinished();
    // A run that stopped, by its loop or by the component's abort.
    virtual void RunAborted() {}

    // ---- the tags ----
    // The component the tags go to; none when the window writes no tags.
    virtual JobOutputSettings *TagEngine() { return nullptr; }
    // What "[TRACK_NUM]" gives: the job grid's selected row.
    virtual qint32 TagTrackNumber() const;
    // Which tag placeholders the window fills: all nine in the converter, else all but the three
    // that name the row.
    mdlPlaceholders::TagSet m_tagSet = mdlPlaceholders::TagSet::Short;

    // ---- parts of one row, for ConvertTask ----
    QString RowCell(qint32 row, int column) const;
    // The row's length in whole seconds: its "Time" for a whole file, else its range length; the
    // previous value when the cell does not read.
    void SetJobLength(qint32 row);
    // Writes the labels and the log line of a row being prepared.
    virtual void ShowRowStart(qint32 row);
    // The row's job is about to start, writing target.
    virtual void JobStarting(const QString &) {}
    // Why the row must not be written to target (empty name, outside the destination, the source
    // itself); "" when it may.
    QString TargetProblem(qint32 row, const QString &name, const QString &target) const;
    QString TargetProblem(const QString &source, const QString &name, const QString &target) const;
    // Why target must not be written while source is read: it is the same file (a link or another
    // name for it included); "" when it may.
    QString SameFileProblem(const QString &source, const QString &target) const;
    // Whether the row may be written to target: a target that is empty, lies outside the
    // destination, or is the source itself is a row error; an existing one is asked about unless
    // "Overwrite existing files" is ticked. TaskStarted when the job may go ahead.
    qint32 CheckTarget(qint32 row, const QString &name, const QString &target);
    // The same for a job that reads the file source.
    qint32 CheckTarget(const QString &source, const QString &name, const QString &target);
    // After everything of the row is set: whether an Abort has come meanwhile (then the row must
    // not start). Otherwise marks the row's job as running.
    bool BeginJob();
    // The end of ConvertTask once the row's target is settled: the range of a range row (a whole
    // row sets none, so the component takes its source whole), the destination, then the start.
    // The row's range onto the component, start and length in whole seconds; a whole file sets none.
    template <class Engine> void SetEngineRowRange(Engine &engine, qint32 row) const
    {
        if (RowCell(row, ItemRow::COL_RANGE_ALL) == QLatin1String("1"))
            return;
        bool ok = false;
        const qint32 from = RowCell(row, ItemRow::COL_RANGE_START_TIME).toInt(&ok);
        if (ok)
            engine.SetRangeStart(from);
        const qint32 length = RowCell(row, ItemRow::COL_RANGE_LENGTH_TIME).toInt(&ok);
        if (ok)
            engine.SetRangeLength(length);
    }
    template <class Engine>
    qint32 StartRowJob(Engine &engine, qint32 row, const QString &target, void (Engine::*start)())
    {
        SetEngineRowRange(engine, row);
        engine.SetDestinationFile(target);
        if (!BeginJob())
            return TaskCancelled;
        JobStarting(target);
        (engine.*start)();
        return TaskStarted;
    }

    // ---- the component's events ----
    void JobProgress(qint32 percent);
    void JobDone();
    void JobError(qint32 code, const QString &text);
    void JobAborted();

    // A row that fails before its job starts: logged and shown as an error, counted as failed.
    void RowError(const QString &text);
    // The end-of-job external program: the option's command line with its placeholders filled.
    void StartNoticeApp();
    // "Abort operation?" while the window is busy: true when answered Yes and still busy.
    bool ConfirmAbort();
    // The balloon of the main window's tray icon.
    static void ShowTrayNotice(const QString &text);

    // run state
    bool m_bError = false;
    // the first tab's icon in the main window's menu pictures
    qint32 m_lCurRow = 0;
    qint32 m_ltmrSecsElapsed = 0;
    qint32 m_ltmrItemSecs = 0;
    qint32 m_ltmrItemSecsDone = 0;
    qint32 m_ltmrDoneSecsTotal = 0;
    bool m_bJobRunning = false;     // a job has started and not yet ended
    bool m_bAbortRequested = false; // Abort was confirmed in this run
    qint32 m_lFailedJobs = 0;       // jobs of this run that ended with the component's error

private:
    void buildSettingsPage();
    void buildEventsPage();
    void connectPages();
    void setEventBoxes();
    void endRun(bool done);
    void setDefaultLinkEnabled(platform::LinkLabel *link, bool enabled);
    QString productCaption() const;

    SettingsElements m_elements;
    QString m_sIcon;
    QString m_sSettingsTab;
    qint64 m_settingsTop;
    // the tab control's client area, which the pages cover
    QFrame *m_pane;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(JobForm::SettingsElements)
