#include "mainwindow/frmMain.h"

#include "app/RegistryRoutines.h"
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlMouseClick.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/CdRipperEngine.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemsListFile.h"
#include "lists/CdTrackRows.h"
#include "lists/ListNodeEditor.h"
#include "lists/g_frmDirProperties.h"
#include "lists/g_frmItem.h"
#include "lists/g_frmStat.h"
#include "lists/mdlTree.h"
#include "app/mdlCommDialog.h"
#include "app/mdlOnTop.h"
#include "app/mdlSupportedFormats.h"
#include "platform/MsgBox.h"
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
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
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
    // in-place renames go through cTreeView1_AfterLabelEdit before a node takes the typed text
    auto *nodeEditor = new ListNodeEditor(TwipsToPixels(18 * 15), cTreeView1);
    cTreeView1->setItemDelegate(nodeEditor);
    cTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(nodeEditor, &ListNodeEditor::LabelEdited, this, &frmMain::listNodeEdited);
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
    connect(tmrCDs, &QTimer::timeout, this, &frmMain::tmrCDs_Timer);

    m_cMenu = new platform::cContextMenu(this);
    cSysTray1 = new platform::cSysTray(this);
    connect(m_cMenu, &platform::cContextMenu::Click, this, &frmMain::m_cMenu_Click);
    connect(cSysTray1, &platform::cSysTray::IconClick, this, &frmMain::cSysTray1_IconClick);
    connect(cSysTray1, &platform::cSysTray::IconRightClick, this, &frmMain::cSysTray1_IconRightClick);
    connect(cGrid1, &platform::cGrid::SelectionChange, this, &frmMain::cGrid1_SelectionChange);
    connect(cGrid1, &platform::cGrid::RedrawNeeded, this, &frmMain::cGrid1_RedrawNeeded);
    connect(cGrid1, &platform::cGrid::MouseDown, this, [this](int button, int shift, int x, int y) {
        cGrid1_MouseDown(button, shift, PixelsToTwips(x), PixelsToTwips(y));
    });
    connect(cGrid1, &platform::cGrid::DblClick, this, &frmMain::cGrid1_DblClick);
    connect(cGridInfo, &platform::cGrid::DblClick, this, [this](int, int) { cGridInfo_DblClick(); });
    connect(cTreeView1, &platform::cTreeView::NodeClick, this, &frmMain::cTreeView1_NodeClick);
    connect(cTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_cMenu->Popup(cTreeView1->viewport()->mapToGlobal(pos).x(), cTreeView1->viewport()->mapToGlobal(pos).y(),
                       m_cMenu->IndexOfKey(QStringLiteral("New Items List")));
    });
    connect(cStatusBar1, &platform::cStatusBar::PanelClick, this,
            [this](const QString &key) { m_cMenu_Click(m_cMenu->IndexOfKey(key)); });
    // files dropped from the file manager, on the grid or on the empty-list hint
    for (QWidget *w : {static_cast<QWidget *>(cGrid1->viewport()), static_cast<QWidget *>(picEmptyMsg),
                       static_cast<QWidget *>(lblEmptylist), static_cast<QWidget *>(lblAddorDrag)}) {
        w->setAcceptDrops(true);
        w->installEventFilter(this);
    }
    cGrid1->setAcceptDrops(true);
    lblListName->installEventFilter(this);

    ConverterEngine1 = Engines::NewConverterEngine(this);
    CdRipperEngine1 = Engines::NewCdRipperEngine(this);
    PlayerEngine1 = Engines::NewPlayerEngine(this);
    if (CdRipperEngine1)
        connect(CdRipperEngine1, &CdRipperEngine::Error, this, &frmMain::CdRipperEngine1_Error);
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
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);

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
    addListCommands();

    const QString iconFile = platform::ProgramFolder() + QStringLiteral("SysIcon/systrayicon.ico");
    const QIcon icon = QFile::exists(iconFile) ? QIcon(iconFile) : mdlSetFormIcon32::LoadResourceIcon(QStringLiteral("AAA"));
    cSysTray1->ShowIcon(icon, g_sProductName + QLatin1Char(' ') + g_sVersion);

    resize(TwipsToPixels(13530), TwipsToPixels(6840));
    CenterOnScreen();
    Form_Resize();
    DisplayGridInfoStatusBar();

    setTree();
    if (g_lIncItemsList == 1 && mdlTree::g_nodItemsListsRoot) {
        if (platform::cTreeItem *first = mdlTree::g_nodItemsListsRoot->FirstChild())
            cTreeView1_NodeClick(first);
        else
            NewItemsList();
    } else if (mdlTree::g_nodAudioCDsRoot && mdlTree::g_nodAudioCDsRoot->FirstChild()) {
        cTreeView1_NodeClick(mdlTree::g_nodAudioCDsRoot->FirstChild());
    }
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
    if (result.tooLarge) {
        // shown as empty, so it must never be written over
        m_sUnreadableList = path;
        MsgBox(QStringLiteral("The items list file \"") + path
                   + QStringLiteral("\" is too large to be an items list (over 64 MB). It was not loaded and is left as it is."),
               vbOKOnly | vbExclamation);
    }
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
    tmrRemove->stop();
    if (m_sPendingRemove == QLatin1String("All"))
        ClearTheList();
    else if (m_sPendingRemove == QLatin1String("Item"))
        RemoveItems();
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
    if (key == QLatin1String("RC Open")) {
        cSysTray1_IconClick();
        return;
    }
    // while files are being added the list takes no other command
    if (g_frmStat::Adding())
        return;
    runCommand(key);
}

void frmMain::Form_Unload(bool &cancel)
{
    mdlMain::g_bUnloading = true;
    if (g_bConfirmExit) {
        const QString question = QStringLiteral("Are you sure you want to exit '") + g_sProductName
            + QLatin1Char(' ') + g_sVersion + QStringLiteral("' ?");
        if (MsgBox(question, vbYesNo | vbInformation) != vbYes) {
            cancel = true;
            mdlMain::g_bUnloading = false;
            return;
        }
    }
    bool onTop = false;
    mdlOnTop::SetFormOnTop(this, onTop);
    StopPlay();
    if (g_bClearOnExit && !IsCDNode(selectedKey()))
        DoClearTheList();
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

// ---- list commands -------------------------------------------------------------------------

void frmMain::addListCommands()
{
    // the lists-tree menu and the files-list menu; the full menus come with the main window
    const int lists = m_cMenu->AddItem(QStringLiteral("mnuItemsLists"), QStringLiteral("mnuItemsLists"));
    for (const char *key : {"New Items List", "Remove Items List", "Rename Items List", "Items List Properties",
                            "Open Destination Folder", "FreeDB"})
        m_cMenu->AddItem(QLatin1String(key), QLatin1String(key), lists);
    const int files = m_cMenu->AddItem(QStringLiteral("mnuFilesList"), QStringLiteral("mnuFilesList"));
    const QPair<const char *, const char *> fileCommands[] = {
        {"Add Files", "Add Files"},         {"Mark/Unmark All", "MarkUnmark All"},
        {"Move Up", "Move Up"},             {"Move Down", "Move Down"},
        {"Move To First", "Move To First"}, {"Move To Last", "Move To Last"},
        {"Edit", "Rename Item"},            {"Remove Item", "Remove Item"},
        {"Remove All", "Clear the List"},
    };
    for (const auto &command : fileCommands)
        m_cMenu->AddItem(QLatin1String(command.first), QLatin1String(command.second), files);
}

QString frmMain::selectedKey() const
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    return node ? node->Key() : QString();
}

void frmMain::runCommand(const QString &key)
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    const QString nodeKey = node ? node->Key() : QString();
    const int rows = cGrid1->Rows();
    bool onTop = false;

    if (key == QLatin1String("New Items List")) {
        // also from the items-lists root, so that a folder without lists can get its first one
        if (node && !IsCDNode(nodeKey) && (!IsMainNode(nodeKey) || node == mdlTree::g_nodItemsListsRoot))
            NewItemsList();
    } else if (key == QLatin1String("Remove Items List")) {
        if (node && !IsMainNode(nodeKey) && !IsCDNode(nodeKey))
            RemoveItemsList();
    } else if (key == QLatin1String("Rename Items List")) {
        if (node && !IsMainNode(nodeKey) && node->Text() != QLatin1String("Items Lists"))
            runCommand(QStringLiteral("Items List Properties"));
    } else if (key == QLatin1String("Items List Properties")) {
        if (node && !IsMainNode(nodeKey))
            ShowItemsListProperties(node);
    } else if (key == QLatin1String("FreeDB")) {
        mdlOnTop::SetFormOnTop(this, onTop);
        if (rows == 0)
            return;
        if (!IsCDNode(nodeKey))
            MsgBox(QStringLiteral("Select the CD drive to get the information about.") + QString(18, QLatin1Char(' ')),
                   vbOKOnly | vbInformation);
        // the CD database lookup of the selected drive comes with the lookup window
    } else if (key == QLatin1String("Add Files")) {
        if (!node || IsCDNode(nodeKey)) {
            MsgBox(QStringLiteral("Adding new items to the Audio CD List is not possible.")
                       + QString(20, QLatin1Char(' ')),
                   vbOKOnly | vbInformation);
            return;
        }
        if (IsMainNode(nodeKey))
            return;
        AddFiles();
        activateWindow();
    } else if (key == QLatin1String("MarkUnmark All")) {
        MarkAllItems(!IsAnyItemMarked());
    } else if (key == QLatin1String("Move Up") || key == QLatin1String("Move Down")
               || key == QLatin1String("Move To First") || key == QLatin1String("Move To Last")) {
        if (rows == 0)
            return;
        const qint32 s = cGrid1->SelectedRow();
        if (key == QLatin1String("Move Up") && s >= 2)
            ReplaceRow(-1);
        else if (key == QLatin1String("Move Down") && s < rows)
            ReplaceRow(1);
        else if (key == QLatin1String("Move To First") && rows >= 2)
            ReplaceRow(1 - s);
        else if (key == QLatin1String("Move To Last") && rows >= 2 && s < rows)
            ReplaceRow(rows - s);
        SaveGridToFile();
        GetFileInfoToGridInfo();
    } else if (key == QLatin1String("Rename Item")) {
        if (rows == 0)
            return;
        mdlOnTop::SetFormOnTop(this, onTop);
        cGrid1_DblClick(cGrid1->SelectedRow(), cGrid1->SelectedCol());
    } else if (key == QLatin1String("Remove Item")) {
        if (IsCDNode(nodeKey)) {
            MsgBox(QStringLiteral("Cannot remove items from Audio CD.") + QString(20, QLatin1Char(' ')),
                   vbOKOnly | vbInformation);
            return;
        }
        if (rows == 0)
            return;
        m_sPendingRemove = QStringLiteral("Item");
        tmrRemove->start();
        GetFileInfoToGridInfo();
    } else if (key == QLatin1String("Clear the List")) {
        if (rows == 0)
            return;
        m_sPendingRemove = QStringLiteral("All");
        tmrRemove->start();
        GetFileInfoToGridInfo();
    } else if (key == QLatin1String("Open Destination Folder")) {
        OpenDestFolder(g_sMainFolder);
    }
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblListName) {
        if (event->type() == QEvent::MouseButtonRelease)
            lblListName_Click();
        return platform::Form::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        drop->acceptProposedAction();
        cGrid1_OLEDragDrop(drop->mimeData());
        return true;
    }
    default:
        break;
    }
    return platform::Form::eventFilter(watched, event);
}

// ---- the lists tree ------------------------------------------------------------------------

QString frmMain::GetNewItemsListFileName(const QString &Folder) const { return mdlTree::GetNewItemsListFileName(Folder); }

void frmMain::setTree()
{
    cTreeView1->Clear();
    mdlTree::g_nodItemsListsRoot = nullptr;
    mdlTree::g_nodAudioCDsRoot = nullptr;
    const QString folder = g_sMainFolder;
    if (!folder.isEmpty() && !mdlTree::FolderHasOrdinaryFile(folder) && mdlFunctions::CreateFolderPath(folder) == 0) {
        QFile first(folder + GetNewItemsListFileName(folder));
        if (first.open(QIODevice::WriteOnly))
            first.close();
    }
    if (g_lIncItemsList == 1) {
        platform::cTreeItem *root =
            cTreeView1->AddNode(mdlTree::ItemsListsRootKey(folder), QStringLiteral("Items Lists"), 17, 17);
        mdlTree::g_nodItemsListsRoot = root;
        for (const QString &name : mdlTree::ListFileNames(folder))
            cTreeView1->AddNode(folder + name, mdlFunctions::RemoveExtension(name), 42, 43, root);
        if (root && root->ChildCount() > 0)
            root->SetExpanded(true);
        else
            SetLabelEdit(true);
    }
    if (g_lIncCDRipper == 1) {
        platform::cTreeItem *cds =
            cTreeView1->AddNode(mdlTree::AudioCDsRootKey(), QStringLiteral("Audio CDs"), 71, 71);
        mdlTree::g_nodAudioCDsRoot = cds;
        const qint32 drives = CdRipperEngine1 ? CdRipperEngine1->DriveCount() : 0;
        for (qint32 i = 0; i < drives; ++i) {
            const QString name = CdRipperEngine1->DriveName(i);
            cTreeView1->AddNode(mdlTree::DriveNodeKey(name), name.left(2), 25, 25, cds);
        }
        if (cds)
            cds->SetExpanded(true);
    }
    SetLabelEdit(m_bLabelEdit);
}

void frmMain::cTreeView1_NodeClick(platform::cTreeItem *node)
{
    // a load under way, or files being added, keep the grid as it is
    if (!node || !prgStatus->isHidden() || g_frmStat::Adding())
        return;
    const QString key = node->Key();
    if (IsMainNode(key)) {
        cGrid1->Clear();
        return;
    }
    StopPlay();
    node->SetSelected(true);
    lblListName->setText(node->Text());
    tmrCDs->stop();
    if (IsCDNode(key)) {
        tmrCDs->start();
        LoadAudioCDTracks(GetCDNameNode(key));
        GetFileInfoToGridInfo();
    } else {
        LoadItemsListFile(key);
    }
}

void frmMain::SetLabelEdit(bool on)
{
    m_bLabelEdit = on;
    cTreeView1->setEditTriggers(on ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    for (platform::cTreeItem *node : cTreeView1->Nodes())
        node->setFlags(on ? node->flags() | Qt::ItemIsEditable : node->flags() & ~Qt::ItemIsEditable);
}

void frmMain::StartLabelEdit(platform::cTreeItem *node)
{
    if (!node)
        return;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->SetSelected(true);
    cTreeView1->editItem(node);
}

void frmMain::restartLabelEdit(const QString &key)
{
    // the editor that reported is still closing: open the next one afterwards
    QTimer::singleShot(0, this, [this, key] { StartLabelEdit(cTreeView1->Node(key)); });
}

void frmMain::listNodeEdited(const QString &newText)
{
    auto *node = static_cast<platform::cTreeItem *>(cTreeView1->currentItem());
    if (!node)
        return;
    bool cancel = false;
    cTreeView1_AfterLabelEdit(node, newText, cancel);
    if (!cancel && node->Text() != newText)
        node->SetText(newText);
}

void frmMain::cTreeView1_AfterLabelEdit(platform::cTreeItem *node, const QString &NewString, bool &Cancel)
{
    if (!node) {
        Cancel = true;
        return;
    }
    const QString key = node->Key();
    if (IsCDNode(key) || IsMainNode(key))
        return;
    if (NewString.isEmpty()) {
        restartLabelEdit(key);
        Cancel = true;
        return;
    }
    if (NewString == node->Text())
        return;
    if (mdlFunctions::IsLegalFileName(NewString)) {
        const QString newPath = mdlFunctions::GetFolderPart(key.left(key.size() - 1)) + NewString + QStringLiteral(".flst");
        if (!mdlTree::NameExistsIgnoringCase(newPath)) {
            QString error;
            qint32 number = 0;
            if (!mdlTree::RenameListFile(key, newPath, &error, &number)) {
                // nothing changes: the node, its key and the title keep the old name
                MsgBox(error + QStringLiteral(" (") + QString::number(number) + QStringLiteral(").")
                           + QString(28, QLatin1Char(' ')),
                       vbOKOnly | vbInformation);
                Cancel = true;
                return;
            }
            lblListName->setText(NewString);
            node->SetKey(newPath);
            node->SetText(NewString);
            cTreeView1_NodeClick(node);
            return;
        }
        MsgBox(QStringLiteral("The Items List '") + NewString
                   + QStringLiteral("' already exists. Please select a different name."),
               vbOKOnly | vbInformation);
    }
    restartLabelEdit(key);
    Cancel = true;
}

void frmMain::NewItemsList()
{
    const QString folder = g_sMainFolder;
    platform::cTreeItem *root = cTreeView1->RootNodes().value(0);
    if (folder.isEmpty() || !root)
        return;
    mdlFunctions::CreateFolderPath(folder);
    const QString name = GetNewItemsListFileName(folder);
    QFile file(folder + name);
    if (!file.open(QIODevice::WriteOnly)) {
        MsgBox(file.errorString(), vbOKOnly | vbInformation);
        return;
    }
    file.close();
    platform::cTreeItem *node =
        cTreeView1->AddNode(folder + name, mdlFunctions::RemoveExtension(name), 42, 43, root);
    if (!node)
        return;
    root->SetExpanded(true);
    node->SetSelected(true);
    cTreeView1_NodeClick(node);
    SetLabelEdit(true);
    StartLabelEdit(node);
}

void frmMain::RemoveItemsList()
{
    platform::cTreeItem *root = mdlTree::g_nodItemsListsRoot;
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!root || !node || root->ChildCount() < 2)
        return;
    const QString key = node->Key();
    if (IsMainNode(key) || IsCDNode(key))
        return;
    if (mdlFunctions::ReadTextFile(key).split(QStringLiteral("<ITEM>")).size() > 1) {
        const int answer = MsgBox(QStringLiteral("This operation will erase all the items under the '")
                                      + mdlFunctions::GetFileName(key) + QStringLiteral("', are you sure?"),
                                  vbYesNo | vbInformation);
        if (answer != vbYes)
            return;
    }
    QFile::remove(key);
    cTreeView1->RemoveNode(node);
    if (platform::cTreeItem *last = root->Child(root->ChildCount() - 1))
        cTreeView1_NodeClick(last);
}

// ---- adding files --------------------------------------------------------------------------

void frmMain::addPathsToList(QStringList &paths)
{
    g_frmStat *stat = Forms::get<g_frmStat>();
    stat->AddFilesToList(paths, cGrid1, this, false);
    Forms::unload<g_frmStat>();
    SaveGridToFile();
    DisplayGridInfoStatusBar();
}

void frmMain::AddFiles()
{
    bool onTop = false;
    mdlOnTop::SetFormOnTop(this, onTop);
    mdlCommDialog::g_OFN.Filter = mdlSupportedFormats::GetSupportedFilesFilter();
    mdlCommDialog::g_OFN.Title = QStringLiteral("Add audio files");
    const mdlCommDialog::OpenFileResult chosen = mdlCommDialog::ShowOpen(this, true);
    if (chosen.Cancelled)
        return;
    QStringList paths;
    for (const QString &name : chosen.Files) {
        const QString path = chosen.Folder.endsWith(QLatin1Char('/')) ? chosen.Folder + name
                                                                       : chosen.Folder + QLatin1Char('/') + name;
        if (QFileInfo(path).size() > 0 && mdlFileSystem::FileExists(path))
            paths << path;
    }
    addPathsToList(paths);
}

void frmMain::cGrid1_OLEDragDrop(const QMimeData *Data)
{
    const QString key = selectedKey();
    if (!Data || key.isEmpty() || IsCDNode(key) || IsMainNode(key))
        return;
    QStringList paths;
    for (const QUrl &url : Data->urls()) {
        // only files of this machine; hidden entries are not taken
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.size() > 0 && !info.fileName().startsWith(QLatin1Char('.')))
            paths << info.absoluteFilePath();
    }
    addPathsToList(paths);
}

// ---- marks, moves and removal --------------------------------------------------------------

void frmMain::cGrid1_MouseDown(int Button, int, qint64 X, qint64 Y)
{
    const int rows = cGrid1->Rows();
    if (Button == 2 && rows >= 1) {
        const QPoint at = cGrid1->viewport()->mapToGlobal(QPoint(TwipsToPixels(X), TwipsToPixels(Y)));
        m_cMenu->Popup(at.x(), at.y(), m_cMenu->IndexOfKey(QStringLiteral("MarkUnmark All")));
        return;
    }
    if (rows == 0 || X > 300)
        return;
    LoadSelectedItemToPlayer();
    const int row = cGrid1->SelectedRow();
    if (row < 1 || cGrid1->CellIcon(row, cGrid1->ColumnIndex(Key(COL_TYPE))) == ICON_DATA)
        return;
    if (cGrid1->SelectedCol() == 1) {
        GridRows::ToggleMark(cGrid1, row);
        SaveGridToFile();
    }
}

bool frmMain::IsAnyItemMarked() const { return GridRows::IsAnyItemMarked(cGrid1); }

void frmMain::MarkAllItems(bool bMark)
{
    GridRows::MarkAllItems(cGrid1, bMark);
    SaveGridToFile();
}

qint32 frmMain::ReplaceRow(qint32 lMove) { return GridRows::ReplaceRow(cGrid1, lMove); }

void frmMain::stopPlaybackForRemoval()
{
    if (PlayerEngine1 && PlayerEngine1->IsPlaying()) {
        StopPlay();
        SetRowUnBold();
    }
}

void frmMain::RemoveItems()
{
    stopPlaybackForRemoval();
    if (g_bConfirmErase) {
        const platform::cTreeItem *node = cTreeView1->SelectedItem();
        const QString question = QStringLiteral("This operation will erase the ")
            + CellByKey(cGrid1, cGrid1->SelectedRow(), Key(COL_ITEM_NAME)) + QStringLiteral(" under the '")
            + (node ? node->Text() : QString()) + QStringLiteral("'.") + QStringLiteral("\r\n\r\n")
            + QStringLiteral("Continue?");
        if (MsgBox(question, vbYesNo | vbInformation) != vbYes)
            return;
    }
    const int selected = cGrid1->SelectedRow();
    GridRows::RemoveSelectedRows(cGrid1);
    if (cGrid1->Rows() > 0)
        cGrid1->SetSelectedRow(qBound(1, selected, cGrid1->Rows()));
    else
        cGrid1->Clear();
    SaveGridToFile();
    DisplayGridInfoStatusBar();
    GetFileInfoToGridInfo();
    if (cGrid1->Rows() == 0) {
        picEmptyMsg->show();
        picEmptyMsg->raise();
    } else {
        picEmptyMsg->hide();
    }
}

void frmMain::ClearTheList()
{
    if (cGrid1->Rows() == 0)
        return;
    stopPlaybackForRemoval();
    if (PlayerEngine1 && PlayerEngine1->IsPlaying())
        return;
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    const QString question = QStringLiteral("This operation will erase all the items under the '")
        + (node ? node->Text() : QString()) + QStringLiteral("' list.") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Are you sure?");
    if (MsgBox(question, vbYesNo | vbExclamation) != vbYes)
        return;
    DoClearTheList();
}

void frmMain::DoClearTheList()
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    QString path;
    // an unreadable list's items were never shown, so they are not the user's to clear here
    if (selectedNodeIsItemsList(&path) && path != m_sUnreadableList)
        mdlFunctions::WriteTextFile(QString(), path);
    cGrid1->Clear();
    cGrid1->SetRedraw(true);
    if (node)
        cTreeView1_NodeClick(node);
}

void frmMain::cGrid1_DblClick(qint32 Row, qint32)
{
    if (Row < 1 || Row > cGrid1->Rows())
        return;
    if (cGrid1->CellIcon(Row, cGrid1->ColumnIndex(Key(COL_TYPE))) == ICON_DATA) {
        MsgBox(QStringLiteral("Cannot edit a data track.") + QString(36, QLatin1Char(' ')), vbOKOnly | vbInformation);
        return;
    }
    SetMousePointer(platform::vbHourglass);
    g_frmItem *item = Forms::get<g_frmItem>();
    SetMousePointer(platform::vbDefault);
    item->Show(platform::vbModal);
}

void frmMain::cGridInfo_DblClick() { cGrid1_DblClick(cGrid1->SelectedRow(), cGrid1->SelectedCol()); }

void frmMain::LoadSelectedItemToPlayer()
{
    if (cGrid1->Rows() == 0 || !PlayerEngine1)
        return;
    const QString file = CellByKey(cGrid1, cGrid1->SelectedRow(), Key(COL_FILE));
    if (file.isEmpty() || PlayerEngine1->IsPlaying())
        return;
    if (!mdlFileSystem::FileExists(file) || PlayerEngine1->OpenFile(file) != 0)
        return;
    lbTotalLengthSec->setText(
        PlayerEngine1->FormatSeconds(qint32(platform::RoundHalfEven(PlayerEngine1->LengthSeconds()))));
    lbTotalLengthSec->adjustSize();
    lblCurrentPositionSec->setText(QStringLiteral("0:00:00"));
    lblCurrentPositionSec->adjustSize();
}

void frmMain::OpenDestFolder(QString sDir)
{
    if (!sDir.endsWith(QLatin1Char('/')))
        sDir += QLatin1Char('/');
    if (mdlFunctions::OfferToCreateFolder(sDir) == mdlFunctions::FolderOffer::Declined)
        return;
    mdlFunctions::ShellOpen(this, sDir);
}

// ---- list properties -----------------------------------------------------------------------

void frmMain::ShowItemsListProperties(platform::cTreeItem *node)
{
    if (!node)
        return;
    g_frmDirProperties *properties = Forms::get<g_frmDirProperties>();
    properties->txtFolderName->setText(node->Text());
    properties->lblContain->setText(cStatusBar1->PanelText(QStringLiteral("Items List Properties")));
    properties->txtPath->setPlainText(node->Key());
    properties->m_sNodeKey = node->Key();
    if (node->Text() == QLatin1String("Items Lists")) {
        Forms::unload<g_frmDirProperties>();
        return;
    }
    properties->bEditFolderName = true;
    properties->txtFolderName->setEnabled(true);
    properties->Show(platform::vbModeless);
}

void frmMain::lblListName_Click()
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || IsMainNode(node->Key()))
        return;
    m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("Items List Properties")));
}

// ---- CD drives as lists --------------------------------------------------------------------

qint32 frmMain::GetSelectedCDDriveIndex(const QString &) const
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || !CdRipperEngine1)
        return -1;
    const QString drive = GetCDNameNode(node->Key());
    qint32 index = 0;
    for (qint32 i = 0; i < CdRipperEngine1->DriveCount(); ++i)
        if (CdRipperEngine1->DriveName(i).left(2) == drive)
            index = i;
    return index;
}

void frmMain::LoadAudioCDTracks(const QString &drive)
{
    const QString insert = QStringLiteral("Insert an Audio CD to the CD drive.");
    SetMousePointer(platform::vbHourglass);
    const qint32 d = GetSelectedCDDriveIndex(drive);
    cGrid1->Clear();
    if (d < 0) {
        // no drive node to read
        ShowEmptyListHint(insert);
        DisplayGridInfoStatusBar();
        prgStatus->hide();
        SetMousePointer(platform::vbDefault);
        MsgBox(QStringLiteral("There is no CD in the drive."), vbOKOnly | vbInformation);
        return;
    }
    cGrid1->SetRedraw(false);
    if (CdRipperEngine1->SelectDrive(d)) {
        if (!CdRipperEngine1->IsAudioCD()) {
            cGrid1->Clear();
        } else {
            prgStatus->SetMax(CdRipperEngine1->TrackCount());
            prgStatus->show();
            CdTrackRows::AddTrackRows(cGrid1, CdRipperEngine1, drive,
                                      [this](qint32 track, qint32) { prgStatus->SetValue(track); });
        }
    }
    cGrid1->SetRedraw(true);
    if (cGrid1->Rows() > 0) {
        picEmptyMsg->hide();
        cGrid1->SetSelectedRow(g_bSelectTheLastItem ? cGrid1->Rows() : 1);
        cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
        DisplayGridInfoStatusBar();
        if (g_bAutoFreeDB)
            m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("FreeDB")));
    } else {
        ShowEmptyListHint(insert);
    }
    DisplayGridInfoStatusBar();
    prgStatus->hide();
    SetMousePointer(platform::vbDefault);
}

void frmMain::tmrCDs_Timer()
{
    platform::cTreeItem *root = mdlTree::g_nodAudioCDsRoot;
    if (!root || !CdRipperEngine1 || g_frmStat::Adding() || ItemMeasurer::Busy())
        return;
    const int n = root->ChildCount();
    for (int i = 1; i <= n; ++i) {
        const qint32 d = i - 1;
        const QString name = CdRipperEngine1->DriveName(d);
        const QString key = mdlTree::DriveNodeKey(name);
        if (!CdRipperEngine1->SelectDrive(d))
            continue;
        platform::cTreeItem *child = root->Child(i - 1);
        if (!child)
            continue;
        const bool selected = selectedKey() == key;
        if (CdRipperEngine1->TrackCount() > 0) {
            if (selected && cGrid1->Rows() == 0)
                cTreeView1_NodeClick(child);
            continue;
        }
        if (selected && cGrid1->Rows() > 0)
            cTreeView1_NodeClick(child);
        child->SetText(name.left(2));
    }
}

void frmMain::SelectFirstAudioCD()
{
    platform::cTreeItem *root = mdlTree::g_nodAudioCDsRoot;
    if (!root || !CdRipperEngine1)
        return;
    for (int i = 1; i <= root->ChildCount(); ++i) {
        if (CdRipperEngine1->SelectDrive(i - 1) && CdRipperEngine1->TrackCount() > 0) {
            cTreeView1_NodeClick(root->Child(i - 1));
            return;
        }
    }
}

void frmMain::CdRipperEngine1_Error(qint32 Code, const QString &Text)
{
    MsgBox(Text + QStringLiteral(" (") + QString::number(Code) + QStringLiteral(")"), vbOKOnly);
}
