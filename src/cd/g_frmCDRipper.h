#pragma once
#include "convert/JobForm.h"

class CdRipperEngine;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// "Audio CD Ripper": rips the marked tracks of an audio CD, one after the other, into files of the
// chosen target format, named by the file-name pattern and tagged from each track's tag texts. Its
// job grid holds every track of the disc with its mark, so row n is track n. At the end of a
// complete run it also ejects the disc when "Eject the CD door" is ticked.
class g_frmCDRipper : public JobForm
{
    Q_OBJECT
public:
    g_frmCDRipper();

    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    // The job grid shows marks and track types: the main window's grid icons.
    void InitItemsGrid(platform::cGrid *&grid) override;

    // The disc check of the selected drive, shown in lblCDStatus.
    void cboDevices_Click();
    // Opens the tray of the drive last checked.
    void cmdOpenCD_Click();

    // ---- the run ----
    // The target format to the component, and the drive every track of the run is read from.
    qint32 SetDestination() override;
    qint32 ConvertTask(qint32 &lRow) override;

    void CdRipperEngine1_Progress(qint32 Percent);
    void CdRipperEngine1_TrackDone();
    void CdRipperEngine1_Aborted();
    void CdRipperEngine1_Error(qint32 Code, const QString &Text);

    // ---- controls of its own ----
    QLabel *Label1;
    QLabel *lblCDStatus;
    QComboBox *cboDevices;
    QPushButton *cmdOpenCD;
    QCheckBox *chkOpenCDdrive;

    CdRipperEngine *CdRipperEngine1;

protected:
    QString JobWord() const override { return QStringLiteral("rip"); }
    qint32 RowErrorCode() const override;
    bool RowWanted(qint32 row) const override;
    void AbortJob() override;
    JobOutputSettings *TagEngine() override;
    // Ejects the disc when "Eject the CD door" is ticked.
    void DoOwnEndEvent() override;

private:
    void FillDevices();
};
