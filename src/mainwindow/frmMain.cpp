#include "mainwindow/frmMain.h"

#include "app/RegistryRoutines.h"
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlMouseClick.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "engines/CdRipperEngine.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "platform/ProgressBarControl.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cImageList.h"
#include "platform/cStatusBar.h"
#include "platform/cSysTray.h"
#include "platform/cTreeView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>

using platform::Forms;
using platform::MoveTwips;
using platform::PixelsToTwips;
using platform::TwipsToPixels;
using namespace ItemRow;

namespace {

QFrame *makeFrame(QWidget *parent, const QColor &back = QColor())
{
    auto *f = new QFrame(parent);
    if (back.isValid()) {
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, back);
        f->setPalette(p);
    }
    return f;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QColor &color = QColor(), bool bold = false,
                  double points = 8.25)
{
    auto *l = new QLabel(text, parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    l->adjustSize();
    return l;
}

// Colours kept as numbers with red in the low byte.
QColor fromBgr(qint64 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

QIcon markIcon(bool marked)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (marked) {
        p.setPen(QPen(QColor(0x20, 0x80, 0x20), 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
    }
    return QIcon(pm);
}

QIcon noteIcon(const QColor &color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(3, 10, 5, 4));
    p.drawRect(QRectF(7, 2, 1.5, 10));
    p.drawRect(QRectF(7, 2, 5, 2));
    return QIcon(pm);
}

} // namespace

frmMain::frmMain()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);

    imgGrid = new platform::cImageList;
    imgMenu = new platform::cImageList;

    const QColor workspace = QApplication::palette().color(QPalette::Dark);
    picTitle = makeFrame(this, QColor(0x6b, 0x8c, 0xb8));
    lblTitle = makeLabel(picTitle, QString(), Qt::white, true, 9.75);
    MoveTwips(lblTitle, 120, 60);
    cToolbarHost1 = makeFrame(this);
    picTitleProject = makeFrame(this, workspace);
    lblProjects = makeLabel(picTitleProject, QStringLiteral("Items Lists"), Qt::white);
    MoveTwips(lblProjects, 120, 15);
    picTitleList = makeFrame(this, workspace);
    lblListName = makeLabel(picTitleList, QStringLiteral("New Items List"), Qt::white);
    MoveTwips(lblListName, 120, 15, 3840, 315);
    lblListName->setCursor(Qt::PointingHandCursor);

    cTreeView1 = new platform::cTreeView(this);
    cTreeView1->SetItemHeight(TwipsToPixels(18 * 15));
    buildImageLists();
    picResizer = makeFrame(this);
    picResizer->setCursor(Qt::SplitHCursor);

    cGrid1 = new platform::cGrid(this);
    cGridInfo = new platform::cGrid(this);

    picEmptyMsg = makeFrame(cGrid1->viewport(), Qt::white);
    lblEmptylist = makeLabel(picEmptyMsg, QStringLiteral("Empty list."));
    lblAddorDrag = makeLabel(picEmptyMsg, QStringLiteral("Add or Drag and Drop audio files to here."),
                             QColor(0x80, 0x80, 0x80));
    picEmptyMsg->resize(TwipsToPixels(3615), TwipsToPixels(735));
    MoveTwips(lblEmptylist, 120, 120);
    MoveTwips(lblAddorDrag, 120, 400);
    picEmptyMsg->hide();

    picPlayback = makeFrame(this, Qt::white);
    lblCurrentPositionSec = makeLabel(picPlayback, QStringLiteral("0:00:00"), QColor(0x40, 0x40, 0x40), true, 6.75);
    lbTotalLengthSec = makeLabel(picPlayback, QStringLiteral("0:00:00"), QColor(0x40, 0x40, 0x40), true, 6.75);
    MoveTwips(lblCurrentPositionSec, 1880 + 120, 480);
    MoveTwips(lbTotalLengthSec, 1880 + 840, 480);

    picList = makeFrame(this);
    froControl = makeFrame(this);
    froControl->setFrameShape(QFrame::StyledPanel);
    froTreeControl = makeFrame(this);
    froTreeControl->setFrameShape(QFrame::StyledPanel);

    cStatusBar1 = new platform::cStatusBar(this);
    cStatusBar1->SetImageList(imgMenu);
    prgStatus = new platform::ProgressBarControl(cStatusBar1);
    cStatusBar1->addWidget(prgStatus);
    prgStatus->setFixedWidth(TwipsToPixels(2660));
    prgStatus->hide();

    tmrCDs = new QTimer(this);
    tmrCDs->setInterval(5000);
    tmrRemove = new QTimer(this);
    tmrRemove->setInterval(50);
    tmrRemove->setSingleShot(true);
    connect(tmrRemove, &QTimer::timeout, this, &frmMain::tmrRemove_Timer);

    m_cMenu = new platform::cContextMenu(this);
    cSysTray1 = new platform::cSysTray(this);
    connect(m_cMenu, &platform::cContextMenu::Click, this, &frmMain::m_cMenu_Click);
    connect(cSysTray1, &platform::cSysTray::IconClick, this, &frmMain::cSysTray1_IconClick);
    connect(cSysTray1, &platform::cSysTray::IconRightClick, this, &frmMain::cSysTray1_IconRightClick);
    connect(cGrid1, &platform::cGrid::SelectionChange, this, &frmMain::cGrid1_SelectionChange);
    connect(cGrid1, &platform::cGrid::RedrawNeeded, this, &frmMain::cGrid1_RedrawNeeded);

    ConverterEngine1 = Engines::NewConverterEngine(this);
    CdRipperEngine1 = Engines::NewCdRipperEngine(this);
    PlayerEngine1 = Engines::NewPlayerEngine(this);
}

frmMain::~frmMain()
{
    delete imgGrid;
    delete imgMenu;
}

void frmMain::buildImageLists()
{
    imgGrid->SetIcon(ICON_UNMARKED, markIcon(false));
    imgGrid->SetIcon(ICON_MARKED, markIcon(true));
    imgGrid->SetIcon(ICON_AUDIO, noteIcon(QColor(0x2a, 0x4f, 0x8a)));
    imgGrid->SetIcon(ICON_DATA, QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon));

    QStyle *style = QApplication::style();
    imgMenu->SetIcon(8, style->standardIcon(QStyle::SP_FileDialogDetailedView)); // notes
    imgMenu->SetIcon(17, style->standardIcon(QStyle::SP_DirIcon));               // items-lists root
    imgMenu->SetIcon(42, style->standardIcon(QStyle::SP_FileIcon));              // items list
    imgMenu->SetIcon(43, style->standardIcon(QStyle::SP_DirOpenIcon));           // items list, selected
    imgMenu->SetIcon(25, style->standardIcon(QStyle::SP_DriveCDIcon));           // CD drive
    imgMenu->SetIcon(71, style->standardIcon(QStyle::SP_DriveHDIcon));           // audio-CDs root
    imgMenu->SetIcon(47, style->standardIcon(QStyle::SP_ComputerIcon));          // main panel
    imgMenu->SetIcon(79, style->standardIcon(QStyle::SP_MediaVolume));           // master volume
    QList<QIcon> treeIcons;
    for (int i = 0; i < imgMenu->Count(); ++i)
        treeIcons << imgMenu->Icon(i);
    cTreeView1->SetImageList(treeIcons);
}

void frmMain::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("AAA"), true);
    SetCaption(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblTitle->setText(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblTitle->adjustSize();
    {
        QPalette p = picTitle->palette();
        p.setColor(QPalette::Window, fromBgr(mdlOptions::g_lAppColor));
        picTitle->setPalette(p);
        QPalette lp = lblTitle->palette();
        lp.setColor(QPalette::WindowText, fromBgr(mdlOptions::g_lTextColor));
        lblTitle->setPalette(lp);
    }

    // place the controls at their design positions; the layout then fits them to the window
    MoveTwips(picTitle, 120, 120, 12615, 375);
    MoveTwips(cToolbarHost1, 120, 480, 11895, 740);
    MoveTwips(picTitleProject, 120, 1200, 2535, 255);
    MoveTwips(picTitleList, 2760, 1200, 9975, 255);
    MoveTwips(cTreeView1, 120, 1485, 2535, 4335);
    MoveTwips(picResizer, 2650, 1200, 100, 20000);
    MoveTwips(cGrid1, 2760, 1485, 6855, 3255);
    MoveTwips(cGridInfo, 9720, 1440, 3495, 1455);
    MoveTwips(picPlayback, 9720, 3000, 3495, 1215);
    MoveTwips(picList, 2880, 4920, 50000, 400);
    MoveTwips(froControl, 2760, 5280, 10815, 1155);
    MoveTwips(froTreeControl, 120, 6000, 2535, 500);

    SetGridColumns(cGrid1);
    SetGridInfoColumns();

    cStatusBar1->AddPanel(QStringLiteral("Main"), 120, 47, QString());
    cStatusBar1->AddPanel(QStringLiteral("Items List Properties"), 180, -1, QString());
    cStatusBar1->AddPanel(QStringLiteral("Notes"), 250, 8, GetNotesToStatus(), QStringLiteral("Notes"));
    cStatusBar1->AddPanel(QStringLiteral("Master Volume"), 64, 79, QString(), QStringLiteral("Master Volume"));

    // the tray menu
    const int tray = m_cMenu->AddItem(QStringLiteral("Tray"), QStringLiteral("Tray"));
    m_cMenu->AddItem(QStringLiteral("Hide"), QStringLiteral("RC Open"), tray);

    const QString iconFile = platform::ProgramFolder() + QStringLiteral("SysIcon/systrayicon.ico");
    const QIcon icon = QFile::exists(iconFile) ? QIcon(iconFile) : mdlSetFormIcon32::LoadResourceIcon(QStringLiteral("AAA"));
    cSysTray1->ShowIcon(icon, g_sProductName + QLatin1Char(' ') + g_sVersion);

    resize(TwipsToPixels(13530), TwipsToPixels(6840));
    CenterOnScreen();
    Form_Resize();
    DisplayGridInfoStatusBar();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    Form_Resize();
}

void frmMain::Form_Resize()
{
    if (WindowState() == platform::vbMinimized || !picTitle)
        return;
    // the status bar keeps to the bottom edge
    const int barHeight = qMax(cStatusBar1->sizeHint().height(), TwipsToPixels(375));
    cStatusBar1->setGeometry(0, this->height() - barHeight, this->width(), barHeight);
    const auto left = [](QWidget *w) { return PixelsToTwips(w->x()); };
    const auto top = [](QWidget *w) { return PixelsToTwips(w->y()); };
    const auto width = [](QWidget *w) { return PixelsToTwips(w->width()); };
    const auto height = [](QWidget *w) { return PixelsToTwips(w->height()); };
    const auto setTop = [](QWidget *w, qint64 t) { w->move(w->x(), TwipsToPixels(t)); };
    const auto setLeft = [](QWidget *w, qint64 l) { w->move(TwipsToPixels(l), w->y()); };
    const auto setWidth = [](QWidget *w, qint64 v) {
        if (v >= 0)
            w->resize(TwipsToPixels(v), w->height());
    };
    const auto setHeight = [](QWidget *w, qint64 v) {
        if (v >= 0)
            w->resize(w->width(), TwipsToPixels(v));
    };
    const qint64 windowWidth = Width();
    const qint64 windowHeight = Height();
    const qint64 tlbrListHeight = 495;

    if (cTreeView1->isVisibleTo(this) && g_lIncTree == 0) {
        setWidth(cTreeView1, 0);
        setWidth(picResizer, 0);
        cTreeView1->hide();
        picResizer->hide();
    }
    if (!cTreeView1->isVisibleTo(this) && g_lIncTree == 1) {
        setWidth(cTreeView1, 2535);
        setWidth(picResizer, 100);
        cTreeView1->show();
        picResizer->show();
    }
    if (mdlOptions::g_bDisplayTitle) {
        setHeight(picTitle, 375);
        picTitle->show();
    } else {
        picTitle->resize(picTitle->width(), 0);
        picTitle->hide();
    }
    if (mdlOptions::g_bDisplayPlayer) {
        setWidth(cGridInfo, 3495);
        setWidth(picPlayback, 3495);
        cGridInfo->show();
        picPlayback->show();
    } else {
        cGridInfo->resize(0, cGridInfo->height());
        picPlayback->resize(0, picPlayback->height());
        cGridInfo->hide();
        picPlayback->hide();
    }
    const qint64 titleHeight = mdlOptions::g_bDisplayTitle ? height(picTitle) : 0;
    setTop(cToolbarHost1, top(picTitle) + titleHeight + 40);
    setTop(picTitleProject, top(cToolbarHost1) + height(cToolbarHost1));
    setTop(picTitleList, top(cToolbarHost1) + height(cToolbarHost1));
    setTop(cGrid1, top(cToolbarHost1) + height(cToolbarHost1) + height(picTitleList) + 20);
    setTop(cTreeView1, top(cGrid1));
    setHeight(cGrid1, windowHeight - height(froControl) - tlbrListHeight - height(cToolbarHost1) - titleHeight
                          - height(cStatusBar1) - height(picTitleList) - 600);
    setHeight(cTreeView1, height(cGrid1) + height(froControl) - 60);
    setTop(picList, top(cGrid1) + height(cGrid1));
    setTop(froTreeControl, top(cTreeView1) + height(cTreeView1) - 40);
    setWidth(froTreeControl, width(cTreeView1));
    setTop(froControl, top(picList) + height(picList));
    setLeft(picTitle, 100);
    setWidth(picTitle, windowWidth - 350);
    setWidth(cToolbarHost1, width(picTitle));
    setLeft(cTreeView1, left(picTitle) + 20);
    const qint64 treeWidth = cTreeView1->isVisibleTo(this) ? width(cTreeView1) : 0;
    const qint64 resizerWidth = picResizer->isVisibleTo(this) ? width(picResizer) : 0;
    setLeft(cGrid1, left(cTreeView1) + treeWidth + resizerWidth - 40);
    setLeft(picResizer, left(cTreeView1) + treeWidth + 20);
    setWidth(picTitleProject, treeWidth);
    setLeft(picTitleList, left(cGrid1));
    setLeft(picList, left(cGrid1));
    setLeft(froControl, left(cGrid1));
    const qint64 infoWidth = mdlOptions::g_bDisplayPlayer ? width(cGridInfo) : 0;
    const qint64 playbackHeight = mdlOptions::g_bDisplayPlayer ? height(picPlayback) : 0;
    setTop(cGridInfo, top(cGrid1));
    setHeight(cGridInfo, height(cGrid1) - playbackHeight);
    setWidth(cGrid1, width(cToolbarHost1) - treeWidth - infoWidth - 100);
    setLeft(cGridInfo, left(cGrid1) + width(cGrid1));
    setTop(picPlayback, top(cGridInfo) + height(cGridInfo));
    setLeft(picPlayback, left(cGridInfo));
    setWidth(picList, width(cGrid1) + infoWidth);
    setWidth(froControl, width(cGrid1) + infoWidth);
    setWidth(picTitleList, width(cGrid1) + infoWidth);
    // the hint sits in the middle of the grid
    picEmptyMsg->move((cGrid1->viewport()->width() - picEmptyMsg->width()) / 2, TwipsToPixels(2400 - 1485));
}

// ---- the files grid ------------------------------------------------------------------------

void frmMain::SetGridColumns(platform::cGrid *grid)
{
    ItemRow::SetGridColumns(grid, false);
    grid->SetImageList(imgGrid);
}

qint32 frmMain::GetTypeIconIndex(const QString &typeText) const { return ItemRow::GetTypeIconIndex(typeText); }

qint32 frmMain::CopyGridRows(platform::cGrid *source, platform::cGrid *dest, bool bMarkedOnly)
{
    return GridRows::CopyGridRows(source, dest, bMarkedOnly);
}

QString frmMain::GetTotalTime(bool bMarkedOnly) const { return GridRows::GetTotalTime(cGrid1, bMarkedOnly); }
QString frmMain::GetTotalSize(bool bMarkedOnly) const { return GridRows::GetTotalSize(cGrid1, bMarkedOnly); }
void frmMain::SetRowBold(qint32 lRow, bool bBold) { GridRows::SetRowBold(cGrid1, lRow, bBold); }
void frmMain::SetRowUnBold() { GridRows::SetRowUnBold(cGrid1); }
qint32 frmMain::GetMarkedItemsCount() const { return GridRows::MarkedCount(cGrid1); }

// ---- list files ----------------------------------------------------------------------------

bool frmMain::IsMainNode(const QString &key) const { return key.startsWith(QLatin1String("##MAIN")); }
bool frmMain::IsCDNode(const QString &key) const { return key.left(4) == QLatin1String("##CD"); }
QString frmMain::GetCDNameNode(const QString &key) const { return key.mid(4, 2); }

bool frmMain::selectedNodeIsItemsList(QString *path) const
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node)
        return false;
    const QString key = node->Key();
    if (key.isEmpty() || IsMainNode(key) || IsCDNode(key))
        return false;
    if (path)
        *path = key;
    return true;
}

void frmMain::SaveGridToFile()
{
    QString path;
    if (!selectedNodeIsItemsList(&path))
        return;
    // the grid of a list that could not be read holds none of its items: keep the file
    if (!m_sUnreadableList.isEmpty() && m_sUnreadableList == path)
        return;
    ItemsListFile::SaveGridToFile(cGrid1, path);
}

QString frmMain::GetTagValue(const QString &tag, const QString &record) const
{
    return ItemsListFile::GetTagValue(tag, record);
}

void frmMain::LoadItemsListFile(const QString &path)
{
    SetMousePointer(platform::vbHourglass);
    cGrid1->Clear();
    cGrid1->SetRedraw(false);
    cGrid1->SetRedraw(true);
    cGrid1->SetImageList(imgGrid);
    prgStatus->show();
    cGrid1->SetRedraw(false);

    QFile probe(path);
    m_sUnreadableList = probe.exists() && !probe.open(QIODevice::ReadOnly) ? path : QString();

    const auto result = ItemsListFile::LoadGridFromFile(cGrid1, path, ConverterEngine1, mdlOptions::g_bCopyID3FromSource,
                                                        [this](int row, int records) {
                                                            prgStatus->SetMax(records);
                                                            prgStatus->SetValue(row);
                                                        });
    Q_UNUSED(result);
    if (cGrid1->Rows() == 0) {
        cGrid1->SetRedraw(true);
        ShowEmptyListHint(QStringLiteral("Add or Drag and Drop audio items to here."));
    } else {
        picEmptyMsg->hide();
        lblAddorDrag->setText(QStringLiteral("Insert an Audio CD to the CD drive."));
        lblAddorDrag->adjustSize();
        cGrid1->SetRedraw(true);
        cGrid1->SetSelectedRow(mdlOptions::g_bSelectTheLastItem ? cGrid1->Rows() : 1);
        cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
    }
    GetFileInfoToGridInfo();
    DisplayGridInfoStatusBar();
    prgStatus->hide();
    SetMousePointer(platform::vbDefault);
}

void frmMain::ShowEmptyListHint(const QString &hint)
{
    lblAddorDrag->setText(hint);
    lblAddorDrag->adjustSize();
    picEmptyMsg->show();
    picEmptyMsg->raise();
}

// ---- info grid and summary -----------------------------------------------------------------

void frmMain::SetGridInfoColumns()
{
    cGridInfo->AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), 0, -1, 70);
    cGridInfo->AddColumn(QStringLiteral("Value"), QStringLiteral("Value"), 0, -1, 130);
    cGridInfo->SetRowHeight(20);
    cGridInfo->SetGridLines(true);
    cGridInfo->SetupFlagB = true;
    cGridInfo->SetupFlagC = true;
    cGridInfo->SetupFlagE = false;
    cGridInfo->SetHeaderVisible(false);
    cGridInfo->setSelectionMode(QAbstractItemView::NoSelection);
}

void frmMain::GetFileInfoToGridInfo()
{
    cGridInfo->Clear();
    if (cGrid1->Rows() == 0)
        return;
    cGridInfo->SetRedraw(false);
    const int row = cGrid1->SelectedRow();
    const auto cell = [&](int column) { return row >= 1 ? CellByKey(cGrid1, row, Key(column)) : QString(); };
    const QString file = cell(COL_FILE);
    if (PlayerEngine1)
        PlayerEngine1->OpenFile(file);
    const QString channels =
        PlayerEngine1 && PlayerEngine1->Channels() == 1 ? QStringLiteral("MONO") : QStringLiteral("STEREO");
    const QPair<QString, QString> rows[] = {
        {QStringLiteral("File Name"), cell(COL_ITEM_NAME)},
        {QStringLiteral("Total Time"), cell(COL_TIME)},
        {QStringLiteral("File Size"), cell(COL_SIZE)},
        {QStringLiteral("Created"), cell(COL_CREATED)},
        {QStringLiteral("Format"), mdlFunctions::GetFileExt(file).toUpper()},
        {QStringLiteral("Samples"), PlayerEngine1 ? QString::number(PlayerEngine1->Samples()) : QString()},
        {QStringLiteral("Bitrate"), PlayerEngine1 ? QString::number(PlayerEngine1->Bitrate()) : QString()},
        {QStringLiteral("Channels"), channels},
        {QStringLiteral("Item"), row >= 1 ? QString::number(row) : QString()},
    };
    for (const auto &pair : rows) {
        const int r = cGridInfo->Rows() + 1;
        cGridInfo->SetCell(r, 1, pair.first);
        cGridInfo->SetCell(r, 2, pair.second);
    }
    cGridInfo->SetRedraw(true);
    SetMousePointer(platform::vbDefault);
}

void frmMain::DisplayGridInfoStatusBar()
{
    const QString key = QStringLiteral("Items List Properties");
    if (cGrid1->Rows() == 0) {
        cStatusBar1->SetPanelText(key, QStringLiteral("0") + QStringLiteral(" Items, 0 KB, 00:00:00"));
        return;
    }
    const qint64 seconds = GridRows::TotalSeconds(cGrid1, false);
    cStatusBar1->SetPanelText(key, QString::number(cGrid1->Rows()) + QStringLiteral(" Items, ") + GetTotalSize(false)
                                       + QStringLiteral(", ") + TwoDigitHMS(seconds));
}

void frmMain::cGrid1_SelectionChange(int, int) { GetFileInfoToGridInfo(); }
void frmMain::cGrid1_RedrawNeeded(int) { cGrid1->SetRedraw(true); }

QString frmMain::GetNotesToStatus() const
{
    const QString file = platform::ProgramFolder() + QStringLiteral("Notes");
    const QString empty = QStringLiteral("Notes [ Empty ]");
    if (!QFile::exists(file))
        return empty;
    QString text = mdlFunctions::ReadTextFile(file);
    if (text.isEmpty() || text == QLatin1String("\r\n"))
        return empty;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    if (text.size() < 37)
        return QStringLiteral("Notes [ ") + text + QStringLiteral(" ]");
    return QStringLiteral("Notes [ ") + text.left(35) + QStringLiteral("...") + QStringLiteral(" ]");
}

void frmMain::ShowNotesStatus()
{
    cStatusBar1->SetPanelText(QStringLiteral("Notes"), GetNotesToStatus());
}

void frmMain::StopPlay()
{
    if (!PlayerEngine1 || !PlayerEngine1->IsPlaying())
        return;
    PlayerEngine1->StopPlay();
}

void frmMain::tmrRemove_Timer()
{
    // the removal commands arrive with the lists' row commands
}

// ---- tray and commands ---------------------------------------------------------------------

void frmMain::cSysTray1_IconClick()
{
    const int index = m_cMenu->IndexOfKey(QStringLiteral("RC Open"));
    if (isVisible() && WindowState() != platform::vbMinimized) {
        Hide();
        m_cMenu->SetCaption(index, QStringLiteral("Show"));
    } else {
        SetWindowState(platform::vbNormal);
        Show(platform::vbModeless);
        activateWindow();
        m_cMenu->SetCaption(index, QStringLiteral("Hide"));
    }
}

void frmMain::cSysTray1_IconRightClick()
{
    qint32 x = 0, y = 0;
    mdlMouseClick::GetCursorXY(x, y);
    m_cMenu->Popup(x, y, m_cMenu->IndexOfKey(QStringLiteral("RC Open")));
}

void frmMain::m_cMenu_Click(int index)
{
    StopPlay();
    const QString key = m_cMenu->ItemKey(index);
    if (key.isEmpty())
        return;
    if (key == QLatin1String("RC Open"))
        cSysTray1_IconClick();
}

void frmMain::Form_Unload(bool &cancel)
{
    mdlMain::g_bUnloading = true;
    StopPlay();
    for (platform::Form *form : Forms::all())
        if (form != this)
            form->Unload();
    const QString folder = platform::ProgramFolder();
    QFile::remove(folder + QStringLiteral("tmpeditor.wav"));
    QFile::remove(folder + QStringLiteral("tmptts.wav"));
    if (PlayerEngine1)
        PlayerEngine1->Release();
    if (ConverterEngine1)
        ConverterEngine1->Release();
    if (CdRipperEngine1)
        CdRipperEngine1->Release();
    RegistryRoutines reg;
    reg.hkey = HKEY_LOCAL_MACHINE;
    reg.KeyRoot = mdlModes::SettingsRoot();
    reg.Subkey = QStringLiteral("General");
    reg.SetRegistryValue(QStringLiteral("lHeight"), Height(), 1);
    reg.SetRegistryValue(QStringLiteral("lWidth"), Width(), 1);
    cSysTray1->RemoveIcon();
    QCoreApplication::quit();
}
