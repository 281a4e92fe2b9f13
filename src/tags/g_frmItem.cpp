/*
 * Shows one row of the main window's files grid as a three-page dialog and writes the edits back
 * into that row. Every read and write goes through Cell and SetCell, which look the grid up
 * through the loaded main window on each call and refuse rows outside 1..Rows. Form_Load lays out
 * the pages once the tab strip's real height is known, then fills them from the selected row in a
 * fixed order. GetFileInfo resets both pickers, and GetRangeOptions then overrides them from the
 * row's range cells. Stepping repeats that fill for a neighbouring row, and ApplyChanges writes
 * the name, range and tags, then saves the list through the main window.
 */
#include "tags/g_frmItem.h"

#include "app/frmOptions.h"
#include "app/g_frmProgParameters.h"
#include "app/mdlFunctions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/DateTimePickerControl.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cImageList.h"
#include "platform/cTabControl.h"
#include "tags/TagsWindowParts.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <limits>

using namespace ItemRow;
using platform::MoveTwips;
using TagsWindowParts::Page;

namespace {

// Window, tab strip and page sizes in twips.
constexpr qint64 kWidth = 6960;
constexpr qint64 kTabLeft = 120;
constexpr qint64 kTabTop = 600;
// The page leaves 120 twips on each side of the window: 6960 - 240 = 6720 twips wide, starting at
// kTabLeft.
constexpr qint64 kPageWidth = kWidth - 240;
constexpr qint64 kPageHeight = 4200;

// Until a row is loaded the value labels show this.
const QString kPlaceholder = QStringLiteral("N/A");

// A text as a time of day (hours, minutes, seconds); none when it is not one.
std::optional<QTime> TimeOfDay(const QString &text)
{
    // The single-letter fields also take two digits, so "1:02:03" and "01:02:03" both parse. An
    // hour above 23, "N/A" or any other text gives an invalid time and so no value.
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:m:s"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString PickerText(const QTime &time)
{
    // Each field is zero-padded to two digits, e.g. 1:2:3 becomes "01:02:03". ApplyChanges hands
    // this text to TimeToSeconds and writes it into the range cell.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

g_frmItem::g_frmItem()
{
    SetCaption(QStringLiteral("Item Properties"));
    SetUpDialog(kWidth, 5580);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, kWidth);
    lblTitle->setTextFormat(Qt::PlainText);
    // Plain text makes an item name that contains markup characters show literally. The label
    // spans the strip less 120 twips on each side and keeps one line's height.
    lblTitle->resize(platform::TwipsToPixels(kWidth - 240), lblTitle->sizeHint().height());

    cTabControl1 = new platform::cTabControl(this);
    cTabControl1->setDrawBase(false);
    cTabControl1->setExpanding(false);
    // The 360-twip height is provisional: Form_Load measures the strip again after adding its
    // tabs, then moves the pages, the buttons and the window to match.
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kPageWidth, 360);
    TabInfo = Page(this);
    TabRange = Page(this);
    TabTags = Page(this);

    // ---- information page: caption, "-", value on each line ----
    const auto line = [this](const QString &caption, qint64 top) {
        // Captions start at 240 twips and the dash at 1680; value controls start at 1920, so each
        // line reads caption, dash, value.
        TagsWindowParts::Caption(caption, TabInfo, 240, top);
        TagsWindowParts::Caption(QStringLiteral("-"), TabInfo, 1680, top);
    };
    const auto value = [this](qint64 top) {
        // Value labels are stretched to 4560 twips, so they end 240 twips before the page's right
        // edge (1920 + 4560 = 6480 of 6720).
        QLabel *l = TagsWindowParts::Caption(kPlaceholder, TabInfo, 1920, top);
        l->resize(platform::TwipsToPixels(4560), l->height());
        return l;
    };
    const auto link = [this](const QString &tip, qint64 top) {
        auto *l = new platform::LinkLabel(kPlaceholder, TabInfo);
        l->setTextFormat(Qt::PlainText);
        l->setToolTip(tip);
        MoveTwips(l, 1920, top);
        l->resize(platform::TwipsToPixels(4560), l->sizeHint().height());
        return l;
    };
    // After the 420-twip gap below the name box, lines step 330 twips apart. With two link lines
    // and seven fact lines, the last one sits at 270 + 420 + 330 + 7 × 330 = 3330.
    qint64 top = 270;
    line(QStringLiteral("Item Name"), top);
    txtItemName = new QLineEdit(TabInfo);
    // The box starts 45 twips above its caption line and is 285 twips tall.
    MoveTwips(txtItemName, 1920, top - 45, 4560, 285);
    // Key presses in the name box pass through eventFilter first, which can swallow a key before
    // the box sees it.
    txtItemName->installEventFilter(this);
    top += 420;
    line(QStringLiteral("File Name"), top);
    lblFileName = link(QStringLiteral("Open file with external player"), top);
    top += 330;
    line(QStringLiteral("Location"), top);
    lblPath = link(QStringLiteral("Open directory"), top);
    const struct {
        const char *caption;
        QLabel **control;
    } facts[] = {{"Total Time", &lblTotalTime}, {"Total Size", &lblTotalSize}, {"Created", &lblCreated},
                 {"Format", &lblFormat},        {"Samples", &lblSamples},      {"Bitrate", &lblBitrate},
                 {"Channels", &lblChannels}};
    // In table order, each fact gets its caption line and a value label stored through the pointer
    // to its member. lblTotalTime's text is later parsed by LimitToTotalTime and cmdGoToEnd_Click.
    for (const auto &fact : facts) {
        top += 330;
        line(QLatin1String(fact.caption), top);
        *fact.control = value(top);
    }
    // GetFileInfo opens, reads, closes and releases a file through this engine for every row
    // shown. A null engine leaves the samples, bitrate and channels labels untouched.
    ConverterEngine1 = Engines::NewConverterEngine(this);

    // ---- range page ----
    ptnAllFile = new QRadioButton(QStringLiteral("Process all the file range"), TabRange);
    MoveTwips(ptnAllFile, 240, 240, 4200, 285);
    ptnConvertByTime = new QRadioButton(QStringLiteral("Process range by time"), TabRange);
    MoveTwips(ptnConvertByTime, 240, 600, 4200, 285);
    // Starting on the whole file keeps the range controls disabled until a row's cells or the user
    // choose the time range.
    ptnAllFile->setChecked(true);
    Label20 = TagsWindowParts::Caption(QStringLiteral("Start after:"), TabRange, 600, 1200);
    dtStartAfter = new platform::DateTimePickerControl(TabRange);
    MoveTwips(dtStartAfter, 1800, 1140, 1455, 315);
    cmdGoTSoStart = new QPushButton(QStringLiteral("<<"), TabRange);
    cmdGoTSoStart->setToolTip(QStringLiteral("Go to start"));
    MoveTwips(cmdGoTSoStart, 3330, 1140, 495, 315);
    Label21 = TagsWindowParts::Caption(QStringLiteral("Until:"), TabRange, 600, 1620);
    dtUntil = new platform::DateTimePickerControl(TabRange);
    MoveTwips(dtUntil, 1800, 1560, 1455, 315);
    cmdGoToEnd = new QPushButton(QStringLiteral(">>"), TabRange);
    cmdGoToEnd->setToolTip(QStringLiteral("Go to end"));
    MoveTwips(cmdGoToEnd, 3330, 1560, 495, 315);

    // ---- tag page: each box under its caption ----
    const auto tagBox = [this](const QString &caption, qint64 left, qint64 top, qint64 width) {
        TagsWindowParts::Caption(caption, TabTags, left, top);
        auto *box = new QLineEdit(TabTags);
        MoveTwips(box, left, top + 240, width, 285);
        return box;
    };
    txtTagArtist = tagBox(QStringLiteral("Artist:"), 240, 180, 3000);
    txtTagSong = tagBox(QStringLiteral("Song:"), 240, 780, 3000);
    txtTagAlbum = tagBox(QStringLiteral("Album:"), 240, 1380, 3000);
    txtTagGenre = tagBox(QStringLiteral("Genre:"), 3480, 180, 3000);
    txtTagTrack = tagBox(QStringLiteral("Track:"), 3480, 780, 1380);
    txtTagYear = tagBox(QStringLiteral("Year:"), 5100, 780, 1380);
    TagsWindowParts::Caption(QStringLiteral("Comment:"), TabTags, 240, 1980);
    txtTagComment = new QPlainTextEdit(TabTags);
    txtTagComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MoveTwips(txtTagComment, 240, 2220, 6240, 1260);
    imgID3TagParameters = new QLabel(TabTags);
    imgID3TagParameters->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    MoveTwips(imgID3TagParameters, 240, 3660, 240, 240);
    lblID3TagParameters = new platform::LinkLabel(QStringLiteral("Parameters"), TabTags);
    lblID3TagParameters->setToolTip(QStringLiteral("Parameters"));
    MoveTwips(lblID3TagParameters, 540, 3675);
    lblID3TagParameters->adjustSize();
    lblDefaultID3Tags = new platform::LinkLabel(QStringLiteral("Default ID3 Tags Options..."), TabTags);
    lblDefaultID3Tags->setToolTip(QStringLiteral("Parameters"));
    lblDefaultID3Tags->adjustSize();
    // adjustSize has to run first: the link is right-aligned 240 twips inside the page by
    // subtracting its measured width from the page width.
    MoveTwips(lblDefaultID3Tags, kPageWidth - 240 - platform::PixelsToTwips(lblDefaultID3Tags->width()), 3675);

    // ---- buttons ----
    cmdBack = new QPushButton(QStringLiteral("<<"), this);
    cmdBack->setToolTip(QStringLiteral("Previous item"));
    cmdNext = new QPushButton(QStringLiteral(">>"), this);
    cmdNext->setToolTip(QStringLiteral("Next item"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);

    connect(cTabControl1, &platform::cTabControl::TabClick, this, &g_frmItem::cTabControl1_TabClick);
    // Either radio's toggled signal re-runs EnableRangeControls, so the setChecked calls in
    // GetRangeOptions also update which range controls are enabled.
    connect(ptnAllFile, &QRadioButton::toggled, this, [this] { EnableRangeControls(); });
    connect(ptnConvertByTime, &QRadioButton::toggled, this, [this] { EnableRangeControls(); });
    connect(dtStartAfter, &platform::DateTimePickerControl::ValueChanging, this,
            &g_frmItem::dtStartAfter_ValueChanging);
    connect(dtUntil, &platform::DateTimePickerControl::ValueChanging, this, &g_frmItem::dtUntil_ValueChanging);
    connect(cmdGoTSoStart, &QPushButton::clicked, this, &g_frmItem::cmdGoTSoStart_Click);
    connect(cmdGoToEnd, &QPushButton::clicked, this, &g_frmItem::cmdGoToEnd_Click);
    connect(lblFileName, &platform::LinkLabel::Click, this, &g_frmItem::lblFileName_Click);
    connect(lblPath, &platform::LinkLabel::Click, this, &g_frmItem::lblPath_Click);
    connect(lblID3TagParameters, &platform::LinkLabel::Click, this, &g_frmItem::lblID3TagParameters_Click);
    connect(lblDefaultID3Tags, &platform::LinkLabel::Click, this, &g_frmItem::lblDefaultID3Tags_Click);
    connect(cmdOK, &QPushButton::clicked, this, &g_frmItem::cmdOK_Click);
    connect(cmdApply, &QPushButton::clicked, this, &g_frmItem::cmdApply_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmItem::cmdExit_Click);
    connect(cmdNext, &QPushButton::clicked, this, &g_frmItem::cmdNext_Click);
    connect(cmdBack, &QPushButton::clicked, this, &g_frmItem::cmdBack_Click);
}

void g_frmItem::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_music"), true);
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this, TabInfo, TabRange, TabTags, ptnAllFile, ptnConvertByTime});
    mdlWindowSkin::PaintBackPicture({this, TabInfo, TabRange, TabTags}, true);
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // main may be null; the tabs then get no icons and the dialog centres on the screen.
    frmMain *main = platform::Forms::loaded<frmMain>();
    const struct {
        const char *caption;
        int icon;
        const char *key;
    } tabs[] = {{"Item Information", 39, "Item Information"},
                {"Range To Process", 23, "Range"},
                {"Destination ID3 Tags  ", 18, "ID3 Tags"}};
    // AddTab's returned index is treated as counted from 1, so each icon goes to index - 1.
    // cTabControl1_TabClick compares the key, not the caption.
    for (const auto &tab : tabs) {
        const int index = cTabControl1->AddTab(QLatin1String(tab.key), QLatin1String(tab.caption));
        if (main && main->imgMenu)
            cTabControl1->setTabIcon(index - 1, main->imgMenu->Icon(tab.icon));
    }
    // the pages lie below the tabs; the buttons and the window follow them
    const qint64 tabHeight = platform::PixelsToTwips(cTabControl1->sizeHint().height());
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kPageWidth, tabHeight);
    for (QFrame *p : {TabInfo, TabRange, TabTags})
        MoveTwips(p, kTabLeft, kTabTop + tabHeight, kPageWidth, kPageHeight);
    // The buttons sit 150 twips below the pages, and the window ends 150 twips below the buttons.
    const qint64 buttonsTop = kTabTop + tabHeight + kPageHeight + 150;
    MoveTwips(cmdBack, 120, buttonsTop, 615, 375);
    MoveTwips(cmdNext, 780, buttonsTop, 615, 375);
    // OK, Apply and Exit are 1095 twips wide and right-aligned with 90-twip gaps. OK is at 6960 -
    // 120 - 3285 - 180 = 3375, Apply at 4560 and Exit at 5745.
    MoveTwips(cmdOK, kWidth - 120 - 3 * 1095 - 2 * 90, buttonsTop, 1095, 375);
    MoveTwips(cmdApply, kWidth - 120 - 2 * 1095 - 90, buttonsTop, 1095, 375);
    MoveTwips(cmdExit, kWidth - 120 - 1095, buttonsTop, 1095, 375);
    setFixedSize(platform::TwipsToPixels(kWidth), platform::TwipsToPixels(buttonsTop + 375 + 150));

    // Only the information page is shown at first.
    HideTabPages();
    TabInfo->setVisible(true);

    // With no main window or grid, both row fields stay 0, and every Cell call then returns an
    // empty string.
    if (platform::cGrid *grid = Grid())
        lItem = grid->SelectedRow();
    l_lGridRowNum = lItem;
    // Order matters here. GetFileInfo resets both pickers, EnableRangeControls matches the
    // controls to the current option, and GetRangeOptions then overrides the option and the
    // pickers from the row's range cells.
    GetFileInfo();
    EnableRangeControls();
    GetRangeOptions();
    SetIDvTags();
    SetStepButtons(lItem);

    // centred on the main window
    if (main && main->isVisible())
        move(main->geometry().center() - QPoint(width() / 2, height() / 2));
    else
        CenterOnScreen();
}

// The grid is looked up on every call, so a main window that is not loaded gives null, and callers
// fall back to empty text or do nothing.
platform::cGrid *g_frmItem::Grid() const
{
    frmMain *main = platform::Forms::loaded<frmMain>();
    return main ? main->cGrid1 : nullptr;
}

// Rows count from 1. Row 0, a negative row or one past Rows() gives an empty string, as does a
// missing grid.
QString g_frmItem::Cell(qint32 row, int column) const
{
    platform::cGrid *grid = Grid();
    if (!grid || row < 1 || row > grid->Rows())
        return QString();
    return CellByKey(grid, row, Key(column));
}

// Silently does nothing for the same rows that Cell refuses.
void g_frmItem::SetCell(qint32 row, int column, const QString &text)
{
    platform::cGrid *grid = Grid();
    if (!grid || row < 1 || row > grid->Rows())
        return;
    SetCellByKey(grid, row, Key(column), text);
}

// Next is enabled only while row < Rows() and Back only while row > 1. For example, row 5 of 5
// leaves only Back enabled; with no grid, Rows counts as 0, so Next is off.
void g_frmItem::SetStepButtons(qint32 row)
{
    platform::cGrid *grid = Grid();
    const qint32 rows = grid ? grid->Rows() : 0;
    cmdNext->setEnabled(row < rows);
    cmdBack->setEnabled(row > 1);
}

// ---- the pages ------------------------------------------------------------------------------

void g_frmItem::SetIDvTags()
{
    // Reads the row in l_lGridRowNum; a row out of range clears every tag box.
    const qint32 row = l_lGridRowNum;
    txtTagAlbum->setText(Cell(row, COL_TAG_ALBUM));
    txtTagArtist->setText(Cell(row, COL_TAG_ARTIST));
    txtTagComment->setPlainText(Cell(row, COL_TAG_COMMENT));
    txtTagGenre->setText(Cell(row, COL_TAG_GEN));
    txtTagSong->setText(Cell(row, COL_TAG_TITLE));
    txtTagTrack->setText(Cell(row, COL_TAG_TRACK));
    txtTagYear->setText(Cell(row, COL_TAG_YEAR));
}

// Most cells come from l_lGridRowNum, but the title reads lItem and the end picker reads the
// grid's selected row. Form_Load and ShowGridRow set both to this same row before calling here.
void g_frmItem::GetFileInfo()
{
    const qint32 row = l_lGridRowNum;
    const QString path = Cell(row, COL_FILE);
    lblTitle->setText(Cell(lItem, COL_ITEM_NAME));
    // opened is true only when the engine exists and OpenFile returns 0. It decides only whether
    // the grid's bitrate cell is passed to ShownBitrate.
    const bool opened = ConverterEngine1 && ConverterEngine1->OpenFile(path) == 0;
    txtItemName->setText(Cell(row, COL_ITEM_NAME));
    lblFileName->setText(mdlFunctions::GetFileName(path));
    lblTotalSize->setText(Cell(row, COL_SIZE));
    lblTotalTime->setText(Cell(row, COL_TIME));
    lblCreated->setText(Cell(row, COL_CREATED));
    // the extension of the file name: a dot in a folder's name is none
    lblFormat->setText(mdlFunctions::GetFileExt(mdlFunctions::GetFileName(path)).toUpper());
    if (ConverterEngine1) {
        lblSamples->setText(QString::number(ConverterEngine1->SampleRate()));
        // the file's bitrate, as the main window's information grid shows it
        lblBitrate->setText(ShownBitrate(opened ? Cell(row, COL_BITRATE) : QString(), ConverterEngine1->Bitrate()));
        // A channel count of 1 shows MONO; any other count, including 0, shows STEREO.
        lblChannels->setText(ConverterEngine1->Channels() == 1 ? QStringLiteral("MONO") : QStringLiteral("STEREO"));
    }
    lblPath->setText(mdlFunctions::GetFolderOfFile(path));
    if (ConverterEngine1) {
        // The file is closed and the engine released after each read, so every row shown opens its
        // file afresh.
        ConverterEngine1->CloseFile();
        ConverterEngine1->Release();
    }
    // These are the defaults for a row without a time range: start at 00:00:00, and end at the
    // item's total time when its time cell parses as H:m:s.
    dtStartAfter->SetValue(QTime(0, 0, 0));
    platform::cGrid *grid = Grid();
    if (const std::optional<QTime> total = TimeOfDay(Cell(grid ? grid->SelectedRow() : 0, COL_TIME)))
        dtUntil->SetValue(*total);
}

void g_frmItem::GetRangeOptions()
{
    // A "1" selects the whole file, but a non-empty start cell below still switches to the time
    // range, so the start cell decides when both are set.
    if (Cell(lItem, COL_RANGE_ALL) == QLatin1String("1"))
        ptnAllFile->setChecked(true);
    const QString start = Cell(lItem, COL_RANGE_START_TIME);
    // Without a start cell, the pickers keep the defaults that GetFileInfo set.
    if (start.isEmpty())
        return;
    ptnConvertByTime->setChecked(true);
    bool whole = false;
    // The start picker changes only when the start cell is a whole number of seconds within
    // qint32: "90" passes, while "90.5" leaves the picker as it was.
    const qint64 startSeconds = start.trimmed().toLongLong(&whole);
    if (whole && startSeconds >= 0 && startSeconds <= std::numeric_limits<qint32>::max())
        if (const std::optional<QTime> t = TimeOfDay(mdlFunctions::FormatHMS(qint32(startSeconds))))
            dtStartAfter->SetValue(*t);
    bool startNumber = false, lengthNumber = false;
    // The end is start plus length as doubles, so fractions count here. For example, start "90"
    // and length "30.6" give 120.6, which RoundHalfEven rounds before FormatHMS. A non-numeric
    // cell or a sum outside 0..INT32_MAX leaves the end picker unchanged.
    const double end =
        start.trimmed().toDouble(&startNumber) + Cell(lItem, COL_RANGE_LENGTH_TIME).trimmed().toDouble(&lengthNumber);
    if (startNumber && lengthNumber && end >= 0 && end <= std::numeric_limits<qint32>::max())
        if (const std::optional<QTime> t = TimeOfDay(mdlFunctions::FormatHMS(qint32(mdlFunctions::RoundHalfEven(end)))))
            dtUntil->SetValue(*t);
}

// All six controls are disabled first and re-enabled only for the time range, so the result
// depends on ptnConvertByTime alone.
void g_frmItem::EnableRangeControls()
{
    const QList<QWidget *> controls{dtStartAfter, dtUntil, cmdGoTSoStart, cmdGoToEnd, Label20, Label21};
    for (QWidget *w : controls)
        w->setEnabled(false);
    if (ptnConvertByTime->isChecked())
        for (QWidget *w : controls)
            w->setEnabled(true);
}

void g_frmItem::HideTabPages()
{
    TabInfo->setVisible(false);
    TabRange->setVisible(false);
    TabTags->setVisible(false);
}

// The tab index argument is ignored: the selected tab's key picks the page, and an unknown key
// leaves all three pages hidden.
void g_frmItem::cTabControl1_TabClick(int)
{
    HideTabPages();
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    if (key == QLatin1String("Item Information"))
        TabInfo->setVisible(true);
    else if (key == QLatin1String("Range"))
        TabRange->setVisible(true);
    else if (key == QLatin1String("ID3 Tags"))
        TabTags->setVisible(true);
}

// ---- stepping -------------------------------------------------------------------------------

void g_frmItem::cmdNext_Click()
{
    // Next is enabled only while the row is below Rows(), and ShowGridRow also refuses any row
    // outside 1..Rows().
    ++l_lGridRowNum;
    ShowGridRow(l_lGridRowNum);
}

void g_frmItem::cmdBack_Click()
{
    // Back is enabled only above row 1.
    --l_lGridRowNum;
    ShowGridRow(l_lGridRowNum);
}

// The row is selected in the grid first, so lItem and the grid's selected row both equal row
// during GetFileInfo. The fill order matches Form_Load, so the range cells win over GetFileInfo's
// picker defaults.
void g_frmItem::ShowGridRow(qint32 &row)
{
    platform::cGrid *grid = Grid();
    if (!grid || row < 1 || row > grid->Rows())
        return;
    grid->SetSelectedRow(row);
    lItem = row;
    GetFileInfo();
    SetIDvTags();
    EnableRangeControls();
    GetRangeOptions();
    SetStepButtons(l_lGridRowNum);
}

// ---- the range pickers ----------------------------------------------------------------------

void g_frmItem::LimitToTotalTime(platform::DateTimePickerControl *picker, const QTime &value)
{
    // Clamps only when the total-time label parses, so while it shows "N/A" any value is let
    // through. For example, a total of 0:03:30 turns 00:04:00 into 00:03:30.
    const std::optional<QTime> total = TimeOfDay(lblTotalTime->text());
    if (total && value > *total)
        picker->SetValue(*total);
}

void g_frmItem::dtStartAfter_ValueChanging(const QTime &NewValue, bool)
{
    LimitToTotalTime(dtStartAfter, NewValue);
}

void g_frmItem::dtUntil_ValueChanging(const QTime &NewValue, bool)
{
    LimitToTotalTime(dtUntil, NewValue);
}

void g_frmItem::cmdGoTSoStart_Click()
{
    dtStartAfter->SetValue(QTime(0, 0, 0));
}

void g_frmItem::cmdGoToEnd_Click()
{
    // Does nothing when the total-time label is not an H:m:s time.
    if (const std::optional<QTime> total = TimeOfDay(lblTotalTime->text()))
        dtUntil->SetValue(*total);
}

// ---- links and the name box -----------------------------------------------------------------

void g_frmItem::lblFileName_Click()
{
    platform::cGrid *grid = Grid();
    // Opens the file of the grid's selected row, which ShowGridRow keeps equal to the row shown;
    // an empty cell opens nothing.
    const QString file = Cell(grid ? grid->SelectedRow() : 0, COL_FILE);
    if (!file.isEmpty())
        platform::Services::Shell().Open(file);
}

void g_frmItem::lblPath_Click()
{
    // The placeholder is skipped, so the link does nothing before a row's folder is shown.
    if (!lblPath->text().isEmpty() && lblPath->text() != kPlaceholder)
        mdlFunctions::ShellOpen(this, lblPath->text());
}

void g_frmItem::lblID3TagParameters_Click()
{
    g_frmProgParameters *help = platform::Forms::get<g_frmProgParameters>();
    help->cboSections->setCurrentIndex(1);
    help->Show(platform::vbModal);
}

void g_frmItem::lblDefaultID3Tags_Click()
{
    platform::Forms::get<frmOptions>()->ShowPage(QStringLiteral("ID3 Tags"));
}

bool g_frmItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtItemName && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty()) {
            // Only the first character's UTF-16 code is passed. The filter may change it by
            // reference, and 0 means the key is swallowed before the box sees it.
            qint32 ascii = key->text().at(0).unicode();
            txtItemName_KeyPress(ascii);
            if (ascii == 0)
                return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}

void g_frmItem::txtItemName_KeyPress(qint32 &KeyAscii)
{
    mdlFunctions::FilterFileNameKey(txtItemName, KeyAscii);
}

// ---- applying -------------------------------------------------------------------------------

qint32 g_frmItem::ApplyChanges()
{
    // The name is trimmed before both checks and written back trimmed, e.g. "  Song " becomes
    // "Song".
    const QString name = txtItemName->text().trimmed();
    if (name.isEmpty()) {
        // Returns -1 with focus on the box, and nothing has been written to the row yet.
        MsgBox(QStringLiteral("Empty Item Name.") + QString(42, QLatin1Char(' ')), vbOKOnly | vbInformation);
        txtItemName->setFocus();
        return -1;
    }
    txtItemName->setText(name);
    if (!mdlFunctions::IsLegalFileName(name)) {
        MsgBox(QStringLiteral("Illegal Item Name.") + QString(42, QLatin1Char(' ')), vbOKOnly | vbInformation);
        txtItemName->setFocus();
        qint32 question = '?';
        mdlFunctions::FilterFileNameKey(txtItemName, question);
        return -1;
    }
    // From here on, cells are written as each check passes. A range refused below returns 1 with
    // the name already in the row but the list not saved.
    SetCell(l_lGridRowNum, COL_ITEM_NAME, name);

    // The two radios share a parent and are exclusive, so only one of the two blocks writes the
    // range cells.
    if (ptnAllFile->isChecked()) {
        SetCell(lItem, COL_RANGE_ALL, QStringLiteral("1"));
        SetCell(lItem, COL_RANGE_START_TIME, QString());
        SetCell(lItem, COL_RANGE_LENGTH_TIME, QString());
        SetCell(lItem, COL_RANGE, QStringLiteral("All"));
    }
    if (ptnConvertByTime->isChecked()) {
        const QTime start = dtStartAfter->Value();
        const QTime until = dtUntil->Value();
        // Both times go through their HH:mm:ss text to seconds. For example, 00:01:30 until
        // 00:03:00 stores start 90, length 90 and the range text "00:01:30 - 00:03:00".
        const qint32 s = mdlFunctions::TimeToSeconds(PickerText(start));
        const qint32 u = mdlFunctions::TimeToSeconds(PickerText(until));
        // Equal times are refused as well as a start after the end, and so is an invalid picker
        // time.
        if (!start.isValid() || !until.isValid() || s >= u) {
            MsgBox(QStringLiteral("'Start after' field is more or an equel to the 'Until' field.")
                       + QString(9, QLatin1Char(' ')),
                   vbOKOnly | vbInformation);
            return 1;
        }
        SetCell(lItem, COL_RANGE_ALL, QStringLiteral("0"));
        SetCell(lItem, COL_RANGE_START_TIME, QString::number(s));
        SetCell(lItem, COL_RANGE_LENGTH_TIME, QString::number(u - s));
        SetCell(lItem, COL_RANGE, PickerText(start) + QStringLiteral(" - ") + PickerText(until));
    }

    // The tag boxes are written as they stand, empty ones included.
    const qint32 row = l_lGridRowNum;
    SetCell(row, COL_TAG_ALBUM, txtTagAlbum->text());
    SetCell(row, COL_TAG_ARTIST, txtTagArtist->text());
    SetCell(row, COL_TAG_COMMENT, txtTagComment->toPlainText());
    SetCell(row, COL_TAG_GEN, txtTagGenre->text());
    SetCell(row, COL_TAG_TITLE, txtTagSong->text());
    SetCell(row, COL_TAG_TRACK, txtTagTrack->text());
    SetCell(row, COL_TAG_YEAR, txtTagYear->text());

    // an edit that never reaches the list file must not look applied
    frmMain *main = platform::Forms::loaded<frmMain>();
    // Returns 2 when the save fails. The message is shown here only when the main window has not
    // already explained why.
    if (main && !main->SaveGridToFile()) {
        if (!main->LastSaveSaidWhy())
            MsgBox(QStringLiteral("The items list could not be saved."), vbOKOnly | vbInformation);
        return 2;
    }
    // another copy's changes taken in may have moved the item, or changed its other details
    if (main && main->LastSaveTookIn()) {
        // The grid's selected row is taken as the item's current position and shown again through
        // ShowGridRow, which also resets the step buttons.
        l_lGridRowNum = main->cGrid1->SelectedRow();
        ShowGridRow(l_lGridRowNum);
    }
    return 0;
}

void g_frmItem::cmdOK_Click()
{
    // Closes only when everything was written and saved; any refusal keeps the dialog open.
    if (ApplyChanges() == 0)
        Unload();
}

void g_frmItem::cmdApply_Click()
{
    // The result is ignored because each refusal has already shown its own message.
    ApplyChanges();
}

void g_frmItem::cmdExit_Click()
{
    Unload();
}
