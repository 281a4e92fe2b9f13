// The main window's controls, its load and its unload.
#include "mainwindow/frmMain.h"

#include "app/RegistryRoutines.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOnTop.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/CdRipperEngine.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/LevelGraphView.h"
#include "engines/PlayerEngine.h"
#include "lists/ItemsListSync.h"
#include "lists/ListFileLock.h"
#include "lists/ListNodeEditor.h"
#include "lists/mdlTree.h"
#include "mainwindow/JobLaunch.h"
#include "mainwindow/frmMainImages.h"
#include "platform/ColorValue.h"
#include "platform/CommandLine.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/OwnFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cImageList.h"
#include "platform/cReBar.h"
#include "platform/cStatusBar.h"
#include "platform/cSysTray.h"
#include "platform/cToolbar.h"
#include "platform/cToolbarHost.h"
#include "platform/cTreeView.h"
#include "studio/g_frmWaveTTS.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSessionManager>
#include <QSlider>
#include <QTimer>

using namespace mdlModes;
using namespace mdlOptions;

using platform::Forms;
using platform::MoveTwips;
using platform::PixelsToTwips;
using platform::TwipsToPixels;

namespace {

// Makes a plain frame; a valid colour gives it a filled background in that colour, while the
// default invalid QColor keeps the parent's look with no fill.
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

// Makes a Tahoma label at the given point size and fits it to its text with adjustSize, so callers
// place it with MoveTwips by position only. An invalid colour keeps the palette's text colour.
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

// A stored number of twips: a text that is no number counts as 0.
qint64 wholeNumber(const QString &text)
{
    // Reads the text as a whole number first; otherwise as a decimal rounded half to even, e.g.
    // "13140.5" gives 13140 and "13141.5" gives 13142. A decimal outside about ±9.2e18 stays out
    // of qint64 range and gives 0, as does "abc".
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        return n;
    const double d = t.toDouble(&ok);
    return ok && d > -9.2e18 && d < 9.2e18 ? platform::RoundHalfEven(d) : 0;
}

} // namespace

// Order matters here: the image lists are filled before buildControls, which reads imgMenu's icons
// for the tree. The timers and signal connections come after buildControls, because they need
// cGrid1, cTreeView1, the toolbars and the status bar to exist. buildPlayer runs last, after the
// engines are made.
frmMain::frmMain() : m_listSync(std::make_unique<ItemsListSync>())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    // a save, rename or removal that waits for another copy's turn says so in the status bar
    ListFileLock::SetWaitNotice(this, [this](bool waiting, bool got) { listLockWait(waiting, got); });

    // The image lists have no Qt parent; the destructor deletes them.
    imgGrid = new platform::cImageList;
    imgMenu = new platform::cImageList;
    imgPlayer = new platform::cImageList;
    imgGeneral = new platform::cImageList;
    frmMainImages::Fill(*imgGrid, frmMainImages::List::Grid);
    frmMainImages::Fill(*imgMenu, frmMainImages::List::Menu);
    frmMainImages::Fill(*imgPlayer, frmMainImages::List::Player);
    frmMainImages::Fill(*imgGeneral, frmMainImages::List::General);

    buildControls();

    // tmrCDs repeats every 5 s but is not started here. tmrRemove and tmrStartSwitches are single
    // shots of 50 ms and 200 ms; the second is started at the end of Form_Load.
    tmrCDs = new QTimer(this);
    tmrCDs->setInterval(5000);
    tmrRemove = new QTimer(this);
    tmrRemove->setInterval(50);
    tmrRemove->setSingleShot(true);
    tmrStartSwitches = new QTimer(this);
    tmrStartSwitches->setInterval(200);
    tmrStartSwitches->setSingleShot(true);
    connect(tmrRemove, &QTimer::timeout, this, &frmMain::tmrRemove_Timer);
    connect(tmrCDs, &QTimer::timeout, this, &frmMain::tmrCDs_Timer);
    connect(tmrStartSwitches, &QTimer::timeout, this, &frmMain::tmrStartSwitches_Timer);

    m_cMenu = new platform::cContextMenu(this);
    cSysTray1 = new platform::cSysTray(this);
    connect(m_cMenu, &platform::cContextMenu::Click, this, &frmMain::m_cMenu_Click);
    // A left click on the tray icon reaches cSysTray1_IconClick as button 1 and a right click as
    // button 2.
    connect(cSysTray1, &platform::cSysTray::IconClick, this, [this] { cSysTray1_IconClick(1); });
    connect(cSysTray1, &platform::cSysTray::IconRightClick, this, [this] { cSysTray1_IconClick(2); });
    connect(cGrid1, &platform::cGrid::SelectionChange, this, &frmMain::cGrid1_SelectionChange);
    connect(cGrid1, &platform::cGrid::RedrawNeeded, this, &frmMain::cGrid1_RedrawNeeded);
    // The grid reports the mouse in pixels; cGrid1_MouseDown works in twips, so the position is
    // converted here.
    connect(cGrid1, &platform::cGrid::MouseDown, this, [this](int button, int shift, int x, int y) {
        cGrid1_MouseDown(button, shift, PixelsToTwips(x), PixelsToTwips(y));
    });
    connect(cGrid1, &platform::cGrid::DblClick, this, &frmMain::cGrid1_DblClick);
    // The info grid's double-click drops its row and column; cGridInfo_DblClick takes neither.
    connect(cGridInfo, &platform::cGrid::DblClick, this, [this](int, int) { cGridInfo_DblClick(); });
    connect(cTreeView1, &platform::cTreeView::NodeClick, this, &frmMain::cTreeView1_NodeClick);
    // the items-list commands at the mouse (or the menu key) over the tree
    connect(cTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is relative to the tree's viewport, so it is mapped to screen coordinates
        // before the menu opens at the "New Items List" entry's index.
        const QPoint at = cTreeView1->viewport()->mapToGlobal(pos);
        m_cMenu->Popup(at.x(), at.y(), m_cMenu->IndexOfKey(QStringLiteral("New Items List")));
    });
    connect(cStatusBar1, &platform::cStatusBar::PanelClick, this, &frmMain::cStatusBar1_PanelClick);
#ifndef QT_NO_SESSIONMANAGER
    // the session ends: a change no save could write is saved first, asking only where the session lets it
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        // Without interaction the save runs without a question; release hands interaction back to
        // the session manager only when it was allowed.
        const bool canAsk = manager.allowsInteraction();
        SaveUnsavedList(false, canAsk);
        if (canAsk)
            manager.release();
    });
#endif
    connect(tlbrTop, &platform::cToolbar::ButtonClick, this, &frmMain::tlbrTop_ButtonClick);
    connect(tlbrTop, &platform::cToolbar::ButtonDropDown, this, &frmMain::tlbrTop_ButtonDropDown);
    connect(tlbrProjects, &platform::cToolbar::ButtonClick, this, &frmMain::tlbrProjects_ButtonClick);
    connect(tlbrList, &platform::cToolbar::ButtonClick, this, &frmMain::tlbrList_ButtonClick);
    connect(tlbrRecorder, &platform::cToolbar::ButtonClick, this, &frmMain::tlbrRecorder_ButtonClick);
    connect(tlbrPlayButtons, &platform::cToolbar::ButtonClick, this, &frmMain::tlbrPlayButtons_ButtonClick);

    // An engine can come back null: the ripper's Error signal is connected only when one exists,
    // and Form_Unload checks all three engines before releasing them.
    ConverterEngine1 = Engines::NewConverterEngine(this);
    CdRipperEngine1 = Engines::NewCdRipperEngine(this);
    PlayerEngine1 = Engines::NewPlayerEngine(this);
    if (CdRipperEngine1)
        connect(CdRipperEngine1, &CdRipperEngine::Error, this, &frmMain::CdRipperEngine1_Error);
    buildPlayer();
}

// The wait notice set in the constructor holds a lambda that captures this, so it is dropped
// before anything else is torn down.
frmMain::~frmMain()
{
    ListFileLock::DropWaitNotice(this);
    Form_Terminate();
    delete imgGrid;
    delete imgMenu;
    delete imgPlayer;
    delete imgGeneral;
}

void frmMain::buildControls()
{
    // The list and tree title strips take the palette's Dark colour; the top title strip has a
    // fixed blue.
    const QColor workspace = QApplication::palette().color(QPalette::Dark);
    picTitle = makeFrame(this, QColor(0x6b, 0x8c, 0xb8));
    lblTitle = makeLabel(picTitle, QString(), Qt::white, true, 9.75);
    MoveTwips(lblTitle, 120, 60);

    cToolbarHost1 = new platform::cToolbarHost(this);
    tlbrTop = new platform::cToolbar(cToolbarHost1);
    picToolBarJPGPicHolder = new QLabel(cToolbarHost1);
    MoveTwips(picToolBarJPGPicHolder, 4080, 120, 2055, 495);
    picToolBarJPGPicHolder->hide();

    picTitleProject = makeFrame(this, workspace);
    lblProjects = makeLabel(picTitleProject, QStringLiteral("Items Lists"), Qt::white);
    MoveTwips(lblProjects, 120, 15);
    picTitleList = makeFrame(this, workspace);
    lblListName = makeLabel(picTitleList, QStringLiteral("New Items List"), Qt::white);
    MoveTwips(lblListName, 120, 15, 3840, 315);
    lblListName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblListName->setCursor(Qt::PointingHandCursor);
    // The event filter turns a mouse release on this label into lblListName_Click.
    lblListName->installEventFilter(this);

    cTreeView1 = new platform::cTreeView(this);
    // The row height of 18 * 15 = 270 twips is also given to the node editor, so an in-place
    // rename box matches the row it covers.
    cTreeView1->SetItemHeight(TwipsToPixels(18 * 15));
    // in-place renames go through cTreeView1_AfterLabelEdit before a node takes the typed text
    auto *nodeEditor = new ListNodeEditor(TwipsToPixels(18 * 15), cTreeView1);
    cTreeView1->setItemDelegate(nodeEditor);
    // Clicks and keys never start editing; a rename starts only from code.
    cTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(nodeEditor, &ListNodeEditor::LabelEdited, this, &frmMain::listNodeEdited);
    QList<QIcon> treeIcons;
    for (int i = 0; i < imgMenu->Count(); ++i)
        treeIcons << imgMenu->Icon(i);
    cTreeView1->SetImageList(treeIcons);

    picResizer = makeFrame(this);
    // The splitter bar's mouse events go through the event filter to splitterEvent.
    picResizer->setCursor(Qt::SplitHCursor);
    picResizer->installEventFilter(this);

    cGrid1 = new platform::cGrid(this);
    cGridInfo = new platform::cGrid(this);
    // The filter on cGrid1 itself only catches the keyboard context-menu key; drops are taken on
    // its viewport below.
    cGrid1->installEventFilter(this);

    // The empty-list hint is a child of the grid's viewport, so it sits over the rows area. It is
    // 3615 by 735 twips and hidden at start.
    picEmptyMsg = makeFrame(cGrid1->viewport(), Qt::white);
    lblEmptylist = makeLabel(picEmptyMsg, QStringLiteral("Empty list."));
    lblAddorDrag =
        makeLabel(picEmptyMsg, QStringLiteral("Add or Drag and Drop audio files to here."), QColor(0x80, 0x80, 0x80));
    picEmptyMsg->resize(TwipsToPixels(3615), TwipsToPixels(735));
    MoveTwips(lblEmptylist, 120, 120);
    MoveTwips(lblAddorDrag, 120, 400);
    picEmptyMsg->hide();
    // files dropped from the file manager, on the grid or on the empty-list hint
    for (QWidget *w : {static_cast<QWidget *>(cGrid1->viewport()), static_cast<QWidget *>(picEmptyMsg),
                       static_cast<QWidget *>(lblEmptylist), static_cast<QWidget *>(lblAddorDrag)}) {
        w->setAcceptDrops(true);
        w->installEventFilter(this);
    }
    // The grid accepts drops as well as its viewport; the DragEnter, DragMove and Drop handling
    // runs in eventFilter for the four widgets above.
    cGrid1->setAcceptDrops(true);

    // the player panel: position slider, player buttons, time labels
    picPlayback = makeFrame(this, Qt::white);
    cSlider1 = new QSlider(Qt::Horizontal, picPlayback);
    // The slider's range starts at 0 to 1.
    cSlider1->setRange(0, 1);
    MoveTwips(cSlider1, 0, 80, 3285, 390);
    cToolbarHostPlayer = new platform::cToolbarHost(picPlayback);
    MoveTwips(cToolbarHostPlayer, 60, 645, 2055, 480);
    tlbrPlayButtons = new platform::cToolbar(cToolbarHostPlayer);
    picPlayTime = makeFrame(picPlayback, Qt::white);
    MoveTwips(picPlayTime, 1880, 480, 1575, 180);
    // Both time labels start at "0:00:00", in bold 6.75 point dark grey.
    lblCurrentPositionSec = makeLabel(picPlayTime, QStringLiteral("0:00:00"), QColor(0x40, 0x40, 0x40), true, 6.75);
    lbTotalLengthSec = makeLabel(picPlayTime, QStringLiteral("0:00:00"), QColor(0x40, 0x40, 0x40), true, 6.75);
    MoveTwips(lblCurrentPositionSec, 120, 0);
    MoveTwips(lbTotalLengthSec, 840, 0);

    // the files-list toolbar in its band, under the grid
    picList = makeFrame(this);
    rbrList = new platform::cReBar(picList);
    tlbrList = new platform::cToolbar(picList);

    froControl = makeFrame(this);
    froControl->setFrameShape(QFrame::StyledPanel);
    cToolbarHostRecorder = new platform::cToolbarHost(froControl);
    MoveTwips(cToolbarHostRecorder, 120, 240, 1575, 855);
    tlbrRecorder = new platform::cToolbar(cToolbarHostRecorder);

    froTreeControl = makeFrame(this);
    froTreeControl->setFrameShape(QFrame::StyledPanel);
    tlbrProjectsHost = new platform::cToolbarHost(froTreeControl);
    MoveTwips(tlbrProjectsHost, 60, 120, 2295, 315);
    tlbrProjects = new platform::cToolbar(tlbrProjectsHost);

    cStatusBar1 = new platform::cStatusBar(this);
    // over the panels while a list or a disc loads
    prgStatus = new platform::ProgressBarControl(cStatusBar1);
    MoveTwips(prgStatus, 2040, 75, 2660, 285);
    prgStatus->hide();

    // every drop target of the splitter bar, and the tree over the frame below it
    froTreeControl->raise();
    // The controls are placed from the design layout, in twips, and m_places keeps that layout for
    // Places().
    m_places = frmMainLayout::Design();
    applyPlaces();
}

// Made on the first call with HKEY_LOCAL_MACHINE and the settings root. Form_Unload resets it, so
// a later call makes a fresh one with no Subkey set.
RegistryRoutines &frmMain::registry()
{
    if (!m_oRegistry) {
        m_oRegistry = std::make_unique<RegistryRoutines>();
        m_oRegistry->hkey = HKEY_LOCAL_MACHINE;
        m_oRegistry->KeyRoot = mdlModes::SettingsRoot();
    }
    return *m_oRegistry;
}

// The numbered steps run in this order: settings first, then colours, icons, grids, status bar,
// menus, toolbars and caption. The tree is built next and a first node is opened, then the start
// switches are armed and the size is restored. RestoreWindowSize relies on Subkey being set to
// "General" just before it.
void frmMain::Form_Load()
{
    // 1. settings
    registry();
    // 2 to 4. colours: the title strip, the level graphs and the status progress bar
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    SetPlayerColors();
    QPalette bar = prgStatus->palette();
    // The status progress bar's fill takes the application colour from the options.
    bar.setColor(QPalette::Highlight, platform::ColorFromValue(g_lAppColor));
    prgStatus->setPalette(bar);
    // 5. tray icon
    const QString iconFile = platform::ProgramFolder() + QStringLiteral("SysIcon/systrayicon.ico");
    // A "SysIcon/systrayicon.ico" in the program folder overrides the built-in "AAA" icon for the
    // tray.
    const QIcon trayIcon =
        QFile::exists(iconFile) ? QIcon(iconFile) : mdlSetFormIcon32::LoadResourceIcon(QStringLiteral("AAA"));
    cSysTray1->ShowIcon(trayIcon, g_sProductName + QLatin1Char(' ') + g_sVersion);
    // 6. window icon
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("AAA"), true);
    // 7, 8. grids
    SetGridColumns(cGrid1);
    SetGridInfoColumns();
    // 9. status bar
    cStatusBar1->SetImageList(imgMenu);
    // Panels are addressed by their keys ("Main", "Notes" and so on) in later SetPanelText calls;
    // "Main" starts as "Ready.".
    cStatusBar1->AddPanel(QStringLiteral("Main"), 120, 47, QString());
    cStatusBar1->AddPanel(QStringLiteral("Items List Properties"), 180, -1, QString());
    cStatusBar1->AddPanel(QStringLiteral("Notes"), 250, 8, GetNotesToStatus(), QStringLiteral("Notes"));
    cStatusBar1->AddPanel(QStringLiteral("Master Volume"), 64, 79, QStringLiteral("Master Volume"));
    cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
    // 10, 11. menus and skin
    SetMenus();
    SetAppView();
    // 12 to 20. toolbars
    buildToolbars();
    // 21. caption
    SetCaption(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblTitle->setText(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblTitle->adjustSize();
    DisplayGridInfoStatusBar();
    // 22, 23. the lists tree and its first list
    setTree();
    // With g_lIncItemsList set to 1, the first items list is opened, or, when there is none, the
    // "New Items List" command makes one. Otherwise the first audio CD node is opened if there is
    // any; if not, no node is opened.
    if (g_lIncItemsList == 1) {
        if (mdlTree::g_nodItemsListsRoot && mdlTree::g_nodItemsListsRoot->ChildCount() > 0)
            cTreeView1_NodeClick(mdlTree::g_nodItemsListsRoot->FirstChild());
        else
            m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("New Items List")));
    } else if (mdlTree::g_nodAudioCDsRoot && mdlTree::g_nodAudioCDsRoot->ChildCount() > 0) {
        cTreeView1_NodeClick(mdlTree::g_nodAudioCDsRoot->FirstChild());
    }
    // the start switches act once the window is up (or in the tray)
    tmrStartSwitches->start();
    // 24. size
    registry().Subkey = QStringLiteral("General");
    RestoreWindowSize();
    CenterOnScreen();
}

void frmMain::RestoreWindowSize()
{
    RegistryRoutines &reg = registry();
    // A missing width reads as 13140, but a stored width under 3000 becomes 13740; a height under
    // 1000 becomes 7440. For example, a stored "2500" or "abc" (read as 0) gives a width of 13740.
    const qint64 width = wholeNumber(reg.GetRegistryValue(QStringLiteral("lWidth"), 13140).toString());
    const qint64 height = wholeNumber(reg.GetRegistryValue(QStringLiteral("lHeight"), 7440).toString());
    SetOuterSize(width < 3000 ? 13740 : width, height < 1000 ? 7440 : height);
}

// The timer re-arms itself every 200 ms while a list is being loaded or written after an add. Only
// then is the command line read, once. The whole line, lower-cased, must equal the switch, so a
// line holding other arguments triggers neither command.
void frmMain::tmrStartSwitches_Timer()
{
    // a list the user opened at once is loaded first
    if (listWorkUnderWay()) {
        tmrStartSwitches->start();
        return;
    }
    tmrStartSwitches->stop();
    const QString line = platform::CommandLine().toLower();
    if (line == QLatin1String("-addfiles"))
        m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("Add Files")));
    else if (line == QLatin1String("-addaudiocd"))
        SelectFirstAudioCD();
}

void frmMain::Form_Terminate()
{
    // This also runs from the destructor.
    mdlMain::DisableGPFaultBox();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first; Form_Resize then lays the controls out for the new
    // size.
    Form::resizeEvent(event);
    Form_Resize();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // splitterEvent gets the first chance; an event it does not consume goes on to the base
    // filter.
    if (watched == picResizer)
        return splitterEvent(event) || platform::Form::eventFilter(watched, event);
    if (watched == lblListName) {
        // The click fires on release and the event is not consumed, so the label still sees it.
        if (event->type() == QEvent::MouseButtonRelease)
            lblListName_Click();
        return platform::Form::eventFilter(watched, event);
    }
    if (watched == cGrid1) {
        // the menu key over the grid: the files-list menu at the selected row
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard && cGrid1->Rows() > 0) {
            const QRect cell = cGrid1->visualRect(cGrid1->currentIndex());
            const QPoint at = cGrid1->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0));
            m_cMenu->Popup(at.x(), at.y(), m_cMenu->IndexOfKey(QStringLiteral("MarkUnmark All")));
            return true;
        }
        return platform::Form::eventFilter(watched, event);
    }
    // The objects left are the drop targets: the grid's viewport, the hint frame and its two
    // labels. Drags are accepted only when they carry URLs.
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
        // A drop is accepted as it stands and handed to cGrid1_OLEDragDrop; drags without URLs
        // were already turned away at DragEnter.
        drop->acceptProposedAction();
        cGrid1_OLEDragDrop(drop->mimeData());
        return true;
    }
    default: break;
    }
    return platform::Form::eventFilter(watched, event);
}

// ---- unload --------------------------------------------------------------------------------

void frmMain::EndUnasked()
{
    // The flag is set before Unload so Form_Unload skips the exit question and saves without
    // asking. A true result means the unload went ahead.
    m_bEndUnasked = true;
    if (Unload())
        return; // its end ends the event loop
    // already unloading, its question open: the change is saved here, and the event loop (the
    // question's too) ends
    SaveUnsavedList(true, false);
    QCoreApplication::exit(0);
}

void frmMain::Form_Unload(bool &cancel)
{
    // g_bUnloading is set before the question and reset when the answer is not Yes, which keeps
    // the window open.
    mdlMain::g_bUnloading = true;
    if (g_bConfirmExit && !m_bEndUnasked) {
        const QString question = QStringLiteral("Are you sure you want to exit '") + g_sProductName + QLatin1Char(' ')
            + g_sVersion + QStringLiteral("' ?");
        if (MsgBox(question, vbYesNo | vbInformation, g_sProductName) != vbYes) {
            cancel = true;
            mdlMain::g_bUnloading = false;
            return;
        }
    }
    // from here on the unload runs to its end
    bool onTop = false;
    // onTop is false, so the window is taken off always-on-top before it closes.
    mdlOnTop::SetFormOnTop(this, onTop);
    // Playback stops before the list may be emptied and saved.
    StopAction();
    // only an items list is emptied: never a CD drive's tracks, never a root node
    if (g_bClearOnExit && selectedNodeIsItemsList())
        DoClearTheList();
    SaveUnsavedList(true, !m_bEndUnasked);
    // a window's unload may wait in an event loop, in which one unloaded before it can go
    QList<QPointer<platform::Form>> forms;
    for (platform::Form *form : Forms::all())
        forms << form;
    for (const QPointer<platform::Form> &form : forms)
        if (form && form != this)
            form->Unload();
    // The temporary files are removed only after every other window has unloaded, so no window
    // still uses them.
    QFile::remove(JobLaunch::EditorTempFile());
    QFile::remove(g_frmWaveTTS::SpeechTempFile());
    platform::LeaveOwnFolders();
    if (PlayerEngine1)
        PlayerEngine1->Release();
    LevelGraphAmp->Release();
    LevelGraphFreq->Release();
    if (ConverterEngine1)
        ConverterEngine1->Release();
    if (CdRipperEngine1)
        CdRipperEngine1->Release();
    // the size at this moment, height first, also when minimized or in the tray
    RegistryRoutines &reg = registry();
    reg.Subkey = QStringLiteral("General");
    // The size is written under "General", where RestoreWindowSize reads it on the next start.
    reg.SetRegistryValue(QStringLiteral("lHeight"), Height(), 1);
    reg.SetRegistryValue(QStringLiteral("lWidth"), Width(), 1);
    // The registry object is freed here; any later registry() call builds a new one.
    m_oRegistry.reset();
    cSysTray1->RemoveIcon();
}
