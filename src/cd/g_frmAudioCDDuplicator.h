#pragma once
#include "convert/JobForm.h"

#include <QStringList>

class AudioCdBurnerEngine;
class CdRipperEngine;

// The audio CD duplicator: rips every track of the disc in a source drive into "duptmp" of the
// program folder, one PCM WAV file per track, then writes those files to a blank disc in a
// writer drive. The destination panel and closing are in g_frmAudioCDDuplicator.cpp, the source
// check and the rip in g_frmAudioCDDuplicatorRip.cpp, the burn in g_frmAudioCDDuplicatorBurn.cpp.
class g_frmAudioCDDuplicator : public JobForm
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
    void FillDriveList();
    void FillSpeedList();
    void cboDrv_Click();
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
    void cmdConvert_Click();
    qint32 SetDestination() override;
    void ConvertTracks();
    qint32 ConvertTask(qint32 &lRow) override;
    QString BuildTargetFileName(qint32 lRow) const;
    // One row per file that exists and is not empty, at its position in the list.
    void FillGridFromFiles(const QStringList &files, platform::cGrid *grid);
    void CdRipperEngine1_Progress(qint32 Percent);
    void CdRipperEngine1_TrackDone();
    void CdRipperEngine1_Aborted();
    void CdRipperEngine1_Error(qint32 Code, const QString &Text);
    void cmdAbort_Click();
    void DoEndEvents() override;
    bool DoOnFly() const;
    void SetOnTheFly() {}

    // ---- the burn ----
    // Writes the files of the job grid to the disc in the destination drive; true when the disc
    // was written.
    bool BurnDisk();
    void AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_CachingTrack();
    void AudioCdBurnerEngine1_WritingTrack();
    void AudioCdBurnerEngine1_ClosingTrack(qint32 Track);
    void AudioCdBurnerEngine1_ClosingSession();
    void AudioCdBurnerEngine1_Finished();
    void AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text);

    // ---- controls ----
    QComboBox *cboDevices;
    QPushButton *cmdOpenCD;
    QPushButton *cmdCloseCD;
    QLabel *lblCDStatus;
    QCheckBox *chkOnTheFly;
    QComboBox *cboDrv;
    QComboBox *cboSpeed;
    QPushButton *cmdOpenDestCD;
    QPushButton *cmdClose;
    QLabel *lblDiskSize;
    QLabel *lblDiskCapacity;
    QLabel *lblState;
    QList<QLabel *> m_stateRow; // "Disk State", "-" and lblState: never shown
    QCheckBox *chkOpenCDdrive;
    QTimer *tmrState;
    CdRipperEngine *CdRipperEngine1;
    AudioCdBurnerEngine *AudioCdBurnerEngine1;

protected:
    void AbortJob() override;
    JobOutputSettings *TagEngine() override;

private:
    QString tempFolder() const;
    void logAndShow(const QString &text);
    // The rip has ended with every track: the burn, then the end of the run.
    void endRip();
    // The end of a run that reached the burn: "Done." and the window closes after a written
    // disc; otherwise the reason stays in the status and the window waits for the next run.
    void endRun(bool written, const QString &reason);
    QString notCopied(qint32 failed, qint32 tracks);

    QStringList m_colRippedFiles;
    bool m_bRunning = false;      // the controls are off for a run
    bool m_bTrackRunning = false; // a track this window started has not ended yet
    qint32 m_lFailedTracks = 0;   // tracks of this run that ended with an error
    bool m_bBurnFinished = false; // the writer reported Finished in this burn
    bool m_bAbortAsked = false;   // Abort was confirmed in this run (and the tray told so)
    QString m_sBurnEnd;           // why the last burn did not write the disc
};
