// The job window: its controls, their places, its load, its pages and its unload guard.
#include "convert/JobForm.h"

#include "app/frmOptions.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlSupportedDestination.h"
#include "app/mdlWindowSkin.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cImageList.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using platform::MoveTwips;

namespace {

// Places in twips within the client area (the design size less the frame).
constexpr qint64 kFrameWidth = 90;
constexpr qint64 kFrameHeight = 210;
// The gap from the client edges to the full-width controls; the buttons keep the same 120 twips
// between each other.
constexpr qint64 kMargin = 120;
constexpr qint64 kButtonWidth = 1215;
constexpr qint64 kButtonHeight = 375;
constexpr qint64 kStatusHeight = 330;

// A page starts hidden and borderless; Form_Load lays it over the pane and shows only the settings
// page.
QFrame *page(QWidget *parent, const char *name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::NoFrame);
    p->setVisible(false);
    return p;
}

// The bar shows its percentage as text; Form_Load colours both the bar and that text.
platform::ProgressBarControl *bar(QWidget *parent, const char *name)
{
    auto *b = new platform::ProgressBarControl(parent);
    b->setObjectName(QLatin1String(name));
    b->setTextVisible(true);
    return b;
}

// Auto-default is off so a button that takes focus does not become the one Enter presses;
// cmdConvert is made the default below.
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds every shared control in twips from the client's top-left, then the settings and events
// pages, then the signal wiring; tabs, colours, list contents and position wait for Form_Load. For
// example, width 7000 and height 6000 give a 6910 by 5790 client and buttonTop = 5790 - 330 - 120
// - 375 = 4965, so the tab area runs from 1980 down to 4845.
JobForm::JobForm(const QString &caption, const QString &icon, const QString &settingsTab, SettingsElements elements,
                 qint64 width, qint64 height, qint64 settingsTop)
    : m_elements(elements), m_sIcon(icon), m_sSettingsTab(settingsTab), m_settingsTop(settingsTop)
{
    const qint64 w = width - kFrameWidth;
    const qint64 h = height - kFrameHeight;
    SetCaption(caption);
    SetUpDialog(w, h);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, w, caption);
    // Sized to its caption text before Form_Load paints the strip.
    lblTitle->adjustSize();

    lblFilesToConvert = new QLabel(QStringLiteral("Files: 0/15"), this);
    lblFilesToConvert->setObjectName(QStringLiteral("lblFilesToConvert"));
    MoveTwips(lblFilesToConvert, kMargin, 600, w / 2, 255);
    lblTimeLeft = new QLabel(QStringLiteral("Time Left: 00:00:00"), this);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    lblTimeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts at the middle and ends one margin from the right edge, taking the half that the files
    // label leaves free.
    MoveTwips(lblTimeLeft, w / 2, 600, w / 2 - kMargin, 255);
    prgTotal = bar(this, "prgTotal");
    MoveTwips(prgTotal, kMargin, 885, w - 2 * kMargin, 285);
    lblCurrentTrack = new QLabel(QStringLiteral("Ready."), this);
    lblCurrentTrack->setObjectName(QStringLiteral("lblCurrentTrack"));
    MoveTwips(lblCurrentTrack, kMargin, 1260, w - 2 * kMargin, 255);
    prgCurrnet = bar(this, "prgCurrnet");
    MoveTwips(prgCurrnet, kMargin, 1545, w - 2 * kMargin, 285);

    // the tab strip over a framed pane; the pages lie on the pane's client area
    const qint64 tabTop = 1980;
    // The button row sits 120 twips above the status bar, and the tab area ends another 120 above
    // the buttons.
    const qint64 buttonTop = h - kStatusHeight - 120 - kButtonHeight;
    cTabControl1 = new platform::cTabControl(this);
    cTabControl1->setDrawBase(false);
    cTabControl1->setExpanding(false);
    m_pane = new QFrame(this);
    m_pane->setFrameShape(QFrame::StyledPanel);
    // The pane must exist before this call, which moves it together with the strip.
    PlaceTabControl(kMargin, tabTop, w - 2 * kMargin, buttonTop - 120 - tabTop);
    TabSettings = page(this, "TabSettings");
    TabEvents = page(this, "TabEvents");
    TabLog = page(this, "TabLog");

    txtLog = new QPlainTextEdit(TabLog);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setFrameShape(QFrame::NoFrame);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Kept hidden here: it holds the job rows that the loop works through.
    cGrid1 = new platform::cGrid(this);
    cGrid1->setObjectName(QStringLiteral("cGrid1"));
    cGrid1->setVisible(false);

    QFont bold = font();
    bold.setBold(true);
    cmdConvert = button(QStringLiteral("Convert"), this);
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    cmdConvert->setFont(bold);
    cmdConvert->setDefault(true);
    cmdAbort = button(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdExit = button(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Right-aligns the three buttons: for example, w = 6910 gives left = 6910 - 120 - 3645 - 240 =
    // 2905, then 4240 and 5575, so Exit ends at 6790, one margin from the edge.
    qint64 left = w - kMargin - 3 * kButtonWidth - 2 * 120;
    for (QPushButton *b : {cmdConvert, cmdAbort, cmdExit}) {
        MoveTwips(b, left, buttonTop, kButtonWidth, kButtonHeight);
        left += kButtonWidth + 120;
    }

    cStatusBar1 = new platform::cStatusBar(this);
    cStatusBar1->setSizeGripEnabled(false);
    MoveTwips(cStatusBar1, 0, h - kStatusHeight, w, kStatusHeight);

    Timer1 = new QTimer(this);
    // One tick a second, the unit the time-left counters count in; the timer is not started here.
    Timer1->setInterval(1000);

    // The pages created above must exist first, since they are the parents of everything these
    // place.
    buildSettingsPage();
    buildEventsPage();

    connect(cTabControl1, &platform::cTabControl::TabClick, this, &JobForm::cTabControl1_TabClick);
    connect(cmdConvert, &QPushButton::clicked, this, &JobForm::cmdConvert_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &JobForm::cmdAbort_Click);
    connect(cmdExit, &QPushButton::clicked, this, &JobForm::cmdExit_Click);
    connect(Timer1, &QTimer::timeout, this, &JobForm::Timer1_Timer);
    // Wired last, once both pages have built the controls it connects.
    connectPages();
}

JobForm::~JobForm() = default;

void JobForm::PlaceTabControl(qint64 left, qint64 top, qint64 width, qint64 height)
{
    // Falls back to 24 pixels when the strip reports no preferred height.
    const qint64 tabHeight =
        platform::PixelsToTwips(cTabControl1->sizeHint().height() > 0 ? cTabControl1->sizeHint().height() : 24);
    MoveTwips(cTabControl1, left, top, width, tabHeight);
    // The pane starts 15 twips above the strip's bottom so its top frame edge meets the tabs; its
    // height grows by the same 15, so its bottom stays at top + height.
    MoveTwips(m_pane, left, top + tabHeight - 15, width, height - tabHeight + 15);
}

void JobForm::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, m_sIcon, true);

    // skin
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    QList<QWidget *> painted{this,         TabSettings,       TabEvents,          TabLog,
                             chkPlaySound, chkOpenDestFolder, chkTurnOffComputer, chkNoticeApp};
    // The sub-folder and overwrite boxes are added only when the settings page built them, since
    // their pointers stay null otherwise.
    for (QWidget *w : {static_cast<QWidget *>(chkCreateSubFolder), static_cast<QWidget *>(chkOverWrite)})
        if (w)
            painted << w;
    mdlWindowSkin::PaintBackColor(painted);
    for (platform::ProgressBarControl *b : {prgCurrnet, prgTotal}) {
        QPalette p = b->palette();
        p.setColor(QPalette::Highlight, platform::ColorFromValue(mdlOptions::g_lAppColor));
        // the percentage over the bar in the title strip's text colour, which suits its colour
        p.setColor(QPalette::HighlightedText, platform::ColorFromValue(mdlOptions::g_lTextColor));
        b->setPalette(p);
    }
    mdlWindowSkin::PaintBackPicture({this, TabSettings, TabEvents, TabLog});
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // tabs, with the main window's menu icons
    const struct {
        QString caption;
        int icon;
        const char *key;
    } tabs[] = {{m_sSettingsTab, m_iSettingsTabIcon, "Settings"},
                {QStringLiteral("Events        "), 10, "Events"},
                {QStringLiteral("Log             "), 36, "Log"}};
    const frmMain *main = platform::Forms::loaded<frmMain>();
    for (const auto &tab : tabs) {
        // The tab's position in Qt is one less than the index AddTab returns; without a loaded
        // main window or its menu icons, the tabs have no icons.
        const int index = cTabControl1->AddTab(QLatin1String(tab.key), tab.caption);
        if (main && main->imgMenu)
            cTabControl1->setTabIcon(index - 1, main->imgMenu->Icon(tab.icon));
    }

    // the pages cover the pane inside its frame
    const QRect client = m_pane->geometry().adjusted(1, 1, -1, -1);
    for (QFrame *p : {TabSettings, TabEvents, TabLog}) {
        p->setGeometry(client);
        p->raise();
    }
    // Only the settings page is visible at load, matching the first tab.
    HideTabPages();
    TabSettings->setVisible(true);
    // The log fills its page with a 100-twip border on each side, sized only now that the page has
    // its final geometry.
    MoveTwips(txtLog, 100, 100, platform::PixelsToTwips(TabLog->width()) - 200,
              platform::PixelsToTwips(TabLog->height()) - 200);

    InitItemsGrid(cGrid1);

    if (txtToPath) {
        mdlFunctions::LoadPathHistory(txtToPath);
        // An empty history falls back to the program folder's "Main/" subfolder.
        if (txtToPath->currentText().isEmpty())
            txtToPath->setEditText(platform::ProgramFolder() + QStringLiteral("Main/"));
    }
    if (cboFileName) {
        LoadFileNameFormats();
        // A saved pattern missing from the list gives findText -1 and leaves nothing selected;
        // with no saved pattern, the second entry is chosen when there is one.
        if (!mdlOptions::g_sFileNameFormat.isEmpty())
            cboFileName->setCurrentIndex(
                cboFileName->findText(mdlOptions::g_sFileNameFormat, Qt::MatchExactly | Qt::MatchCaseSensitive));
        else
            cboFileName->setCurrentIndex(cboFileName->count() > 1 ? 1 : -1);
    }
    if (cboTargetFormat) {
        mdlSupportedDestination::FillTargetFormats(cboTargetFormat);
        const frmOptions *options = platform::Forms::get<frmOptions>();
        // The options window's current entry is the default format; an entry this list lacks
        // leaves the list's selection as the fill made it.
        const int i = cboTargetFormat->findText(options->cboTargetFormat->currentText(),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            cboTargetFormat->setCurrentIndex(i);
    }
    setEventBoxes();

    cStatusBar1->AddPanel(QStringLiteral("Total Size"), 200);
    // wide enough for its "Total Time: h:mm:ss"
    cStatusBar1->AddPanel(QStringLiteral("Total Time"), 120);

    CheckUnderFolderEna();

    // Every run counter starts from zero on each load, so totals and time left do not carry over
    // from an earlier showing.
    g_ltmrItemSecsTotal = 0;
    m_ltmrItemSecsDone = 0;
    m_ltmrSecsElapsed = 0;
    m_ltmrItemSecs = 0;
    m_ltmrDoneSecsTotal = 0;

    // centred on the main window when it is up
    const QWidget *owner = main && main->isVisible() ? main : nullptr;
    if (owner)
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    else
        CenterOnScreen();
}

void JobForm::Form_Unload(bool &cancel)
{
    // never while a run is going on; the close box says nothing then
    if (IsBusy())
        cancel = true;
}

// Takes the main window's menu icons only when that window is loaded; the columns are set either
// way.
void JobForm::InitItemsGrid(platform::cGrid *&grid)
{
    if (const frmMain *main = platform::Forms::loaded<frmMain>())
        grid->SetImageList(main->imgMenu);
    ItemRow::SetGridColumns(grid, true);
}

void JobForm::HideTabPages()
{
    for (QFrame *p : {TabSettings, TabEvents, TabLog})
        p->setVisible(false);
}

void JobForm::cTabControl1_TabClick(qint32)
{
    HideTabPages();
    // Pages are chosen by the selected tab's key, not by its position, so the order the tabs were
    // added in does not matter here.
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    if (key == QLatin1String("Settings"))
        TabSettings->setVisible(true);
    else if (key == QLatin1String("Events"))
        TabEvents->setVisible(true);
    else if (key == QLatin1String("Log"))
        TabLog->setVisible(true);
}

void JobForm::CheckUnderFolderEna()
{
    // Does nothing on a page without the sub-folder elements. When ticked, the name box is
    // enabled, focused and fully selected, so typing replaces the old name.
    if (!chkCreateSubFolder || !txtUndeForlder)
        return;
    if (chkCreateSubFolder->isChecked()) {
        txtUndeForlder->setEnabled(true);
        txtUndeForlder->setFocus();
        txtUndeForlder->selectAll();
    } else {
        txtUndeForlder->setEnabled(false);
    }
}

void JobForm::chkCreateSubFolder_Click()
{
    CheckUnderFolderEna();
}

qint32 JobForm::BoolToCheckValue(const bool &value)
{
    return value ? 1 : 0;
}

void JobForm::cmdExit_Click()
{
    // Goes through Unload, so Form_Unload's busy check can still refuse the close.
    Unload();
}

bool JobForm::IsBusy() const
{
    // This is the state Form_Unload checks to refuse a close during a run.
    return !cmdConvert->isEnabled();
}
