/*
 * Builds the audio CD ripper window on the shared job form and runs its rip jobs. The constructor
 * adds the drive row to the settings tab and an eject box to the events tab, and connects the rip
 * component's signals to the job form's handlers. Choosing a drive runs a disc check whose result
 * colours lblCDStatus. A run calls SetDestination once to fix the target format and the source
 * drive, then ConvertTask for each wanted row, where row n is read as track n. The component's
 * Progress, TrackDone, Aborted and Error events map onto JobProgress, JobDone, JobAborted and
 * JobError, except for faults found during the disc check.
 */
#include "cd/g_frmCDRipper.h"

#include "app/mdlWindowSkin.h"
#include "cd/CdDriveBox.h"
#include "convert/DestinationHandOver.h"
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace ItemRow;
using platform::MoveTwips;

namespace {

// The drive row above the shared settings: "Audio CD:", the disc's state, the drive box, "Open".
constexpr qint64 kDriveRowHeight = 720;

} // namespace

// The flags pick the shared settings the job form shows, and the drive row's height is added to
// the last size argument so those settings sit below the drive row placed at the top of the
// settings tab.
g_frmCDRipper::g_frmCDRipper()
    : JobForm(QStringLiteral("Audio CD Ripper"), QStringLiteral("cd_music"), QStringLiteral("Ripper Options    "),
              TargetFormat | TargetFormatDefault | Destination | OpenDestination | SubFolder | FileNamePattern
                  | FileNamePatternDefault | Parameters | OverWrite,
              8160, 8220, 165 + kDriveRowHeight)
{
    m_iSettingsTabIcon = 25;
    cmdConvert->setText(QStringLiteral("Rip"));

    QWidget *p = TabSettings;
    Label1 = new QLabel(QStringLiteral("Audio CD:"), p);
    MoveTwips(Label1, 240, 165);
    Label1->adjustSize();
    // "Ready." is only shown until the first disc check replaces it.
    lblCDStatus = new QLabel(QStringLiteral("Ready."), p);
    lblCDStatus->setObjectName(QStringLiteral("lblCDStatus"));
    lblCDStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MoveTwips(lblCDStatus, 1440, 150, 3720, 255);
    cboDevices = new QComboBox(p);
    cboDevices->setObjectName(QStringLiteral("cboDevices"));
    MoveTwips(cboDevices, 240, 405, 4920, 315);
    cmdOpenCD = new QPushButton(QStringLiteral("Open"), p);
    cmdOpenCD->setObjectName(QStringLiteral("cmdOpenCD"));
    cmdOpenCD->setAutoDefault(false);
    MoveTwips(cmdOpenCD, 5280, 390, 780, 345);

    chkNoticeApp->setText(QStringLiteral("Execute external program"));
    // chkOpenCDdrive is created here rather than by the job form, so Form_Load has to hand it to
    // the skin itself.
    chkOpenCDdrive = new QCheckBox(QStringLiteral("Eject the CD door"), TabEvents);
    chkOpenCDdrive->setObjectName(QStringLiteral("chkOpenCDdrive"));
    QFont bold = chkOpenCDdrive->font();
    bold.setBold(true);
    chkOpenCDdrive->setFont(bold);
    MoveTwips(chkOpenCDdrive, 360, 1965, 4200, 255);
    // no option keeps it: every opening starts ticked
    chkOpenCDdrive->setChecked(true);
    MoveTwips(lblEventsSettings, 360, 2445);

    CdRipperEngine1 = Engines::NewCdRipperEngine(this);
    connect(CdRipperEngine1, &CdRipperEngine::Progress, this, &g_frmCDRipper::CdRipperEngine1_Progress);
    connect(CdRipperEngine1, &CdRipperEngine::TrackDone, this, &g_frmCDRipper::CdRipperEngine1_TrackDone);
    connect(CdRipperEngine1, &CdRipperEngine::Aborted, this, &g_frmCDRipper::CdRipperEngine1_Aborted);
    connect(CdRipperEngine1, &CdRipperEngine::Error, this, &g_frmCDRipper::CdRipperEngine1_Error);

    // Filling the box in FillDevices changes the current index, so this connection is what runs
    // the first disc check.
    connect(cboDevices, &QComboBox::currentIndexChanged, this, &g_frmCDRipper::cboDevices_Click);
    connect(cmdOpenCD, &QPushButton::clicked, this, &g_frmCDRipper::cmdOpenCD_Click);
}

void g_frmCDRipper::Form_Load()
{
    JobForm::Form_Load();
    mdlWindowSkin::PaintBackColor({chkOpenCDdrive});
    // last: its selection runs the disc check of the first drive
    FillDevices();
}

void g_frmCDRipper::Form_Unload(bool &cancel)
{
    JobForm::Form_Unload(cancel);
    // The component is released only when the unload goes ahead, so a cancelled close leaves it
    // usable.
    if (!cancel)
        CdRipperEngine1->Release();
}

void g_frmCDRipper::InitItemsGrid(platform::cGrid *&grid)
{
    JobForm::InitItemsGrid(grid);
    // Without a loaded main window, the grid gets no image list.
    if (const frmMain *main = platform::Forms::loaded<frmMain>())
        grid->SetImageList(main->imgGrid);
}

// ---- the drives ---------------------------------------------------------------------------------

// Made once; the first drive is then selected, which checks its disc.
void g_frmCDRipper::FillDevices()
{
    CdDriveBox::FillDevices(cboDevices, *CdRipperEngine1);
}

void g_frmCDRipper::cboDevices_Click()
{
    const qint32 index = cboDevices->currentIndex();
    // The index is -1 while the box is empty, and then the label keeps its previous text.
    if (index < 0)
        return;
    // The first two characters of the entry are taken as the drive: "D:" becomes 'D:/'.
    const QString drive = QLatin1Char('\'') + cboDevices->currentText().left(2) + QStringLiteral("/'");
    QString status;
    bool ok = false;
    // The checks run in order and the first failure sets the message, so the track count is only
    // asked for once the disc is known to be audio.
    if (!CdRipperEngine1->SelectDrive(index)) {
        status = QStringLiteral("Cannot select ") + drive + QStringLiteral(" as an Audio CD.");
    } else if (!CdRipperEngine1->IsAudioCD()) {
        status = drive + QStringLiteral(" is not an Audio CD.");
    } else if (CdRipperEngine1->TrackCount() <= 0) {
        status = drive + QStringLiteral(" has no CDA tracks.");
    } else {
        ok = true;
        status =
            QStringLiteral("OK: ") + QString::number(CdRipperEngine1->TrackCount()) + QStringLiteral(" CDA tracks");
    }
    QPalette palette = lblCDStatus->palette();
    // Red marks any failure, black the OK line.
    palette.setColor(QPalette::WindowText, ok ? QColor(0, 0, 0) : QColor(255, 0, 0));
    lblCDStatus->setPalette(palette);
    lblCDStatus->setText(status);
}

void g_frmCDRipper::cmdOpenCD_Click()
{
    CdRipperEngine1->Eject();
}

// ---- the run ------------------------------------------------------------------------------------

qint32 g_frmCDRipper::SetDestination()
{
    DestinationHandOver::SetDestination(*CdRipperEngine1, cboTargetFormat->currentText(), txtLog);
    // every track of the run comes from the drive chosen now (-1: none)
    CdRipperEngine1->SetDeviceIndex(cboDevices->currentIndex());
    return 0;
}

qint32 g_frmCDRipper::ConvertTask(qint32 &lRow)
{
    const QString name = BuildTargetFileName(lRow);
    cGrid1->SetSelectedRow(lRow);
    SetJobLength(lRow);
    // row n is track n of the disc
    CdRipperEngine1->SetTrack(lRow);
    SetID3Tags(lRow);
    ShowRowStart(lRow);

    // The folder string is joined straight onto the built name, with no separator added here.
    const QString target = DestinationFolder() + name;
    const qint32 check = CheckTarget(lRow, name, target);
    // Any result other than TaskStarted, such as a skipped or cancelled row, is passed back
    // unchanged, so the rip is never started for that row.
    if (check != TaskStarted)
        return check;
    return StartRowJob(*CdRipperEngine1, lRow, target, &CdRipperEngine::StartRip);
}

JobOutputSettings *g_frmCDRipper::TagEngine()
{
    return CdRipperEngine1;
}

bool g_frmCDRipper::RowWanted(qint32 row) const
{
    // data tracks and tracks the user left unmarked carry another icon than the mark
    const int column = cGrid1->ColumnIndex(Key(COL_INC));
    // A grid without the mark column gives 0 or less, and then no row is wanted.
    return column > 0 && cGrid1->CellIcon(row, column) == ICON_MARKED;
}

qint32 g_frmCDRipper::RowErrorCode() const
{
    return CdRipperEngine::ErrorDestination;
}

void g_frmCDRipper::AbortJob()
{
    // The reader is this window's only stage, so it is the only one aborted.
    CdRipperEngine1->Abort();
}

void g_frmCDRipper::DoOwnEndEvent()
{
    if (chkOpenCDdrive->isChecked())
        CdRipperEngine1->Eject();
}

// ---- the component's events ----------------------------------------------------------------------

void g_frmCDRipper::CdRipperEngine1_Progress(qint32 Percent)
{
    JobProgress(Percent);
}
void g_frmCDRipper::CdRipperEngine1_TrackDone()
{
    JobDone();
}
void g_frmCDRipper::CdRipperEngine1_Aborted()
{
    JobAborted();
}

void g_frmCDRipper::CdRipperEngine1_Error(qint32 Code, const QString &Text)
{
    // A fault the disc check found in a drive is the status label's; it never ends a track.
    if (Code == CdRipperEngine::ErrorDriveUnusable || Code == CdRipperEngine::ErrorBadDisc)
        return;
    // Every other code ends the running track through the job form.
    JobError(Code, Text);
}
