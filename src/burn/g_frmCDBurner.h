#pragma once
#include "convert/JobForm.h"

class AudioCdBurnerEngine;

// The audio CD maker "Audio CD Burner": burns the rows handed to it as the tracks of an audio CD,
// one track per row, through its AudioCdBurnerEngine. Of the job window it keeps the hidden job
// grid, the pages, the log, both bars, the end-of-job boxes and the buttons; its settings page
// holds the writer drives, their speeds and the disc in the chosen drive, and its run is one burn.
//
// g_frmCDBurner.cpp is the window, g_frmCDBurnerRun.cpp the burn.
class g_frmCDBurner : public JobForm
{
    Q_OBJECT
public:
    g_frmCDBurner();

    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // ---- the window (g_frmCDBurner.cpp) ----
    void FillDriveList();
    void FillSpeedList();
    void cboDrv_Click();
    void cmdOpenCD_Click();
    void cmdClose_Click();
    void lblOpenDestinationDestinationFolder_Click();

    // ---- the burn (g_frmCDBurnerRun.cpp) ----
    // Burn: adds every job row as a track, then BurnDisk.
    void cmdConvert_Click() override;
    void BurnDisk();
    void cmdAbort_Click() override;
    // Sound, the drive's root folder, the external program, the eject, the turn-off.
    void DoEndEvents() override;

    void AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_CachingTrack();
    void AudioCdBurnerEngine1_WritingTrack();
    void AudioCdBurnerEngine1_ClosingTrack(qint32 Track);
    void AudioCdBurnerEngine1_ClosingSession();
    void AudioCdBurnerEngine1_Finished();
    void AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text);

    // From the Burn click until its burn call has returned (also after the end event or a confirmed
    // Abort has enabled Burn again): no second run, no unload.
    bool IsBurning() const { return m_bBurning; }

    // ---- controls ----
    QComboBox *cboDrv;
    QComboBox *cboSpeed;
    QPushButton *cmdOpenCD;
    QPushButton *cmdClose;
    QLabel *lblDiskSize;
    QLabel *lblDiskCapacity;
    QLabel *lblState;
    QLabel *lblDataSize;
    platform::ProgressBarControl *prgSize;
    QCheckBox *chkOpenCDdrive;
    AudioCdBurnerEngine *AudioCdBurnerEngine1;

protected:
    qint32 SetDestination() override { return 0; }
    qint32 ConvertTask(qint32 &) override { return TaskSkipped; }
    void AbortJob() override;

private:
    void buildBurnerPage();
    void showStep(const QString &text);
    // The end event of the running burn: only the first one counts.
    bool takeEnd();

    qint32 m_lLastTrackCount = 0;
    bool m_bBurning = false;
    bool m_bEnded = true; // the running burn has had its end event
};
