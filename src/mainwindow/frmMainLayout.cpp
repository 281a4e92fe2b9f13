// The main window's layout: where each control goes at every size and view, the splitter bar
// between the lists tree and the files grid, the edition's skin and the notes panel.
#include "mainwindow/frmMain.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlWindowSkin.h"
#include "engines/LevelGraphView.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "platform/cToolbarHost.h"
#include "platform/cTreeView.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSlider>

using namespace mdlModes;
using namespace mdlOptions;

using platform::PixelsToTwips;
using platform::TwipsToPixels;

// ---- the arithmetic ------------------------------------------------------------------------

namespace frmMainLayout {

namespace {
// A negative width, which a window too narrow for the fixed margins can produce, is ignored, so
// the place keeps the width it had from the last arrangement or from Design; zero is accepted and
// collapses the control.
void setWidth(Place &p, qint64 value)
{
    if (value >= 0)
        p.Width = value;
}
// Same rule for heights: a negative result leaves the previous height in place.
void setHeight(Place &p, qint64 value)
{
    if (value >= 0)
        p.Height = value;
}
} // namespace

// Design-time places in twips, given as Left, Top, Width, Height. Form_Resize keeps its result in
// m_places and feeds it back, so these values only seed the first Arrange. Arrange never changes
// picResizer's height or picEmptyMsg's Top, so those keep the values set here.
Controls Design()
{
    Controls c;
    c.picTitle = {120, 120, 12615, 375};
    c.cToolbarHost1 = {120, 480, 11895, 600};
    c.picTitleProject = {120, 1200, 2535, 255};
    c.picTitleList = {2760, 1200, 9975, 255};
    c.cTreeView1 = {120, 1485, 2535, 4335};
    c.picResizer = {2650, 1200, 100, 20000};
    c.cGrid1 = {2760, 1485, 6855, 3255};
    c.picEmptyMsg = {4440, 2400, 3615, 735};
    c.cGridInfo = {9720, 1440, 3495, 1455};
    c.picPlayback = {9720, 3000, 3495, 1215};
    c.cSlider1 = {0, 80, 3285, 390};
    c.picList = {2880, 4920, 50000, 400};
    c.froControl = {2760, 5280, 10815, 1155};
    c.froTreeControl = {120, 6000, 2535, 500};
    // Form_Resize overwrites these two heights with measured ones before every Arrange.
    c.tlbrListHeight = 495;
    c.cStatusBarHeight = 375;
    return c;
}

Controls Arrange(Controls c, const View &v)
{
    // A minimized window keeps its places untouched, so restoring starts from the last full-size
    // layout.
    if (v.Minimized)
        return c;
    // 1. the lists tree and its splitter, as the edition wants them
    if (c.cTreeView1.Visible && v.IncTree == 0) {
        // Hiding zeroes both widths, so everything placed from the tree's right edge below moves
        // left to the tree's Left. IncTree values other than 0 and 1 leave the tree as it is.
        c.cTreeView1.Width = 0;
        c.picResizer.Width = 0;
        c.cTreeView1.Visible = c.picResizer.Visible = false;
    }
    if (!c.cTreeView1.Visible && v.IncTree == 1) {
        // Only a hidden tree is reset to the design width, so a width set with the splitter
        // survives later resizes while the tree stays shown.
        c.cTreeView1.Width = 2535;
        c.picResizer.Width = 100;
        c.cTreeView1.Visible = c.picResizer.Visible = true;
    }
    // 2, 3. graphs and menu style
    c.graphsVisible = v.DisplayAudioGraph;
    c.menuXPStyle = v.MenuXPStyle;
    // 4. title strip
    c.picTitle.Height = v.DisplayTitle ? 375 : 0;
    c.picTitle.Visible = v.DisplayTitle;
    // 5. info grid and player panel
    const qint64 side = v.DisplayPlayer ? 3495 : 0;
    // Hidden side panels get width 0, and the grid-width sum further down then gives their room to
    // the grid.
    c.cGridInfo.Width = c.picPlayback.Width = side;
    c.cGridInfo.Visible = c.picPlayback.Visible = v.DisplayPlayer;
    // 6 to 13: from the top down
    c.cToolbarHost1.Top = c.picTitle.Top + c.picTitle.Height + 40;
    c.picTitleProject.Top = c.picTitleList.Top = c.cToolbarHost1.Top + c.cToolbarHost1.Height;
    c.cGrid1.Top = c.cToolbarHost1.Top + c.cToolbarHost1.Height + c.picTitleList.Height + 20;
    c.cTreeView1.Top = c.cGrid1.Top;
    // Everything else stacked in the window is subtracted. For a height of 9000 with a 495 list
    // toolbar and a 375 status bar: 9000 - 1155 - 495 - 600 - 375 - 375 - 255 - 600 = 5145.
    setHeight(c.cGrid1,
              v.Height - c.froControl.Height - c.tlbrListHeight - c.cToolbarHost1.Height - c.picTitle.Height
                  - c.cStatusBarHeight - c.picTitleList.Height - 600);
    // Depends on the grid height just set, so it must come after it. The tree reaches down past
    // the file bar beside the control frame: 5145 + 1155 - 60 = 6240.
    setHeight(c.cTreeView1, c.cGrid1.Height + c.froControl.Height - 60);
    c.picList.Top = c.cGrid1.Top + c.cGrid1.Height;
    c.froTreeControl.Top = c.cTreeView1.Top + c.cTreeView1.Height - 40;
    setWidth(c.froTreeControl, c.cTreeView1.Width);
    c.froControl.Top = c.picList.Top + c.picList.Height;
    // 14 to 26: from the left across
    c.picTitle.Left = 100;
    // For a width of 12000 the title and toolbar get 11650.
    setWidth(c.picTitle, v.Width - 350);
    setWidth(c.cToolbarHost1, c.picTitle.Width);
    c.cTreeView1.Left = c.picTitle.Left + 20;
    // With the tree at Left 120, width 2535 and the resizer at 100, the grid starts at 2715. A
    // hidden tree gives 120 - 40 = 80.
    c.cGrid1.Left = c.cTreeView1.Left + c.cTreeView1.Width + c.picResizer.Width - 40;
    c.picResizer.Left = c.cTreeView1.Left + c.cTreeView1.Width + 20;
    setWidth(c.picTitleProject, c.cTreeView1.Width);
    c.picTitleList.Left = c.picList.Left = c.froControl.Left = c.cGrid1.Left;
    c.cGridInfo.Top = c.cGrid1.Top;
    setHeight(c.cGridInfo, c.cGrid1.Height - c.picPlayback.Height);
    // Set after cGrid1.Left and before cGridInfo.Left, which adds both. Continuing the example:
    // 11650 - 2535 - 3495 - 100 = 5520, so the info grid starts at 8235.
    setWidth(c.cGrid1, c.cToolbarHost1.Width - c.cTreeView1.Width - c.cGridInfo.Width - 100);
    c.cGridInfo.Left = c.cGrid1.Left + c.cGrid1.Width;
    c.picPlayback.Top = c.cGridInfo.Top + c.cGridInfo.Height;
    c.picPlayback.Left = c.cGridInfo.Left;
    const qint64 across = c.cGrid1.Width + c.cGridInfo.Width;
    setWidth(c.picList, across);
    setWidth(c.froControl, across);
    setWidth(c.picTitleList, across);
    c.cSlider1.Left = 100;
    // Inset 100 on both sides of the player panel: 3495 - 200 = 3295. With the panel hidden the
    // result is negative, so the slider keeps its last width.
    setWidth(c.cSlider1, c.picPlayback.Width - c.cSlider1.Left - 100);
    // Centres the hint over the grid. With Left 2715 and width 5520: 2715 + 2760 - 1807.5 =
    // 3667.5, rounded half to even gives 3668.
    c.picEmptyMsg.Left = platform::RoundHalfEven(double(c.cGrid1.Left) + double(c.cGrid1.Width) / 2.0
                                                 - double(c.picEmptyMsg.Width) / 2.0);
    return c;
}

// X is in the drop target's own twips. Drops under 1000 give the 1000 minimum. Otherwise, with the
// tree at Left 120, the width is simply X.
qint64 TreeWidthAfterTreeDrop(const Controls &c, qint64 X)
{
    return X >= 1000 ? c.cTreeView1.Left + X - 120 : 1000;
}

// A drop on the grid side adds the distance past that control's left edge to the tree's right
// edge. Width 2535, Left 120 and X 500 give 3095.
qint64 TreeWidthAfterGridDrop(const Controls &c, qint64 X)
{
    return c.cTreeView1.Width + c.cTreeView1.Left + X - 60;
}

} // namespace frmMainLayout

// ---- the window ----------------------------------------------------------------------------

void frmMain::Form_Resize()
{
    // Nothing is placed until the menu exists.
    if (!m_cMenu)
        return;
    frmMainLayout::View view;
    view.Width = Width();
    view.Height = Height();
    view.Minimized = WindowState() == platform::vbMinimized;
    view.DisplayTitle = g_bDisplayTitle;
    view.DisplayPlayer = g_bDisplayPlayer;
    view.DisplayAudioGraph = g_bDisplayAudioGraph;
    view.MenuXPStyle = g_bMenuXPStyle;
    view.IncTree = g_lIncTree;
    // Widget size hints are in pixels and Arrange works in twips, so both measured heights are
    // converted first. The status bar is never counted below 375 twips.
    m_places.tlbrListHeight = PixelsToTwips(tlbrList->sizeHint().height());
    m_places.cStatusBarHeight = PixelsToTwips(qMax(cStatusBar1->sizeHint().height(), TwipsToPixels(375)));
    m_places = frmMainLayout::Arrange(m_places, view);
    applyPlaces();
}

void frmMain::applyPlaces()
{
    const frmMainLayout::Controls &c = m_places;
    const auto place = [](QWidget *w, const frmMainLayout::Place &p) {
        // Every place is converted from twips to pixels only here, at the moment it is applied.
        w->setGeometry(TwipsToPixels(p.Left), TwipsToPixels(p.Top), TwipsToPixels(p.Width), TwipsToPixels(p.Height));
    };
    place(picTitle, c.picTitle);
    place(cToolbarHost1, c.cToolbarHost1);
    place(picTitleProject, c.picTitleProject);
    place(picTitleList, c.picTitleList);
    place(cTreeView1, c.cTreeView1);
    place(picResizer, c.picResizer);
    place(cGrid1, c.cGrid1);
    place(cGridInfo, c.cGridInfo);
    place(picPlayback, c.picPlayback);
    place(cSlider1, c.cSlider1);
    place(picList, c.picList);
    place(froControl, c.froControl);
    place(froTreeControl, c.froTreeControl);
    picTitle->setVisible(c.picTitle.Visible);
    cTreeView1->setVisible(c.cTreeView1.Visible);
    picResizer->setVisible(c.picResizer.Visible);
    cGridInfo->setVisible(c.cGridInfo.Visible);
    picPlayback->setVisible(c.picPlayback.Visible);
    // The graphs may not exist yet; only their visibility follows the layout.
    if (LevelGraphAmp && LevelGraphFreq) {
        LevelGraphAmp->setVisible(c.graphsVisible);
        LevelGraphFreq->setVisible(c.graphsVisible);
    }
    // the hint lives in the grid's viewport; its place is the window's
    const QPoint origin = cGrid1->viewport()->mapTo(this, QPoint(0, 0));
    // The layout's Left and Top are window coordinates, so the viewport's window offset is
    // subtracted to get the hint's position inside its parent.
    picEmptyMsg->move(TwipsToPixels(c.picEmptyMsg.Left) - origin.x(), TwipsToPixels(c.picEmptyMsg.Top) - origin.y());
    // the tools toolbar shows what fits in its frame and offers the rest behind its arrow
    tlbrRecorder->setMaximumWidth(qMax(0, froControl->width() - cToolbarHostRecorder->x() - 4));
    // The status bar ignores the twips places: it spans the full width at the bottom, with the
    // measured height.
    const int bar = TwipsToPixels(c.cStatusBarHeight);
    cStatusBar1->setGeometry(0, height() - bar, width(), bar);
    if (m_cMenu)
        m_cMenu->SetXPStyle(c.menuXPStyle);
}

// ---- the splitter --------------------------------------------------------------------------

void frmMain::cTreeView1_DragDrop(qint64 X)
{
    // Form_Resize runs a full Arrange so every control follows the new tree width.
    m_places.cTreeView1.Width = frmMainLayout::TreeWidthAfterTreeDrop(m_places, X);
    Form_Resize();
}

void frmMain::cGrid1_DragDrop(qint64 X)
{
    m_places.cTreeView1.Width = frmMainLayout::TreeWidthAfterGridDrop(m_places, X);
    Form_Resize();
}

bool frmMain::splitterEvent(QEvent *event)
{
    // the bar is dragged as an outline and dropped on a control, which decides the tree's width
    switch (event->type()) {
    // Only the left button starts a drag. Other presses fall through to normal handling.
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // Created once, parented to the window, and reused for every drag.
        if (!m_splitterBand)
            m_splitterBand = new QRubberBand(QRubberBand::Line, this);
        // Covers the resizer from its top down to the window's bottom, at least 3 pixels wide so
        // it stays visible.
        m_splitterBand->setGeometry(picResizer->x(), picResizer->y(), qMax(picResizer->width(), 3),
                                    height() - picResizer->y());
        m_splitterBand->show();
        return true;
    }
    case QEvent::MouseMove:
        if (m_splitterBand && m_splitterBand->isVisible()) {
            // The outline only moves across, centred on the cursor, and keeps its vertical
            // position.
            const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            m_splitterBand->move(at.x() - m_splitterBand->width() / 2, m_splitterBand->y());
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_splitterBand && m_splitterBand->isVisible()) {
            m_splitterBand->hide();
            // Hidden before the drop so the band itself is not the widget found under the cursor.
            splitterDropped(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    default: return false;
    }
}

void frmMain::splitterDropped(const QPoint &globalPos)
{
    // Controls that count as tree side or grid side. Their own X, not the window's, goes into the
    // width formulas.
    const QList<QWidget *> treeRule = {cTreeView1, lblProjects, picTitleProject, tlbrProjectsHost};
    const QList<QWidget *> gridRule = {cGrid1,      cSlider1, cToolbarHostRecorder, froControl,
                                       lblListName, picList,  picTitleList};
    // Walks from the widget under the cursor up through its parents, and the first listed one
    // decides. A drop on the empty-list hint, on no listed control, or outside the application
    // leaves the width unchanged.
    for (QWidget *w = QApplication::widgetAt(globalPos); w && w != this; w = w->parentWidget()) {
        if (w == picEmptyMsg)
            return;
        // X is taken relative to the widget being tested at this step of the walk.
        const qint64 X = PixelsToTwips(w->mapFromGlobal(globalPos).x());
        if (treeRule.contains(w)) {
            cTreeView1_DragDrop(X);
            return;
        }
        if (gridRule.contains(w)) {
            cGrid1_DragDrop(X);
            return;
        }
    }
}

// ---- skin and notes ------------------------------------------------------------------------

bool frmMain::SetAppView()
{
    // Background colours are always painted. Pictures are painted only when their option names
    // one.
    mdlWindowSkin::PaintBackColor({this, froControl, cToolbarHostRecorder, cToolbarHost1, tlbrProjectsHost, picResizer,
                                   froTreeControl, cStatusBar1, cGridInfo, cSlider1});
    // With a back picture set, the toolbar picture also becomes the info grid's base brush.
    if (!g_sBackPicture.isEmpty()) {
        mdlWindowSkin::PaintBackPicture({this, picResizer});
        picToolBarJPGPicHolder->setPixmap(mdlWindowSkin::LoadPicture(g_sToolbarPicture));
        QPalette info = cGridInfo->palette();
        info.setBrush(QPalette::Base, picToolBarJPGPicHolder->pixmap());
        cGridInfo->setPalette(info);
    }
    if (!g_sTitlePicture.isEmpty())
        mdlWindowSkin::PaintTitlePicture(picTitle);
    if (!g_sToolbarPicture.isEmpty())
        picToolBarJPGPicHolder->setPixmap(mdlWindowSkin::LoadPicture(g_sToolbarPicture));
    return true;
}

QString frmMain::GetNotesToStatus() const
{
    const QString file = platform::ProgramFolder() + QStringLiteral("Notes");
    const QString empty = QStringLiteral("Notes [ Empty ]");
    // A missing file, an empty one, or one holding only a single CRLF all show as Empty.
    if (!QFile::exists(file))
        return empty;
    QString text = mdlFunctions::ReadTextFile(file);
    if (text.isEmpty() || text == QLatin1String("\r\n"))
        return empty;
    // Only CRLF pairs become spaces, so a multi-line note fits on one status line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Up to 36 characters are shown whole. Longer text is cut to 35 and followed by "...".
    if (text.size() < 37)
        return QStringLiteral("Notes [ ") + text + QStringLiteral(" ]");
    return QStringLiteral("Notes [ ") + text.left(35) + QStringLiteral("...") + QStringLiteral(" ]");
}

void frmMain::ShowNotesStatus()
{
    // The panel is found by its key, "Notes", and gets the text built above.
    cStatusBar1->SetPanelText(QStringLiteral("Notes"), GetNotesToStatus());
}
