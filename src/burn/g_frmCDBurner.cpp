// The audio CD maker's window: its settings page with the writer drives, their speeds and the disc
// in the chosen drive, the trays, the "Open the CD drive" box and the unload.
#include "burn/g_frmCDBurner.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlWindowSkin.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/UserSettings.h"
#include "platform/cImageList.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using platform::MoveTwips;

namespace {

// Places a label at a twips position and sizes it to its text. The object name is set only when
// name is given.
QLabel *pageLabel(const QString &text, QWidget *parent, qint64 left, qint64 top, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent, qint64 left, qint64 top)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, a focused button does not become the default button that Enter
    // presses. Every such button is 1215 by 345 twips.
    b->setAutoDefault(false);
    MoveTwips(b, left, top, 1215, 345);
    return b;
}

void setBold(QWidget *w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

QString storedOpenCdDrive()
{
    // Read as text with "0" as the default. Form_Load turns it into the box's checked state.
    return platform::UserSettings::GetSetting(mdlModes::g_sProductName, QStringLiteral("General"),
                                              QStringLiteral("chkOpenCDdrive"), QStringLiteral("0"));
}

} // namespace

g_frmCDBurner::g_frmCDBurner()
    : AudioCdJobForm(QStringLiteral("Audio CD Burner"), QStringLiteral("cd_music"), QStringLiteral("Burner Options   "),
                     8175, 7530)
{
    // The convert button inherited from JobForm becomes the burn button.
    cmdConvert->setText(QStringLiteral("Burn"));
    // a burn has no time-left estimate
    lblTimeLeft->setVisible(false);
    buildBurnerPage();
    // buildBurnerPage has already connected cboDrv, before the engine exists. This is harmless
    // because the box stays empty, and so fires nothing, until FillDriveList runs in Form_Load.
    CreateWriter();
}

void g_frmCDBurner::buildBurnerPage()
{
    QWidget *p = TabSettings;
    pageLabel(QStringLiteral("CDs:"), p, 240, 165);
    cboDrv = new QComboBox(p);
    cboDrv->setObjectName(QStringLiteral("cboDrv"));
    MoveTwips(cboDrv, 240, 405, 4920, 315);
    pageLabel(QStringLiteral("Speeds:"), p, 240, 825);
    cboSpeed = new QComboBox(p);
    cboSpeed->setObjectName(QStringLiteral("cboSpeed"));
    MoveTwips(cboSpeed, 240, 1065, 2400, 315);

    cmdOpenCD = button("cmdOpenCD", QStringLiteral("Open CD"), p, 5400, 390);
    cmdClose = button("cmdClose", QStringLiteral("Close CD"), p, 5400, 825);
    auto *browse = new platform::LinkLabel(QStringLiteral("Browse with explorer"), p);
    browse->setObjectName(QStringLiteral("lblOpenDestinationDestinationFolder"));
    browse->setToolTip(QStringLiteral("Browse with the explorer."));
    MoveTwips(browse, 5400, 1290);
    browse->adjustSize();
    lblOpenDestinationDestinationFolder = browse;

    // the disc in the chosen drive
    const qint64 valueLeft = 1800;
    qint64 top = 1590;
    const struct {
        const char *caption;
        const char *name;
        const char *design;
        QLabel **value;
    } disc[] = {{"Disk Size", "lblDiskSize", "Disk Size", &lblDiskSize},
                {"Disk Capacity", "lblDiskCapacity", "Disk Capacity", &lblDiskCapacity},
                {"Disk State", "lblState", "State", &lblState}};
    // Each of the three rows is 300 twips below the last, starting at 1590. Each row has a caption
    // at 240, a dash 240 twips left of the value, and a value label at 1800 named for ShowDisc.
    for (const auto &d : disc) {
        pageLabel(QLatin1String(d.caption), p, 240, top);
        pageLabel(QStringLiteral("-"), p, valueLeft - 240, top);
        *d.value = pageLabel(QLatin1String(d.design), p, valueLeft, top, d.name);
        (*d.value)->setMinimumWidth(platform::TwipsToPixels(5400));
        top += 300;
    }

    // the minutes handed over, against an 80-minute disc on a scale to 83
    const qint64 barWidth = 6480;
    lblDataSize = pageLabel(QStringLiteral("Data Size:"), p, 240, 2610, "lblDataSize");
    lblDataSize->setMinimumWidth(platform::TwipsToPixels(barWidth));
    prgSize = new platform::ProgressBarControl(p);
    prgSize->setObjectName(QStringLiteral("prgSize"));
    MoveTwips(prgSize, 240, 2880, barWidth, 255);
    pageLabel(QStringLiteral("0 MIN"), p, 240, 3165);
    QLabel *eighty = pageLabel(QStringLiteral("80 MIN"), p, 0, 3165);
    // The 80 mark sits at 80/83 of the bar: 6480 * 80 / 83 is 6245 in integer twips, plus 240
    // gives 6485. The label is then shifted left by half its width in twips, so it is centred on
    // that point.
    const qint64 eightyAt = 240 + barWidth * 80 / 83;
    MoveTwips(eighty, eightyAt - platform::PixelsToTwips(eighty->width()) / 2, 3165);

    // the events page: the eject after a burn, kept for the next opening
    chkOpenCDdrive = new QCheckBox(QStringLiteral("Open the CD drive"), TabEvents);
    chkOpenCDdrive->setObjectName(QStringLiteral("chkOpenCDdrive"));
    setBold(chkOpenCDdrive, true);
    MoveTwips(chkOpenCDdrive, 360, 1845, 4200, 255);
    // Moves the events page's label below the new check box.
    MoveTwips(lblEventsSettings, 360, 2295);

    // Connected to the base handler, so every index change refills the speeds and disc labels.
    // That includes the first selection made by FillDriveList.
    connect(cboDrv, &QComboBox::currentIndexChanged, this, &AudioCdJobForm::cboDrv_Click);
    connect(cmdOpenCD, &QPushButton::clicked, this, &g_frmCDBurner::cmdOpenCD_Click);
    connect(cmdClose, &QPushButton::clicked, this, &g_frmCDBurner::cmdClose_Click);
    connect(browse, &platform::LinkLabel::Click, this, &g_frmCDBurner::lblOpenDestinationDestinationFolder_Click);
}

void g_frmCDBurner::Form_Load()
{
    JobForm::Form_Load();
    // Only the check box gets the edition's back colour here. When the edition sets none, the box
    // keeps its own colour.
    mdlWindowSkin::PaintBackColor({chkOpenCDdrive});
    // the settings tab shows the maker's own menu icon
    if (const frmMain *main = platform::Forms::loaded<frmMain>(); main && main->imgMenu)
        cTabControl1->setTabIcon(0, main->imgMenu->Icon(73));
    // Selecting the first drive runs cboDrv_Click, which fills the speeds and shows the disc.
    FillDriveList();
    bool ok = false;
    // A stored text that is not an integer, or is 0, leaves the box unchecked; "1" checks it.
    const int stored = storedOpenCdDrive().trimmed().toInt(&ok);
    chkOpenCDdrive->setChecked(ok && stored != 0);
}

void g_frmCDBurner::Form_Unload(bool &cancel)
{
    // never while the burn call runs, nor while Burn is disabled; the close box says nothing then
    if (m_bBurning || IsBusy()) {
        cancel = true;
        return;
    }
    // Only reached when no burn call runs and the window is not busy. The engine is reset and
    // released before the check box setting is saved.
    AudioCdBurnerEngine1->Reset();
    AudioCdBurnerEngine1->Release();
    // Stored through BoolToCheckValue. Form_Load reads any non-zero number back as checked.
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, QStringLiteral("General"),
                                        QStringLiteral("chkOpenCDdrive"),
                                        QString::number(BoolToCheckValue(chkOpenCDdrive->isChecked())));
}

// ---- the trays and the drive's folder --------------------------------------------------------------

void g_frmCDBurner::cmdOpenCD_Click()
{
    // The tray calls take the letter of the selected entry. With no drive selected, that letter is
    // empty.
    AudioCdBurnerEngine1->Eject(BurnRun::DriveLetter(cboDrv));
}

void g_frmCDBurner::cmdClose_Click()
{
    AudioCdBurnerEngine1->CloseTray(BurnRun::DriveLetter(cboDrv));
}

void g_frmCDBurner::lblOpenDestinationDestinationFolder_Click()
{
    // No log box is passed, so a root the desktop cannot open is reported in a message box.
    BurnRun::OpenDriveRoot(this, cboDrv);
}
