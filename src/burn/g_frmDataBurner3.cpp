// The data disc maker's window: its settings and events pages, the choice of writer with its drive
// and speed lists, the trays, copy mode, the temporary folder and the unload.
#include "burn/g_frmDataBurner3.h"

#include "app/FileCopyJob.h"
#include "app/TempFolders.h"
#include "app/frmOptions.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlWindowSkin.h"
#include "burn/BurnRun.h"
#include "convert/g_frmAudioProp.h"
#include "engines/ConverterEngine.h"
#include "engines/DataDiscWriterEngine.h"
#include "engines/DiscWriterEngine.h"
#include "engines/Engines.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/OwnFolders.h"
#include "platform/Twips.h"
#include "platform/UserSettings.h"
#include "platform/cImageList.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>

using platform::LinkLabel;
using platform::MoveTwips;

const QString g_frmDataBurner3::Imapi2Page = QStringLiteral("https://packages.debian.org/stable/libisoburn1");

namespace {

QLineEdit *text(const char *name, const QString &value, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *t = new QLineEdit(value, parent);
    t->setObjectName(QLatin1String(name));
    MoveTwips(t, left, top, width, 315);
    return t;
}

// Adds an entry where a list sorted by text (case aside) has it.
void addSorted(QComboBox *box, const QString &entry)
{
    int at = 0;
    while (at < box->count() && box->itemText(at).compare(entry, Qt::CaseInsensitive) <= 0)
        ++at;
    box->insertItem(at, entry);
}

// The settings page's top rows, above the format and name pattern that the job form places.
constexpr qint64 kPageShift = 2115;

// Whether the folder holds a file an erase would delete: the first entry is enough, however many
// there are.
bool hasFiles(const QString &folder)
{
    return QDirIterator(folder, QDir::Files | QDir::NoDotAndDotDot).hasNext();
}

} // namespace

qint32 g_frmDataBurner3::EndEraseLimitMs = 30000;

g_frmDataBurner3::g_frmDataBurner3()
    : ConverterJobForm(QStringLiteral("MP3 CD Maker"), QStringLiteral("cd_music"), QStringLiteral("Options        "),
                       TargetFormat | FileNamePattern | Parameters, 8175, 8400)
{
    DataDiscWriterEngine1 = Engines::NewDataDiscWriterEngine(this);
    DiscWriterEngine1 = Engines::NewDiscWriterEngine(this);
    m_copy = new FileCopyJob(this);
    m_erase = new FileCopyJob(this);
    // a run converts, so a row's end is no "Done." line, and a finished run waits at the burn
    // question under "Ready."
    m_look.doneLine = false;
    m_look.finishedText = QStringLiteral("Ready.");
    cmdConvert->setText(QStringLiteral("Burn"));
    chkOpenDestFolder->setText(QStringLiteral("Open destination folder"));
    buildSettings();
    buildEvents();

    auto *d1 = DataDiscWriterEngine1;
    connect(d1, &DataDiscWriterEngine::BurnStarted, this, &g_frmDataBurner3::DataDiscWriterEngine1_BurnStarted);
    connect(d1, &DataDiscWriterEngine::Progress, this, &g_frmDataBurner3::DataDiscWriterEngine1_Progress);
    connect(d1, &DataDiscWriterEngine::ClosingSession, this, &g_frmDataBurner3::DataDiscWriterEngine1_ClosingSession);
    connect(d1, &DataDiscWriterEngine::Finished, this, &g_frmDataBurner3::DataDiscWriterEngine1_Finished);
    connect(d1, &DataDiscWriterEngine::Error, this, &g_frmDataBurner3::DataDiscWriterEngine1_Error);
    connect(m_copy, &FileCopyJob::Progress, this, &g_frmDataBurner3::copyProgress);
    connect(m_copy, &FileCopyJob::Done, this, &g_frmDataBurner3::copyDone);
    connect(m_copy, &FileCopyJob::Error, this, &g_frmDataBurner3::copyError);
    // the copy made so far is gone with it
    connect(m_copy, &FileCopyJob::Aborted, this, &g_frmDataBurner3::JobAborted);
    // an erase stopped by Abort is no failure: the run that asked for it sees the Abort itself
    connect(m_erase, &FileCopyJob::Done, this, [this] { eraseEnded(QString()); });
    connect(m_erase, &FileCopyJob::Aborted, this, [this] { eraseEnded(QString()); });
    connect(m_erase, &FileCopyJob::Error, this, &g_frmDataBurner3::eraseEnded);
    auto *d2 = DiscWriterEngine1;
    connect(d2, &DiscWriterEngine::StartBurning, this, &g_frmDataBurner3::DiscWriterEngine1_StartBurning);
    connect(d2, &DiscWriterEngine::FileCount, this, &g_frmDataBurner3::DiscWriterEngine1_FileCount);
    connect(d2, &DiscWriterEngine::AddingFile, this, &g_frmDataBurner3::DiscWriterEngine1_AddingFile);
    connect(d2, &DiscWriterEngine::BurnerInitializing, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerInitializing);
    connect(d2, &DiscWriterEngine::Progress, this, &g_frmDataBurner3::DiscWriterEngine1_Progress);
    connect(d2, &DiscWriterEngine::BurnerFinalization, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerFinalization);
    connect(d2, &DiscWriterEngine::BurnerCompleted, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerCompleted);
    connect(d2, &DiscWriterEngine::BurnerDoneBurn, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerDoneBurn);
    connect(d2, &DiscWriterEngine::BurnerCanceled, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerCanceled);
    connect(d2, &DiscWriterEngine::BurnerEnd, this, &g_frmDataBurner3::DiscWriterEngine1_BurnerEnd);
    connect(d2, &DiscWriterEngine::Error, this, &g_frmDataBurner3::DiscWriterEngine1_Error);
}

void g_frmDataBurner3::buildSettings()
{
    QWidget *p = TabSettings;
    // the job form has put the format and the name pattern at the page's top: they go below ours
    for (QWidget *w : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->move(w->x(), w->y() + int(platform::TwipsToPixels(kPageShift)));
    lblCDFormat = nullptr;
    for (QLabel *l : p->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->text() == QLatin1String("Audio Format:"))
            lblCDFormat = l;
    if (lblCDFormat) {
        lblCDFormat->setObjectName(QStringLiteral("lblCDFormat"));
        lblCDFormat->setText(QStringLiteral("CD / DVD Format:"));
        lblCDFormat->adjustSize();
    }

    const qint64 left = 240;
    const qint64 field = 1680;
    label(QStringLiteral("Burning Engine:"), p, left, 225);
    cmbEngine = list("cmbEngine", p, field, 165, 3000);
    cmbEngine->addItems({QStringLiteral("IMAPI V1 - CDs only."), QStringLiteral("IMAPI V2 - CDs / DVDs")});
    cmbEngine->setCurrentIndex(-1);

    label(QStringLiteral("Destination CD:"), p, left, 660);
    cboDrv = list("cboDrv", p, field, 600, 3720);
    lblRefreshCDInfo =
        link("lblRefreshCDInfo", QStringLiteral("Refresh"), QStringLiteral("Refresh CD Information"), p, 5520, 645);
    lblOpenCDDoor = link("lblOpenCDDoor", QStringLiteral("Open"), QStringLiteral("Open CD"), p, 6360, 645);
    lblCloseCDDoor = link("lblCloseCDDoor", QStringLiteral("Close"), QStringLiteral("Close CD"), p, 6960, 645);

    lblCDStatus = label(QStringLiteral("Ready."), p, field, 1080);
    lblCDStatus->setObjectName(QStringLiteral("lblCDStatus"));
    lblFileSys = label(QStringLiteral("File Sytem:"), p, 3600, 1080);
    lblFileSys->setObjectName(QStringLiteral("lblFileSys"));
    chkJOLIET = check("chkJOLIET", QStringLiteral("JOLIET"), p, 4560, 1065, 1080);
    chkISO = check("chkISO", QStringLiteral("ISO"), p, 5700, 1065, 780);
    chkUDF = check("chkUDF", QStringLiteral("UDF"), p, 6540, 1065, 780);
    chkJOLIET->setChecked(true);
    chkISO->setChecked(true);
    // the first writer always burns at its fastest: its speeds are kept, never shown
    QLabel *speeds = label(QStringLiteral("Speeds:"), p, left, 1080);
    speeds->setVisible(false);
    cboSpeed = list("cboSpeed", p, field, 1035, 1800);
    cboSpeed->setVisible(false);

    label(QStringLiteral("CD Name:"), p, left, 1530);
    txtCDName = text("txtCDName", QString(), p, field, 1470, 2400);
    label(QStringLiteral("Publisher ID:"), p, 4320, 1530);
    PublisherID = text("PublisherID", QStringLiteral("Publisher"), p, 5400, 1470, 2160);

    chkDoNotConvertSource =
        check("chkDoNotConvertSource",
              QStringLiteral("Do not convert the source files - Burn the files with the same format as they are."), p,
              left, 1875, 7320);

    connect(cmbEngine, &QComboBox::currentIndexChanged, this, &g_frmDataBurner3::cmbEngine_Click);
    connect(cboDrv, &QComboBox::currentIndexChanged, this, &g_frmDataBurner3::cboDrv_Click);
    connect(lblRefreshCDInfo, &LinkLabel::Click, this, &g_frmDataBurner3::lblRefreshCDInfo_Click);
    connect(lblOpenCDDoor, &LinkLabel::Click, this, &g_frmDataBurner3::lblOpenCDDoor_Click);
    connect(lblCloseCDDoor, &LinkLabel::Click, this, &g_frmDataBurner3::lblCloseCDDoor_Click);
    connect(chkDoNotConvertSource, &QCheckBox::clicked, this, &g_frmDataBurner3::chkDoNotConvertSource_Click);
}

void g_frmDataBurner3::buildEvents()
{
    QWidget *p = TabEvents;
    QFont bold = font();
    bold.setBold(true);
    chkEraseTempfiles = check("chkEraseTempfiles", QStringLiteral("Erase Temp files"), p, 4560, 525, 3000);
    chkOpenCDdrive = check("chkOpenCDdrive", QStringLiteral("Eject the CD door"), p, 4560, 855, 3000);
    for (QCheckBox *c : {chkEraseTempfiles, chkOpenCDdrive}) {
        c->setFont(bold);
        c->setChecked(true);
    }
    lblErasetempfilesnow = link("lblErasetempfilesnow", QStringLiteral("Erase temp files now."),
                                QStringLiteral("Erase temp files now."), p, 4560, 1275);
    connect(lblErasetempfilesnow, &LinkLabel::Click, this, &g_frmDataBurner3::lblErasetempfilesnow_Click);
}

void g_frmDataBurner3::Form_Load()
{
    ConverterJobForm::Form_Load();
    // the first tab carries the disc tools' picture
    if (const frmMain *main = platform::Forms::loaded<frmMain>(); main && main->imgMenu)
        cTabControl1->setTabIcon(0, main->imgMenu->Icon(72));
    mdlWindowSkin::PaintBackColor(
        {chkDoNotConvertSource, chkOpenCDdrive, chkEraseTempfiles, chkISO, chkUDF, chkJOLIET});
    // the first pattern, not the option's default one
    cboFileName->setCurrentIndex(cboFileName->count() > 0 ? 0 : -1);

    FillDrivesImapi1();
    const QString kept = platform::UserSettings::GetSetting(mdlModes::g_sProductName, QStringLiteral("BurnerEngine"),
                                                            QStringLiteral("cmbEngine"), QStringLiteral("0"));
    bool ok = false;
    const double position = kept.trimmed().toDouble(&ok);
    if (ok && std::isfinite(position)) {
        const double whole = mdlFunctions::RoundHalfEven(position);
        if (whole >= 0 && whole < cmbEngine->count())
            cmbEngine->setCurrentIndex(int(whole));
    }
    UpdateConvertOptions();
}

void g_frmDataBurner3::Form_Unload(bool &cancel)
{
    if (IsBusy()) {
        cancel = true;
        return;
    }
    // The last run's files may be many: the window goes once they have, busy until then. When the
    // program ends they go before it does.
    if (!m_bTempErased && hasTempFiles()) {
        if (mdlMain::g_bUnloading) {
            eraseBeforeTheEnd();
        } else {
            cancel = true;
            SetRunControlsEnabled(false);
            EraseTempFiles([this](const QString &) {
                m_bTempErased = true;
                SetRunControlsEnabled(true);
                Unload();
            });
            return;
        }
    }
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, QStringLiteral("BurnerEngine"),
                                        QStringLiteral("cmbEngine"), QString::number(cmbEngine->currentIndex()));
    ConverterJobForm::Form_Unload(cancel);
    if (!cancel)
        DataDiscWriterEngine1->Release();
}

// ---- the writers ---------------------------------------------------------------------------------

void g_frmDataBurner3::cmbEngine_Click()
{
    const int position = cmbEngine->currentIndex();
    if (position < 0)
        return;
    const bool second = position != 0;
    for (QWidget *w : {static_cast<QWidget *>(chkJOLIET), static_cast<QWidget *>(chkISO),
                       static_cast<QWidget *>(chkUDF), static_cast<QWidget *>(lblFileSys)})
        w->setVisible(second);
    if (!second)
        FillDrivesImapi1();
    else if (IsImapi2Installed())
        FillDrivesImapi2();
    else
        cmbEngine->setCurrentIndex(0);
}

bool g_frmDataBurner3::IsImapi2Installed()
{
    if (DiscWriterEngine1->IsInstalled())
        return true;
    if (MsgBox(QStringLiteral("Windows XP/2003 users - You need to install the IMAPI2 from Microsoft... \r\n\r\n")
                   + QStringLiteral("Continue?"),
               vbYesNo | vbInformation)
        == vbYes)
        mdlFunctions::ShellOpen(this, Imapi2Page);
    return false;
}

void g_frmDataBurner3::FillDrivesImapi1()
{
    const QSignalBlocker quiet(cboDrv);
    cboDrv->clear();
    const qint32 n = DataDiscWriterEngine1->DriveCount();
    for (qint32 i = 1; i <= n; ++i)
        addSorted(cboDrv, DataDiscWriterEngine1->DriveName(i));
    cboDrv->setCurrentIndex(-1);
    if (cboDrv->count() > 0) {
        cboDrv->setCurrentIndex(0);
        cboDrv_Click();
    }
}

void g_frmDataBurner3::FillDrivesImapi2()
{
    const QSignalBlocker quiet(cboDrv);
    cboDrv->clear();
    const qint32 n = DiscWriterEngine1->DriveCount();
    for (qint32 i = 0; i < n; ++i)
        addSorted(cboDrv, DiscWriterEngine1->DriveLetter(i) + QStringLiteral(" - ") + DiscWriterEngine1->DriveName(i));
    cboDrv->setCurrentIndex(-1);
    if (cboDrv->count() > 0) {
        cboDrv->setCurrentIndex(0);
        cboDrv_Click();
    }
}

void g_frmDataBurner3::cboDrv_Click()
{
    if (cboDrv->currentIndex() < 0)
        return;
    if (cmbEngine->currentIndex() == 0)
        FillSpeedsImapi1();
    if (RefreshDiscInfo())
        lblCDStatus->setText(QStringLiteral("Ready."));
}

void g_frmDataBurner3::FillSpeedsImapi1()
{
    const qint32 n = DataDiscWriterEngine1->SpeedCount(BurnRun::DriveLetter(cboDrv));
    BurnRun::FillSpeedList(cboSpeed, n, [this](qint32 i) { return QString::number(DataDiscWriterEngine1->Speed(i)); });
}

// The disc's state is told by the burn itself; the label keeps "Ready.".
bool g_frmDataBurner3::RefreshDiscInfo()
{
    return false;
}

void g_frmDataBurner3::lblRefreshCDInfo_Click()
{
    RefreshDiscInfo();
}

void g_frmDataBurner3::lblOpenCDDoor_Click()
{
    DataDiscWriterEngine1->Eject(BurnRun::DriveLetter(cboDrv));
}

void g_frmDataBurner3::lblCloseCDDoor_Click()
{
    DataDiscWriterEngine1->CloseTray(BurnRun::DriveLetter(cboDrv));
}

// ---- copy mode, format, temporary folder ------------------------------------------------------------

void g_frmDataBurner3::chkDoNotConvertSource_Click()
{
    UpdateConvertOptions();
}

void g_frmDataBurner3::UpdateConvertOptions()
{
    const bool convert = !chkDoNotConvertSource->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cboTargetFormat), static_cast<QWidget *>(cmdEditTargetFormat),
                       static_cast<QWidget *>(lblCDFormat)})
        if (w)
            w->setEnabled(convert);
}

void g_frmDataBurner3::cmdEditTargetFormat_Click()
{
    // unlike the converter, the format chosen there does not become the default
    platform::Forms::get<g_frmAudioProp>()->ShowFormat(cboTargetFormat->currentText());
    cboTargetFormat->setCurrentIndex(platform::Forms::get<frmOptions>()->cboTargetFormat->currentIndex());
}

QString g_frmDataBurner3::GetTempFolder()
{
    return platform::OwnFolder(TempFolders::DataDisc);
}

void g_frmDataBurner3::EraseTempFiles(std::function<void(const QString &failure)> then)
{
    eraseTemp({std::move(then), false});
}

void g_frmDataBurner3::eraseTemp(EraseWait wait)
{
    m_eraseQueue.append(std::move(wait));
    // one erase at a time: the next starts when the one before has ended
    if (m_eraseQueue.size() == 1)
        startErase();
}

void g_frmDataBurner3::startErase()
{
    const auto endLater = [this](const QString &failure) {
        QMetaObject::invokeMethod(
            this, [this, failure] { eraseEnded(failure); }, Qt::QueuedConnection);
    };
    // the run's erase waited behind another, and the run has been aborted meanwhile
    if (m_eraseQueue.first().run && m_bAbortRequested)
        return endLater(QString());
    // what waits must not wait for ever on an erase that never starts
    if (!m_erase->StartErase(GetTempFolder()))
        endLater(QStringLiteral("The temporary files cannot be deleted now."));
}

void g_frmDataBurner3::eraseEnded(const QString &failure)
{
    if (m_eraseQueue.isEmpty())
        return;
    const EraseWait ended = m_eraseQueue.takeFirst();
    // the next erase starts first: what waited may ask for another, which then queues behind it
    if (!m_eraseQueue.isEmpty())
        startErase();
    if (ended.then)
        ended.then(failure);
}

bool g_frmDataBurner3::hasTempFiles() const
{
    return hasFiles(GetTempFolder());
}

void g_frmDataBurner3::eraseBeforeTheEnd()
{
    // Nobody may open the window again to take the copies away, and they can be gigabytes. The
    // erase's end is an event: a loop of our own waits for it, without the user's input, behind
    // the busy cursor; bounded, so that a stuck file system cannot keep the program from ending.
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    const auto ended = std::make_shared<bool>(false);
    EraseTempFiles([waiting, ended](const QString &) {
        *ended = true;
        if (waiting)
            waiting->quit();
    });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(EndEraseLimitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    if (*ended)
        return;
    // what is left goes at a later start; the thread stops at its next file
    m_erase->Abort();
}

void g_frmDataBurner3::lblErasetempfilesnow_Click()
{
    EraseTempFiles([this](const QString &failure) {
        if (failure.isEmpty())
            MsgBox(QStringLiteral("Done.") + QString(28, QLatin1Char(' ')), vbInformation);
        else
            MsgBox(failure, vbOKOnly | vbExclamation);
    });
}
