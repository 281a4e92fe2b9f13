#pragma once
#include "burn/AudioCdJobForm.h"

// The audio CD maker "Audio CD Burner": burns the rows handed to it as the tracks of an audio CD,
// one track per row, through its AudioCdBurnerEngine. Of the job window it keeps the hidden job
// grid, the pages, the log, both bars, the end-of-job boxes and the buttons; its settings page
// holds the writer drives, their speeds and the disc in the chosen drive, and its run is one burn.
//
// g_frmCDBurner.cpp is the window, g_frmCDBurnerRun.cpp the burn.
class g_frmCDBurner : public AudioCdJobForm
{
    Q_OBJECT
public:
    g_frmCDBurner();

    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // ---- the window (g_frmCDBurner.cpp) ----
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

    // ---- controls ----
    QPushButton *cmdOpenCD;
    QPushButton *cmdClose;
    QLabel *lblDataSize;
    platform::ProgressBarControl *prgSize;
    QCheckBox *chkOpenCDdrive;

protected:
    qint32 SetDestination() override { return 0; }
    qint32 ConvertTask(qint32 &) override { return TaskSkipped; }
    void AbortJob() override;
    // "Files: " with the track after the last one reported, when the count moves on.
    void ShowBurnTrack(qint32 track) override;
    // Burn comes back; an error also keeps the turn-off from a later finished event.
    void BurnEnded(bool finished, const QString &errorLine) override;

private:
    void buildBurnerPage();

    qint32 m_lLastTrackCount = 0;
};
