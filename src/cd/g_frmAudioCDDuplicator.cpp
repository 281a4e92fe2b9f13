// The duplicator window: its controls, its set-up, the destination drive panel, the trays and
// closing.
#include "cd/g_frmAudioCDDuplicator.h"

#include "app/TempFolders.h"
#include "app/mdlWindowSkin.h"
#include "burn/BurnRun.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/OwnFolders.h"
#include "platform/cGrid.h"
#include "platform/cImageList.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using platform::MoveTwips;

namespace {

// Creates a label at left/top through MoveTwips and sizes it to its text. Callers that need a
// fixed width call MoveTwips on it again afterwards.
QLabel *pageLabel(const QString &text, QWidget *parent, qint64 left, qint64 top, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

// The combo box's objectName is set so the box can be found by name. Every drop-down on the page
// gets the same fixed height.
QComboBox *dropDown(const char *name, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    MoveTwips(c, left, top, width, 315);
    return c;
}

// Auto-default is off, so no button on the page becomes the window's default when it gets focus,
// and Enter does not press it.
QPushButton *button(const char *name, const QString &text, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    MoveTwips(b, left, top, width, 345);
    return b;
}

// "Caption - value" rows of the disc panel; returns the value label.
QLabel *discRow(const char *name, const QString &caption, const QString &value, QWidget *parent, qint64 top,
                QList<QLabel *> *row = nullptr)
{
    // The caption, the dash and the value sit in three fixed columns. The value is then given a
    // fixed width, replacing its adjustSize width, so later texts longer than the first one still
    // fit. When row is given, it receives all three labels so the caller can hide the whole row.
    QLabel *c = pageLabel(caption, parent, 240, top);
    QLabel *dash = pageLabel(QStringLiteral("-"), parent, 1440, top);
    QLabel *v = pageLabel(value, parent, 1680, top);
    v->setObjectName(QLatin1String(name));
    MoveTwips(v, 1680, top, 5400, 255);
    if (row)
        *row = {c, dash, v};
    return v;
}

} // namespace

g_frmAudioCDDuplicator::g_frmAudioCDDuplicator()
    : AudioCdJobForm(QStringLiteral("Audio CD Duplicator"), QStringLiteral("cd_music"),
                     QStringLiteral("Duplicator Options    "), 8175, 8010)
{
    setObjectName(QStringLiteral("g_frmAudioCDDuplicator"));
    cmdConvert->setText(QStringLiteral("Duplicate"));
    // no estimate is ever made here: the track rows carry no lengths
    lblTimeLeft->setVisible(false);
    m_look.timeLeft = false;
    cmdConvert->setEnabled(false);

    // a grey and a white line between "Duplicate" and "Abort"
    const QRect gap = cmdConvert->geometry().united(cmdAbort->geometry());
    const int x = (cmdConvert->geometry().right() + cmdAbort->geometry().left()) / 2;
    for (const auto &[color, dx] : {std::pair{Qt::gray, 0}, std::pair{Qt::white, 1}}) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, color);
        line->setPalette(p);
        line->setGeometry(x + dx, gap.top() + 2, 1, gap.height() - 4);
    }

    QWidget *p = TabSettings;
    pageLabel(QStringLiteral("Source Audio CD:"), p, 240, 165, true);
    cboDevices = dropDown("cboDevices", p, 240, 405, 4800);
    cmdOpenCD = button("cmdOpenCD", QStringLiteral("Open"), p, 5160, 390, 1035);
    cmdCloseCD = button("cmdCloseCD", QStringLiteral("Close"), p, 6300, 390, 1035);
    lblCDStatus = pageLabel(QStringLiteral("Ready."), p, 240, 810);
    lblCDStatus->setObjectName(QStringLiteral("lblCDStatus"));
    MoveTwips(lblCDStatus, 240, 810, 7100, 255);
    chkOnTheFly = new QCheckBox(QStringLiteral("On The Fly - Duplicate without using a temp folder"), p);
    chkOnTheFly->setObjectName(QStringLiteral("chkOnTheFly"));
    MoveTwips(chkOnTheFly, 240, 1110, 5000, 255);
    // Hidden, and SetOnTheFly does nothing, so the box never changes the run from the window.
    chkOnTheFly->setVisible(false);

    pageLabel(QStringLiteral("Destination Audio CD:"), p, 240, 1440, true);
    pageLabel(QStringLiteral("Speeds:"), p, 5160, 1440);
    cboDrv = dropDown("cboDrv", p, 240, 1680, 4800);
    cboSpeed = dropDown("cboSpeed", p, 5160, 1680, 2175);
    cmdOpenDestCD = button("cmdOpenDestCD", QStringLiteral("Open CD"), p, 240, 2115, 1215);
    cmdClose = button("cmdClose", QStringLiteral("Close CD"), p, 1575, 2115, 1215);
    lblDiskSize = discRow("lblDiskSize", QStringLiteral("Disk Size"), QStringLiteral("Disk Size"), p, 2640);
    lblDiskCapacity =
        discRow("lblDiskCapacity", QStringLiteral("Disk Capacity"), QStringLiteral("Disk Capacity"), p, 2940);
    // Only the "Disk State" row goes into m_stateRow, and it is hidden; the size and capacity rows
    // stay visible.
    lblState = discRow("lblState", QStringLiteral("Disk State"), QStringLiteral("State"), p, 3240, &m_stateRow);
    for (QLabel *l : std::as_const(m_stateRow))
        l->setVisible(false);

    // the four end-of-job boxes, then the eject box, then the link
    chkNoticeApp->setText(QStringLiteral("Execute external program"));
    chkOpenCDdrive = new QCheckBox(QStringLiteral("Eject the CD door"), TabEvents);
    chkOpenCDdrive->setObjectName(QStringLiteral("chkOpenCDdrive"));
    QFont bold = chkOpenCDdrive->font();
    bold.setBold(true);
    chkOpenCDdrive->setFont(bold);
    chkOpenCDdrive->setChecked(true);
    MoveTwips(chkOpenCDdrive, 360, 1845, 4200, 255);
    // Moves the link below the eject box.
    MoveTwips(lblEventsSettings, 360, 2295);

    // Fires tmrState_Timer every 3000 ms once Form_Load starts it, until Form_Unload stops it.
    tmrState = new QTimer(this);
    tmrState->setInterval(3000);
    CdRipperEngine1 = Engines::NewCdRipperEngine(this);
    CreateWriter();

    connect(cboDevices, &QComboBox::currentIndexChanged, this, &g_frmAudioCDDuplicator::cboDevices_Click);
    connect(cboDrv, &QComboBox::currentIndexChanged, this, &AudioCdJobForm::cboDrv_Click);
    connect(cmdOpenCD, &QPushButton::clicked, this, &g_frmAudioCDDuplicator::cmdOpenCD_Click);
    connect(cmdCloseCD, &QPushButton::clicked, this, &g_frmAudioCDDuplicator::cmdCloseCD_Click);
    connect(cmdOpenDestCD, &QPushButton::clicked, this, &g_frmAudioCDDuplicator::cmdOpenDestCD_Click);
    connect(cmdClose, &QPushButton::clicked, this, &g_frmAudioCDDuplicator::cmdClose_Click);
    connect(tmrState, &QTimer::timeout, this, &g_frmAudioCDDuplicator::tmrState_Timer);

    connect(CdRipperEngine1, &CdRipperEngine::Progress, this, &g_frmAudioCDDuplicator::CdRipperEngine1_Progress);
    connect(CdRipperEngine1, &CdRipperEngine::TrackDone, this, &g_frmAudioCDDuplicator::CdRipperEngine1_TrackDone);
    connect(CdRipperEngine1, &CdRipperEngine::Aborted, this, &g_frmAudioCDDuplicator::CdRipperEngine1_Aborted);
    connect(CdRipperEngine1, &CdRipperEngine::Error, this, &g_frmAudioCDDuplicator::CdRipperEngine1_Error);
}

g_frmAudioCDDuplicator::~g_frmAudioCDDuplicator() = default;

void g_frmAudioCDDuplicator::Form_Load()
{
    // skin, tabs, pages, log, job grid, end-of-job boxes, status panels and counters as every job window
    AudioCdJobForm::Form_Load();
    mdlWindowSkin::PaintBackColor({chkOpenCDdrive, chkOnTheFly});
    // The icon and grid images are taken only when the main window is loaded; otherwise the tab
    // and grid keep their defaults.
    if (const frmMain *main = platform::Forms::loaded<frmMain>()) {
        if (main->imgMenu)
            cTabControl1->setTabIcon(0, main->imgMenu->Icon(83));
        cGrid1->SetImageList(main->imgGrid);
    }

    // the hidden holder of the temporary folder; the run creates the folder
    txtToPath = new QComboBox(this);
    txtToPath->setObjectName(QStringLiteral("txtToPath"));
    txtToPath->setEditable(true);
    txtToPath->setVisible(false);
    txtToPath->setEditText(platform::OwnFolder(TempFolders::Duplicator));

    // Both drive lists are filled before the timer starts.
    FillDriveList();
    FillDevices();
    tmrState->start();
}

void g_frmAudioCDDuplicator::Form_Unload(bool &cancel)
{
    // m_bRunning is set by EnableControls(false), so the window refuses to close during a run
    // until EnableControls(true).
    if (m_bRunning) {
        cancel = true;
        return;
    }
    tmrState->stop();
    CdRipperEngine1->Release();
    // The writer is reset before it is released.
    AudioCdBurnerEngine1->Reset();
    AudioCdBurnerEngine1->Release();
    // no track file outlives the window
    EraseTempFiles(tempFolder());
}

QString g_frmAudioCDDuplicator::tempFolder() const
{
    return txtToPath ? txtToPath->currentText() : QString();
}

void g_frmAudioCDDuplicator::EnableControls(bool bEnabled)
{
    for (QWidget *w :
         {static_cast<QWidget *>(cmdExit), static_cast<QWidget *>(cmdConvert), static_cast<QWidget *>(cboDevices),
          static_cast<QWidget *>(cmdOpenCD), static_cast<QWidget *>(cmdCloseCD), static_cast<QWidget *>(cboDrv),
          static_cast<QWidget *>(cboSpeed), static_cast<QWidget *>(cmdOpenDestCD), static_cast<QWidget *>(cmdClose)})
        w->setEnabled(bEnabled);
    // m_bRunning follows the controls: turning them off marks a run, and turning them on ends it.
    m_bRunning = !bEnabled;
}

// ---- trays ----------------------------------------------------------------------------------------

void g_frmAudioCDDuplicator::cmdOpenCD_Click()
{
    // Source trays go through the ripper engine without a drive argument; destination trays go
    // through the writer with the chosen drive letter.
    CdRipperEngine1->Eject();
}

void g_frmAudioCDDuplicator::cmdCloseCD_Click()
{
    CdRipperEngine1->CloseTray();
}

void g_frmAudioCDDuplicator::cmdOpenDestCD_Click()
{
    AudioCdBurnerEngine1->Eject(BurnRun::DriveLetter(cboDrv));
}

void g_frmAudioCDDuplicator::cmdClose_Click()
{
    AudioCdBurnerEngine1->CloseTray(BurnRun::DriveLetter(cboDrv));
}

// ---- the temporary folder -----------------------------------------------------------------------------

void g_frmAudioCDDuplicator::EraseTempFiles(const QString &sFolder)
{
    // An empty path returns here, because a QDir built from an empty string refers to the current
    // directory, whose files would otherwise be deleted.
    if (sFolder.isEmpty())
        return;
    const QDir dir(sFolder);
    // plain files only: hidden files, links to elsewhere and sub-folders stay
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoSymLinks))
        QFile::remove(dir.filePath(name));
}
