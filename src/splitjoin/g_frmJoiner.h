#pragma once
#include "convert/JobForm.h"

class JoinEngine;

// The joiner "Audio Joiner": writes the rows handed to it, whole files or their ranges, one after
// the other into one file of the chosen format, named by the name template and tagged from the
// first row's tag texts. Where the converter starts one job per row, the joiner hands its
// component the whole list and starts it once.
class g_frmJoiner : public JobForm
{
    Q_OBJECT
public:
    g_frmJoiner();
    void Form_Unload(bool &cancel) override;

    // ---- the run ----
    // The "Join" button: prepares the run and calls JoinFiles.
    void cmdConvert_Click() override;
    // Fills the component and starts it: 0 started, 1 not started (No to the overwrite question),
    // 2 not started (Cancel, a row that cannot be added, or a target that is one of the rows' files).
    qint32 JoinFiles();
    // The output format onto the component, and its log line; returns 0.
    qint32 SetDestination() override;
    // The name template with "[source_extension]", "[dest_extension]", "[time]" and "[date]" filled.
    QString ExpandFileNameTemplate(const QString &sTemplate);

    // ---- the component's events ----
    void JoinEngine1_Progress(qint32 Item, qint32 Percent);
    void JoinEngine1_Done();
    void JoinEngine1_Error(qint32 Code, const QString &Text);
    void JoinEngine1_Aborted();

    JoinEngine *JoinEngine1;

protected:
    void AbortJob() override;
    JobOutputSettings *TagEngine() override;
    // the joined file is a single track
    qint32 TagTrackNumber() const override { return 1; }

private:
    // The joiner hands every row over at once and has no task per row.
    qint32 ConvertTask(qint32 &lRow) override;
    // Adds every job row to the emptied list of the component; false when a row could not be
    // added (each such row is logged).
    bool AddRows();

    // the item of the last "Add" log line
    qint32 m_lLastItem = 0;
};
