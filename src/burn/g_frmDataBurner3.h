#pragma once
#include "convert/ConverterJobForm.h"

#include <QSet>
#include <QStringList>

#include <functional>

class DataDiscWriterEngine;
class FileCopyJob;
class DiscWriterEngine;

// The data disc maker ("MP3 CD Maker", "WMA CD Maker"): the rows handed to it are converted into
// the target format, or copied as they are, into this copy's own folder in the temporary folder
// "datacdtmp" of the program folder, and the prepared files are then burned as a data disc by one
// of two writers: the first for CDs, the second (libisoburn, loaded when needed) for CDs, DVDs and
// BDs.
//
// g_frmDataBurner3.cpp builds the window and its settings, g_frmDataBurner3Run.cpp the preparation
// run, g_frmDataBurner3Burn.cpp the burn.
class g_frmDataBurner3 : public ConverterJobForm
{
    Q_OBJECT
public:
    g_frmDataBurner3();

    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // ---- the window (g_frmDataBurner3.cpp) ----
    void cmbEngine_Click();
    // Whether the second writer can run; when not, says so and offers the page to get it.
    bool IsImapi2Installed();
    void FillDrivesImapi1();
    void FillDrivesImapi2();
    void cboDrv_Click();
    void FillSpeedsImapi1();
    bool RefreshDiscInfo();
    void lblRefreshCDInfo_Click();
    void lblOpenCDDoor_Click();
    void lblCloseCDDoor_Click();
    void chkDoNotConvertSource_Click();
    void UpdateConvertOptions();
    void cmdEditTargetFormat_Click() override;
    // The temporary folder: this copy's own in "datacdtmp", ending with "/"; another copy of the
    // program never erases it.
    static QString GetTempFolder();
    // Deletes the plain files of the temporary folder off the window's thread; what cannot be
    // deleted stays. Then, on the window's thread, then gets "" or why the folder could not be
    // emptied. Asked while an erase runs, the erase follows that one.
    void EraseTempFiles(std::function<void(const QString &failure)> then = {});
    void lblErasetempfilesnow_Click();
    // How long the program's end waits for the temporary folder to be emptied, in milliseconds.
    static qint32 EndEraseLimitMs;

    // ---- the preparation run (g_frmDataBurner3Run.cpp) ----
    // Converts row lRow into the temporary folder, or in copy mode copies it there; a TaskResult.
    qint32 ConvertTask(qint32 &lRow) override;
    QString DestinationFolder() const override;

    // ---- the burn (g_frmDataBurner3Burn.cpp) ----
    void BurnWithImapi1();
    void BurnWithImapi2();
    void SetBurnControlsEnabled(const bool &Enabled);
    void DoEndEvents() override;

    void DataDiscWriterEngine1_BurnStarted();
    void DataDiscWriterEngine1_Progress(qint32 Percent);
    void DataDiscWriterEngine1_ClosingSession();
    void DataDiscWriterEngine1_Finished();
    void DataDiscWriterEngine1_Error(qint32 Code, const QString &Text);

    void DiscWriterEngine1_StartBurning();
    void DiscWriterEngine1_FileCount(qint32 Files, qint32 Dirs);
    void DiscWriterEngine1_AddingFile(const QString &Path);
    void DiscWriterEngine1_BurnerInitializing();
    void DiscWriterEngine1_Progress(qint32 Percent);
    void DiscWriterEngine1_BurnerFinalization();
    void DiscWriterEngine1_BurnerCompleted();
    void DiscWriterEngine1_BurnerDoneBurn();
    void DiscWriterEngine1_BurnerCanceled();
    void DiscWriterEngine1_BurnerEnd();
    void DiscWriterEngine1_Error(const QString &Code, const QString &Text);

    // The files of the last preparation run, in row order, each path once: what a burn writes.
    QStringList PreparedFiles() const { return m_prepared; }

    DataDiscWriterEngine *DataDiscWriterEngine1;
    DiscWriterEngine *DiscWriterEngine1;

    // ---- controls of the settings page ----
    QComboBox *cmbEngine;
    QComboBox *cboDrv;
    platform::LinkLabel *lblRefreshCDInfo;
    platform::LinkLabel *lblOpenCDDoor;
    platform::LinkLabel *lblCloseCDDoor;
    QLabel *lblCDStatus;
    QLabel *lblFileSys;
    QCheckBox *chkJOLIET;
    QCheckBox *chkISO;
    QCheckBox *chkUDF;
    QComboBox *cboSpeed;
    QLineEdit *txtCDName;
    QLineEdit *PublisherID;
    QCheckBox *chkDoNotConvertSource;
    QLabel *lblCDFormat;
    // ---- and of the events page ----
    QCheckBox *chkEraseTempfiles;
    QCheckBox *chkOpenCDdrive;
    platform::LinkLabel *lblErasetempfilesnow;

    // The page that offers the second writer's library.
    static const QString Imapi2Page;

    // Copies the rows in copy mode, one at a time off the window's thread.
    FileCopyJob *m_copy;
    // Empties the temporary folder off the window's thread.
    FileCopyJob *m_erase;

protected:
    void AbortJob() override;
    // Abort reaches the erase at a run's start and the writer while a burn runs.
    bool JobRunning() const override { return m_bErasing || m_bBurning || ConverterJobForm::JobRunning(); }

    // The preparation run is the job form's, one job a row; it ends in the burn question.
    QString PreparingLine() const override;
    // Files burned as they are need no target format.
    bool NoTargetFormat() const override;
    // The drive checks of the first writer.
    bool BeforeRun() override;
    // Creates the temporary folder.
    void CreateSubFolder() override;
    // Starts emptying the temporary folder for the run's files; the rows start once it is empty.
    bool SetUpJobs() override;
    // A copy counts a row, a conversion a hundred.
    qint32 TotalBarMax() const override;
    // "Burn CD?", then the burn of the chosen writer.
    void JobsFinished() override;
    // An aborted copy leaves nothing to burn: the copies made so far go.
    void RunAborted() override;
    // The label says "Start to convert: " and the file's name.
    void ShowRowStart(qint32 row) override;
    // The file goes into the list the burn writes.
    void JobStarting(const QString &target) override;
    // The pattern's name, or where an earlier row of the run has that name on the disc, the
    // name of a copy: every row reaches the disc.
    QString RowTargetName(qint32 &lRow) override;

private:
    void buildSettings();
    void buildEvents();
    bool copyMode() const;
    // Starts copying row i into the temporary folder; a TaskResult.
    qint32 copyTask(qint32 i);
    // The name is the disc's from now on.
    void takeDiscName(const QString &target);
    // Row i is copied, or left out: the whole-run bar and the count show it.
    void countRow(qint32 i);
    void copyProgress(qint32 percent);
    void copyDone();
    void copyError(const QString &text);
    // The erase at the run's start has ended: the rows start, or the run ends when it was aborted
    // or the folder could not be emptied.
    void runEraseEnded(const QString &failure);
    // One erase of the temporary folder asked for, and what waits for its end.
    struct EraseWait {
        std::function<void(const QString &failure)> then;
        bool run = false; // the run's start waits for it: Abort stops it
    };
    void eraseTemp(EraseWait wait);
    // The program ends with the window: the files go before it does, waited for.
    void eraseBeforeTheEnd();
    void startErase();
    void eraseEnded(const QString &failure);
    // Whether the temporary folder holds a file the erase would delete.
    bool hasTempFiles() const;
    // The end-of-job actions that follow the erase after a burn.
    void endEventsAfterErase();
    void startBurn();
    // Ends a burn once: later end events of the same burn are not acted on.
    bool endBurn();
    void burnLog(const QString &text, bool label = true);
    void burnProgress(qint32 percent);

    bool m_bBurning = false;     // a burn was started and has not ended
    bool m_bErasing = false;     // the run waits for the temporary folder to be emptied
    bool m_bEraseFailed = false; // the run's erase could not run: no row of the run starts
    bool m_bTempErased = false;  // the unload has emptied the temporary folder
    // the erases asked for, one at a time in the order asked; the first is the one that runs
    QList<EraseWait> m_eraseQueue;
    bool m_bCopyJob = false; // the run's last job was a copy
    QString m_sCopyTarget;   // the file the running copy writes
    QStringList m_prepared;
    // the disc's names taken by the rows of the run, case folded: the disc's file systems tell
    // names apart only by more than their case
    QSet<QString> m_discNames;
};
