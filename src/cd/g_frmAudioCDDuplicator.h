#pragma once
#include "burn/AudioCdJobForm.h"

#include <QStringList>

class CdRipperEngine;

// The audio CD duplicator: rips every track of the disc in a source drive into this copy's own
// folder in "duptmp" of the program folder, one PCM WAV file per track, then writes those files to
// a blank disc in a writer drive. The rip is the job form's run, one job a track; the burn follows
// its last track.
// The destination panel and closing are in g_frmAudioCDDuplicator.cpp, the source check and the
// rip in g_frmAudioCDDuplicatorRip.cpp, the burn in g_frmAudioCDDuplicatorBurn.cpp.
class g_frmAudioCDDuplicator : public AudioCdJobForm
{
    Q_OBJECT
public:
    g_frmAudioCDDuplicator();
    ~g_frmAudioCDDuplicator() override;
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // ---- the window and the destination ----
    // Exit, Duplicate, both drive boxes, the speed box and the four tray buttons; Abort keeps its state.
    void EnableControls(bool bEnabled);
    void cmdOpenCD_Click();
    void cmdCloseCD_Click();
    void cmdOpenDestCD_Click();
    void cmdClose_Click();
    // Deletes the plain files of the folder (hidden ones and sub-folders stay, and so does the folder).
    static void EraseTempFiles(const QString &sFolder);
    // From "Duplicate" until the run's end: the window cannot be closed meanwhile.
    bool IsRunning() const { return m_bRunning; }

    // ---- the source and the rip ----
    void FillDevices();
    void cboDevices_Click();
    void LoadCdTracks(const QString &drive);
    void tmrState_Timer();
    qint32 SetDestination() override;
    qint32 ConvertTask(qint32 &lRow) override;
    QString BuildTargetFileName(qint32 lRow) const;
    // One row per file that exists and is not empty, at its position in the list.
    void FillGridFromFiles(const QStringList &files, platform::cGrid *grid);
    void CdRipperEngine1_Progress(qint32 Percent);
    void CdRipperEngine1_TrackDone();
    void CdRipperEngine1_Aborted();
    void CdRipperEngine1_Error(qint32 Code, const QString &Text);
    void DoEndEvents() override;
    bool DoOnFly() const;
    void SetOnTheFly() {}

    // ---- the burn ----
    // Writes the files of the job grid to the disc in the destination drive; true when the disc
    // was written.
    bool BurnDisk();
    void AudioCdBurnerEngine1_ClosingSession() override;

    // ---- controls ----
    QComboBox *cboDevices;
    QPushButton *cmdOpenCD;
    QPushButton *cmdCloseCD;
    QLabel *lblCDStatus;
    QCheckBox *chkOnTheFly;
    QPushButton *cmdOpenDestCD;
    QPushButton *cmdClose;
    QList<QLabel *> m_stateRow; // "Disk State", "-" and lblState: never shown
    QCheckBox *chkOpenCDdrive;
    QTimer *tmrState;
    CdRipperEngine *CdRipperEngine1;

protected:
    void AbortJob() override;
    JobOutputSettings *TagEngine() override;

    // The rip on the job form's run: "Preparing to copy: ", the temporary folder, the source
    // drive, the controls of EnableControls, and after the last track the burn.
    QString PreparingLine() const override;
    void CreateSubFolder() override;
    bool SetUpJobs() override;
    // On the fly nothing is ripped first.
    qint32 JobCount() const override;
    void SetRunControlsEnabled(bool enabled) override;
    void JobsFinished() override;
    // "Files: " with the track the writer reports, and the source poll stays off.
    void ShowBurnTrack(qint32 track) override;
    void BurnEnded(bool finished, const QString &errorLine) override;

private:
    QString tempFolder() const;
    // The end of a run that reached the burn: "Done." and the window closes after a written
    // disc; otherwise the reason stays in the status and the window waits for the next run.
    void endCopy(bool written, const QString &reason);
    QString notCopied(qint32 failed, qint32 tracks);

    QStringList m_colRippedFiles;
    bool m_bRunning = false;      // the controls are off for a run
    bool m_bBurnFinished = false; // the writer reported Finished in this burn
    QString m_sBurnEnd;           // why the last burn did not write the disc
};
