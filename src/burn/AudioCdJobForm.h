#pragma once
#include "convert/JobForm.h"

class AudioCdBurnerEngine;

// What the job windows that write audio CDs share (the audio CD maker and the audio CD
// duplicator): the writer with its drive and speed lists and the disc labels, the job rows added
// as tracks, the burn call, and the writer's events in the log, the step label and both bars.
// Each window places the controls and says what a burn's track count and end mean to it.
class AudioCdJobForm : public JobForm
{
    Q_OBJECT
public:
    // ---- the writer drive ----
    void FillDriveList();
    void FillSpeedList();
    // The chosen drive's speeds (the fastest selected again) and its disc labels.
    void cboDrv_Click();

    // ---- the writer's events ----
    // The burn call runs an event loop of its own, so the window is served while these come.
    void AudioCdBurnerEngine1_Progress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_StepProgress(qint32 Percent, qint32 Track);
    void AudioCdBurnerEngine1_CachingTrack();
    void AudioCdBurnerEngine1_WritingTrack();
    void AudioCdBurnerEngine1_ClosingTrack(qint32 Track);
    virtual void AudioCdBurnerEngine1_ClosingSession();
    // The end of a burn: only the first end event of a burn counts.
    void AudioCdBurnerEngine1_Finished();
    void AudioCdBurnerEngine1_Error(qint32 Code, const QString &Text);

    // From the start of a burn until its burn call has returned: no second run, no unload.
    bool IsBurning() const { return m_bBurning; }

    // ---- controls: the window creates and places them ----
    QComboBox *cboDrv = nullptr;
    QComboBox *cboSpeed = nullptr;
    QLabel *lblDiskSize = nullptr;
    QLabel *lblDiskCapacity = nullptr;
    QLabel *lblState = nullptr;
    AudioCdBurnerEngine *AudioCdBurnerEngine1 = nullptr;

protected:
    AudioCdJobForm(const QString &caption, const QString &icon, const QString &settingsTab, qint64 width,
                   qint64 height);
    // Creates the writer and takes its events; a window with other components creates them in
    // the order it needs.
    void CreateWriter();

    // Adds the file of every job row as the writer's next track, logging "Cannot add " and the
    // name of each it refuses; the tracks it holds then.
    qint32 AddTracks();
    // Burns the tracks on the chosen drive at the chosen speed; the writer's events arrive while
    // it runs. A burn call that returns without a finished or error event ends as failed. The
    // writer's result, 0 when the disc was written.
    qint32 BurnTracks(bool burnFlag);
    // A text of the burn in the log and in the step label.
    void ShowStep(const QString &text);

    // The track number a progress event reports, in the window's "Files:" label.
    virtual void ShowBurnTrack(qint32 track) = 0;
    // The burn ended: finished, or failed with its error line (before any end-of-job action).
    virtual void BurnEnded(bool finished, const QString &errorLine) = 0;
    // Abort reaches the writer too while a burn runs.
    bool JobRunning() const override { return m_bBurning || JobForm::JobRunning(); }

    bool m_bBurning = false;

private:
    bool m_bBurnEnded = true; // the running burn has had its end event
};
