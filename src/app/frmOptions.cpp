/*
 * Builds the Options dialog: a tree on the left selects one of five hidden page frames placed to
 * its right, whose controls' object names are also the names of their stored values. Form_Load
 * paints the skin, points m_oRegistry at the product's key, fills the tree and lists, and calls
 * GetOptions, which reads each value into its control and copies the control's state into the
 * program's global options. OK writes every control back under the same names and, only when all
 * writes succeeded, reloads and refreshes the main window; Cancel reloads the stored values. The
 * form hides rather than unloads until the program ends.
 */
#include "app/frmOptions.h"

#include "app/StoredValues.h"
#include "app/g_frmProgParameters.h"
#include "app/mdlCommDialog.h"
#include "app/mdlConstDir.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlRunOnStart.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlSupportedDestination.h"
#include "app/mdlWindowSkin.h"
#include "convert/g_frmAudioProp.h"
#include "engines/LevelGraphView.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainImages.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cTabControl.h"
#include "platform/cTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <optional>

using namespace mdlModes;
using namespace mdlOptions;

using platform::Forms;
using platform::LinkLabel;
using platform::MoveTwips;

namespace {

// Page keys, node texts, icons in imgMenu, in tree order.
struct PageNode {
    // Must match a branch of cTreeView1_NodeClick and the keys looked up with Node, such as
    // "Advanced".
    const char *key;
    const char *text;
    // An index into imgMenu as BuildTree fills it from the main window's menu images.
    int icon;
};
const PageNode kPages[] = {
    {"General", "General", 9},           {"Events", "Events", 10},     {"View", "View", 11},
    {"ID3 Tags", "Default ID3 Tags", 6}, {"Advanced", "Advanced", 59},
};

// A stored text as a whole number: an empty text is 0, a text that is no number gives nothing.
std::optional<qint64> storedNumber(const QString &text)
{
    // Unlike WholeNumber, a blank text counts as 0, so a missing value clears a check box or sets
    // a colour swatch to 0 instead of leaving it as it is.
    if (text.trimmed().isEmpty())
        return 0;
    return StoredValues::WholeNumber(text);
}

using StoredValues::CheckValue;
using StoredValues::SetCheckValue;

// One call for a font of a given size and styles; used for headings, the title and bold buttons.
QFont tahoma(double points, bool bold = false, bool italic = false, bool underline = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

QFrame *separator(QWidget *parent, qint64 top)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Every separator spans the pages' usual content width, from 120 to 5820 twips.
    MoveTwips(line, 120, top, 5700, 30);
    return line;
}

} // namespace

QStringList frmOptions::BuiltInFileNameFormats()
{
    return {QStringLiteral("[file_name].[dest_extension]"),
            QStringLiteral("[file_name].[source_extension].[dest_extension]"),
            QStringLiteral("[file_name]_[123].[dest_extension]"),
            QStringLiteral("[file_name]_[123].[source_extension].[dest_extension]"),
            QStringLiteral("[123].[dest_extension]"),
            QStringLiteral("[123].[source_extension].[dest_extension]")};
}

QString frmOptions::FileNameFormatsFile()
{
    return platform::ProgramFolder() + QStringLiteral("FileNameFormats.txt");
}

frmOptions::frmOptions()
{
    SetCaption(QStringLiteral("Options"));
    // the design size 8760 x 5850 includes the frame
    SetUpDialog(8760 - 90, 5850 - 210);

    // The label and link helpers size themselves to their text; check, button and line edit take a
    // fixed height, all in twips as MoveTwips takes them.
    const auto label = [](const QString &text, QWidget *parent, qint64 left, qint64 top) {
        auto *l = new QLabel(text, parent);
        MoveTwips(l, left, top);
        l->adjustSize();
        return l;
    };
    const auto link = [](const QString &text, const QString &tip, QWidget *parent, qint64 left, qint64 top) {
        auto *l = new LinkLabel(text, parent);
        l->setToolTip(tip);
        MoveTwips(l, left, top);
        l->adjustSize();
        return l;
    };
    // The object name given here is also the value name GetOptions reads and cmdOk_Click writes,
    // so renaming a box moves its stored setting.
    const auto check = [](const QString &name, const QString &text, QWidget *parent, qint64 left, qint64 top) {
        auto *c = new QCheckBox(text, parent);
        c->setObjectName(name);
        MoveTwips(c, left, top, 5400, 285);
        return c;
    };
    const auto button = [](const QString &text, QWidget *parent, qint64 left, qint64 top, qint64 width) {
        auto *b = new QPushButton(text, parent);
        // Not auto-default, so Enter keeps going to OK, the dialog's one default button.
        b->setAutoDefault(false);
        MoveTwips(b, left, top, width, 345);
        return b;
    };
    const auto lineEdit = [](const QString &name, QWidget *parent, qint64 left, qint64 top, qint64 width) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(name);
        MoveTwips(e, left, top, width, 315);
        return e;
    };
    const auto heading = [](const QString &text, QWidget *parent) {
        auto *h = new QLabel(text, parent);
        h->setFont(tahoma(8.25, true, false, true));
        MoveTwips(h, 0, 0);
        h->adjustSize();
        return h;
    };

    // title strip; the page name in it is larger and italic
    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 8760);
    lblTitle->setFont(tahoma(11.25, false, true));
    MoveTwips(lblTitle, 120, 90, 6000, 330);

    cTreeView1 = new platform::cTreeView(this);
    cTreeView1->SetItemHeight(24);
    MoveTwips(cTreeView1, 120, 600, 2175, 4455);

    const auto panel = [this]() {
        auto *p = new QFrame(this);
        p->setFrameShape(QFrame::NoFrame);
        // Every page starts hidden; cTreeView1_NodeClick shows one at a time.
        p->setVisible(false);
        return p;
    };
    froGeneral = panel();
    froEvents = panel();
    froView = panel();
    froTags = panel();
    froAdvanced = panel();

    // General
    heading(QStringLiteral("General Properties:"), froGeneral);
    label(QStringLiteral("Default File Name Format:"), froGeneral, 120, 480);
    lblParameters = link(QStringLiteral("Parameters"), QStringLiteral("Parameters"), froGeneral, 4920, 480);
    cboFileName = new QComboBox(froGeneral);
    cboFileName->setObjectName(QStringLiteral("cboFileName"));
    cboFileName->addItems(BuiltInFileNameFormats());
    // No format is chosen until GetOptions finds the stored one; LoadFileNameFormats clears the
    // choice again after loading.
    cboFileName->setCurrentIndex(-1);
    MoveTwips(cboFileName, 120, 720, 5700, 315);
    label(QStringLiteral("Default Audio Format:"), froGeneral, 120, 1200);
    cboTargetFormat = new QComboBox(froGeneral);
    cboTargetFormat->setObjectName(QStringLiteral("cboTargetFormat"));
    MoveTwips(cboTargetFormat, 120, 1440, 4800, 315);
    cmdEditTargetFormat = button(QStringLiteral("Edit"), froGeneral, 5040, 1425, 780);
    cmdEditTargetFormat->setFont(tahoma(8.25, true));
    cmdEditTargetFormat->setToolTip(QStringLiteral("Edit Target Audio Formats"));
    chkGoToNextItem = check(QStringLiteral("chkGoToNextItem"),
                            QStringLiteral("Go to next item when done playing an item"), froGeneral, 120, 2040);
    chkClearOnExit = check(QStringLiteral("chkClearOnExit"), QStringLiteral("Clear the 'Items List' on exit"),
                           froGeneral, 120, 2340);
    chkSelectTheLastItem = check(QStringLiteral("chkSelectTheLastItem"), QStringLiteral("Auto select the last Item"),
                                 froGeneral, 120, 2640);
    chkAutoFreeDB = check(QStringLiteral("chkAutoFreeDB"), QStringLiteral("Open the FreeDB service automatically"),
                          froGeneral, 120, 2940);
    // Shown only when the CD ripper is included; Form_Load decides.
    chkAutoFreeDB->setVisible(false);
    lblMoreAdvancedOptions = link(QStringLiteral("More advanced options..."), QStringLiteral("More advanced options"),
                                  froGeneral, 120, 3840);

    // Events
    heading(QStringLiteral("Default Events When Done:"), froEvents);
    chkPlaySound = check(QStringLiteral("chkPlaySound"), QStringLiteral("Play sound"), froEvents, 120, 360);
    txtPlayAtEnd = lineEdit(QStringLiteral("txtPlayAtEnd"), froEvents, 360, 660, 5460);
    // Shows only the file name; the full path is kept in m_sPlayAtEndPath and the tooltip, both
    // set through setPlayAtEnd.
    txtPlayAtEnd->setReadOnly(true);
    cmdAddSound = button(QStringLiteral("Add"), froEvents, 360, 1020, 1095);
    cmdTestSound = button(QStringLiteral("Test"), froEvents, 1560, 1020, 1095);
    separator(froEvents, 1500);
    chkNoticeApp =
        check(QStringLiteral("chkNoticeApp"), QStringLiteral("Execute external application"), froEvents, 120, 1620);
    txtAppNotice = new QPlainTextEdit(froEvents);
    txtAppNotice->setObjectName(QStringLiteral("txtAppNotice"));
    txtAppNotice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MoveTwips(txtAppNotice, 360, 1920, 5460, 735);
    lblNoticParameters = link(QStringLiteral("Parameters"), QStringLiteral("Parameters"), froEvents, 360, 2760);
    cmdTestApp = button(QStringLiteral("Test"), froEvents, 4725, 2730, 1095);
    separator(froEvents, 3180);
    chkOpenDestFolder =
        check(QStringLiteral("chkOpenDestFolder"), QStringLiteral("Open the destination folder"), froEvents, 120, 3300);
    chkTurnOffComputer =
        check(QStringLiteral("chkTurnOffComputer"), QStringLiteral("Turn off computer"), froEvents, 120, 3600);

    // View
    heading(QStringLiteral("Program View:"), froView);
    chkDisplayTitle = check(QStringLiteral("chkDisplayTitle"), QStringLiteral("Display Title"), froView, 120, 480);
    chkDisplayPlayer = check(QStringLiteral("chkDisplayPlayer"), QStringLiteral("Display player"), froView, 120, 780);
    chkDisplayAudioGraph =
        check(QStringLiteral("chkDisplayAudioGraph"), QStringLiteral("Display the 'Audio Graph'"), froView, 120, 1080);
    chkDisplayGridHotTrack =
        check(QStringLiteral("chkDisplayGridHotTrack"), QStringLiteral("Display grid hot track"), froView, 3000, 480);
    chkDisplayGridLine =
        check(QStringLiteral("chkDisplayGridLine"), QStringLiteral("Display grid lines"), froView, 3000, 780);
    chkMenuXPStyle =
        check(QStringLiteral("chkMenuXPStyle"), QStringLiteral("Advanced menus style"), froView, 3000, 1080);
    for (QCheckBox *c : {chkDisplayTitle, chkDisplayPlayer, chkDisplayAudioGraph, chkDisplayGridHotTrack,
                         chkDisplayGridLine, chkMenuXPStyle})
        c->resize(platform::TwipsToPixels(2760), c->height());
    separator(froView, 1560);
    label(QStringLiteral("Application Color"), froView, 120, 1740);
    label(QStringLiteral("Text Color"), froView, 3000, 1740);
    const auto swatch = [this](const QString &name, qint64 left) {
        auto *s = new QFrame(froView);
        s->setObjectName(name);
        s->setFrameShape(QFrame::Box);
        s->setCursor(Qt::PointingHandCursor);
        // A frame has no click signal; eventFilter turns a left-button release on a swatch into
        // picColor_Click or picTextColor_Click.
        s->installEventFilter(this);
        // Starts at 0 until GetOptions applies the stored value.
        platform::SetBackColor(s, 0);
        MoveTwips(s, left, 1980, 2535, 375);
        return s;
    };
    picColor = swatch(QStringLiteral("picColor"), 120);
    picTextColor = swatch(QStringLiteral("picTextColor"), 3000);

    // ID3 Tags
    heading(QStringLiteral("Default ID3 Tags:"), froTags);
    chkCopyID3FromSource = check(QStringLiteral("chkCopyID3FromSource"),
                                 QStringLiteral("Copy the ID3 tags from source file"), froTags, 120, 360);
    lblTagArtist = label(QStringLiteral("Artist:"), froTags, 120, 780);
    lblID3TagParameters = link(QStringLiteral("Parameters"), QStringLiteral("Parameters"), froTags, 4920, 780);
    txtTagArtist = lineEdit(QStringLiteral("txtTagArtist"), froTags, 120, 1020, 5700);
    lblTagSong = label(QStringLiteral("Song:"), froTags, 120, 1440);
    lblTagAlbum = label(QStringLiteral("Album:"), froTags, 3000, 1440);
    txtTagSong = lineEdit(QStringLiteral("txtTagSong"), froTags, 120, 1680, 2760);
    txtTagAlbum = lineEdit(QStringLiteral("txtTagAlbum"), froTags, 3000, 1680, 2820);
    lblTagGenre = label(QStringLiteral("Genre:"), froTags, 120, 2100);
    lblTagTrack = label(QStringLiteral("Track:"), froTags, 3000, 2100);
    txtTagGenre = lineEdit(QStringLiteral("txtTagGenre"), froTags, 120, 2340, 2760);
    txtTagTrack = lineEdit(QStringLiteral("txtTagTrack"), froTags, 3000, 2340, 2820);
    lblTagYear = label(QStringLiteral("Year:"), froTags, 120, 2760);
    txtTagYear = lineEdit(QStringLiteral("txtTagYear"), froTags, 120, 3000, 5700);
    separator(froTags, 3420);
    lblTagComment = label(QStringLiteral("Comment:"), froTags, 120, 3480);
    txtTagComment = new QPlainTextEdit(froTags);
    txtTagComment->setObjectName(QStringLiteral("txtTagComment"));
    txtTagComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MoveTwips(txtTagComment, 120, 3720, 5700, 735);

    // Advanced
    heading(QStringLiteral("Advanced Properties:"), froAdvanced);
    label(QStringLiteral("Items List Main Directory:"), froAdvanced, 120, 480);
    lblOpenDestinationDestinationFolder = link(QStringLiteral("Open destination folder"),
                                               QStringLiteral("Open destination folder"), froAdvanced, 3840, 480);
    txtToPath = new QComboBox(froAdvanced);
    txtToPath->setObjectName(QStringLiteral("txtToPath"));
    txtToPath->setEditable(true);
    txtToPath->setInsertPolicy(QComboBox::NoInsert);
    MoveTwips(txtToPath, 120, 720, 5160, 315);
    cmdSelectPath = button(QStringLiteral("..."), froAdvanced, 5340, 705, 480);
    cmdSelectPath->setToolTip(QStringLiteral("Select a new directory"));
    chkDisplayMSGWhenErase =
        check(QStringLiteral("chkDisplayMSGWhenErase"),
              QStringLiteral("Display a confirmation message when erasing an item"), froAdvanced, 120, 1320);
    chkDisplayMSGWhenExit =
        check(QStringLiteral("chkDisplayMSGWhenExit"),
              QStringLiteral("Display a confirmation message when exiting the program"), froAdvanced, 120, 1620);
    chkSaveLogWhenExit =
        check(QStringLiteral("chkSaveLogWhenExit"),
              QStringLiteral("Save the 'Log' to a text file when exiting the program"), froAdvanced, 120, 1920);
    chkRunWhenWinStarts = check(QStringLiteral("chkRunWhenWinStarts"),
                                QStringLiteral("Run this program when windows is started"), froAdvanced, 120, 2220);
    chkAutoUpdate =
        check(QStringLiteral("chkAutoUpdate"), QStringLiteral("Auto check for new updates"), froAdvanced, 120, 2520);
    chkDisplayLiveUpdateWindow = check(QStringLiteral("chkDisplayLiveUpdateWindow"),
                                       QStringLiteral("Display the Live Update window"), froAdvanced, 120, 2820);
    // Hidden, but still read and written like the other boxes.
    chkAutoUpdate->setVisible(false);
    chkDisplayLiveUpdateWindow->setVisible(false);

    // bottom row
    lblAudioDevice = new QLabel(QStringLiteral("Record From:"), this);
    MoveTwips(lblAudioDevice, 120, 5220);
    lblAudioDevice->setVisible(false);
    cboDevices = new QComboBox(this);
    cboDevices->setObjectName(QStringLiteral("cboDevices"));
    MoveTwips(cboDevices, 1200, 5160, 2400, 315);
    // Hidden and never filled: its index stays -1, and that is what OK stores.
    cboDevices->setVisible(false);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setFont(tahoma(8.25, true));
    cmdOk->setDefault(true);
    MoveTwips(cmdOk, 5940, 5160, 1215, 375);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setAutoDefault(false);
    MoveTwips(cmdCancel, 7320, 5160, 1215, 375);

    connect(cTreeView1, &platform::cTreeView::NodeClick, this, &frmOptions::cTreeView1_NodeClick);
    connect(cmdOk, &QPushButton::clicked, this, &frmOptions::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    // a state set from code runs the handler too, as a click does
    connect(chkPlaySound, &QCheckBox::stateChanged, this, &frmOptions::chkPlaySound_Click);
    connect(chkNoticeApp, &QCheckBox::stateChanged, this, &frmOptions::chkNoticeApp_Click);
    connect(chkCopyID3FromSource, &QCheckBox::stateChanged, this, &frmOptions::chkCopyID3FromSource_Click);
    connect(cmdAddSound, &QPushButton::clicked, this, &frmOptions::cmdAddSound_Click);
    connect(cmdTestSound, &QPushButton::clicked, this, &frmOptions::cmdTestSound_Click);
    connect(cmdTestApp, &QPushButton::clicked, this, &frmOptions::cmdTestApp_Click);
    connect(cmdSelectPath, &QPushButton::clicked, this, &frmOptions::cmdSelectPath_Click);
    connect(cmdEditTargetFormat, &QPushButton::clicked, this, &frmOptions::cmdEditTargetFormat_Click);
    connect(lblOpenDestinationDestinationFolder, &LinkLabel::Click, this,
            &frmOptions::lblOpenDestinationDestinationFolder_Click);
    connect(lblMoreAdvancedOptions, &LinkLabel::Click, this, &frmOptions::lblMoreAdvancedOptions_Click);
    connect(lblNoticParameters, &LinkLabel::Click, this, &frmOptions::lblNoticParameters_Click);
    connect(lblID3TagParameters, &LinkLabel::Click, this, &frmOptions::lblID3TagParameters_Click);
    connect(lblParameters, &LinkLabel::Click, this, &frmOptions::lblParameters_Click);
}

QList<QCheckBox *> frmOptions::checkBoxes() const
{
    // Every check box on every page, since all of them are descendants of the form.
    return findChildren<QCheckBox *>();
}

void frmOptions::Form_Load()
{
    // back colour of the edition on the dialog, its pages and every check box
    const QList<QWidget *> pages{this, froGeneral, froEvents, froView, froTags, froAdvanced};
    // Back colour goes to the dialog, the pages and the check boxes; chkAutoFreeDB is left out
    // here and painted only when it is shown.
    QList<QWidget *> painted = pages;
    for (QCheckBox *c : checkBoxes())
        if (c != chkAutoFreeDB)
            painted << c;
    const bool backColor = mdlWindowSkin::PaintBackColor(painted);
    // The ripper flag decides whether the FreeDB box appears; it is painted only when the others
    // were.
    if (g_lIncCDRipper == 1) {
        if (backColor)
            mdlWindowSkin::PaintBackColor({chkAutoFreeDB});
        chkAutoFreeDB->setVisible(true);
    }

    mdlWindowSkin::PaintBackPicture(pages);
    mdlWindowSkin::PaintTitlePicture(picTitle);

    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("gears"), true);

    // Root and KeyRoot are set once here; every later read or write changes only Subkey.
    m_oRegistry.hkey = HKEY_LOCAL_MACHINE;
    m_oRegistry.KeyRoot = QStringLiteral("SOFTWARE\\") + g_sCompanyKey + QLatin1Char('\\') + g_sProductName;

    // the pages fill the area right of the tree
    const qint64 treeLeft = 120, treeTop = 600, treeWidth = 2175, treeHeight = 4455;
    // 120 + 2175 + 200 puts the pages at 2495 twips; their width is what is left of the form after
    // a 120-twip right margin.
    const qint64 pageLeft = treeLeft + treeWidth + 200;
    const qint64 pageWidth = platform::PixelsToTwips(width()) - pageLeft - 120;
    for (QFrame *page : {froGeneral, froEvents, froView, froTags, froAdvanced})
        MoveTwips(page, pageLeft, treeTop, pageWidth, treeHeight);

    // Order matters: the lists must be filled before GetOptions looks up stored texts in them, and
    // the tree must exist before its first node is shown.
    LoadFileNameFormats();
    mdlFunctions::LoadPathHistory(txtToPath);
    BuildTree();
    mdlSupportedDestination::FillTargetFormats(cboTargetFormat);
    GetOptions();
    // Opens on the first node, General, when the tree has one.
    if (platform::cTreeItem *first = cTreeView1->RootNodes().value(0))
        cTreeView1_NodeClick(first);
    // A box whose stored state equals its first state sends no stateChanged, so the enable rules
    // are applied once here.
    UpdatePlaySoundEnabled();
    UpdateNoticeAppEnabled();
    UpdateTagFieldsEnabled();
}

void frmOptions::LoadFileNameFormats()
{
    const QString file = FileNameFormatsFile();
    // Only an existing file is loaded; otherwise the built-in formats stay as they are.
    if (QFileInfo(file).isFile())
        mdlFunctions::LoadComboFromFile(file, cboFileName);
    // Loading may select an entry; clearing it leaves the choice to GetOptions.
    cboFileName->setCurrentIndex(-1);
}

void frmOptions::BuildTree()
{
    // the pictures of the main window's menu images: the tree uses 9, 10, 11, 6 and 59
    imgMenu.clear();
    // Copied in the main window's order so the icon numbers in kPages point at the same pictures.
    for (int i = 0; i < frmMainImages::Count(frmMainImages::List::Menu); ++i)
        imgMenu << frmMainImages::Icon(frmMainImages::List::Menu, i);
    cTreeView1->SetImageList(imgMenu);
    // Cleared first so a second build does not duplicate the nodes.
    cTreeView1->Clear();
    for (const PageNode &page : kPages)
        cTreeView1->AddNode(QLatin1String(page.key), QLatin1String(page.text), page.icon);
}

void frmOptions::HideAllPages()
{
    for (QFrame *page : {froGeneral, froEvents, froView, froTags, froAdvanced})
        page->setVisible(false);
}

void frmOptions::cTreeView1_NodeClick(platform::cTreeItem *Node)
{
    HideAllPages();
    // A null node leaves every page hidden, which is what lblMoreAdvancedOptions_Click gets if the
    // Advanced node is missing.
    if (!Node)
        return;
    const QString key = Node->Key();
    // An unknown key shows no page but still selects the node and sets the title.
    if (key == QLatin1String("General"))
        froGeneral->setVisible(true);
    else if (key == QLatin1String("Events"))
        froEvents->setVisible(true);
    else if (key == QLatin1String("View"))
        froView->setVisible(true);
    else if (key == QLatin1String("ID3 Tags"))
        froTags->setVisible(true);
    else if (key == QLatin1String("Advanced"))
        froAdvanced->setVisible(true);
    Node->SetSelected(true);
    // The title strip shows the node's text, e.g. "Default ID3 Tags" for the key "ID3 Tags".
    lblTitle->setText(Node->Text());
}

void frmOptions::ShowPage(const QString &key)
{
    if (platform::cTreeItem *node = cTreeView1->Node(key)) {
        node->SetSelected(true);
        cTreeView1_NodeClick(node);
    }
    // Shown modal whether or not the key was found; an unknown key keeps the page already shown.
    Show(platform::vbModal);
}

// ---- option values ----------------------------------------------------------------------------

void frmOptions::GetOptions()
{
    // Every read goes through the current m_oRegistry.Subkey, so the Subkey assignments below
    // decide where each name is looked up.
    const auto text = [this](const QString &name) { return RegText(m_oRegistry, name); };
    const auto readCheck = [&](QCheckBox *box, bool &value) {
        // A stored text that is no number leaves the box as it is, and SetCheckValue refuses
        // numbers other than 0 to 2; either way the global takes the box's state, ticked or greyed
        // counting as on.
        if (const auto n = storedNumber(text(box->objectName())))
            SetCheckValue(box, *n);
        value = CheckValue(box) != 0;
    };
    const auto readColor = [&](QFrame *swatch) {
        if (const auto n = storedNumber(text(swatch->objectName())))
            platform::SetBackColor(swatch, *n);
    };

    // General is read first; Events and ID3 Tags follow, each set before its own names are read.
    m_oRegistry.Subkey = QStringLiteral("General");

    // the device list is never filled, so its index stays -1
    if (const auto n = storedNumber(text(QStringLiteral("cboDevices"))))
        if (*n >= 0 && *n < cboDevices->count())
            cboDevices->setCurrentIndex(int(*n));
    // Takes the combo's index, not the stored number, so a number outside the list leaves the
    // current index.
    g_lDeviceIndex = cboDevices->currentIndex();

    // An empty stored format leaves g_sTargetFormat as it is; a format not in the list copies
    // whatever item is current.
    const QString target = text(QStringLiteral("cboTargetFormat"));
    if (!target.isEmpty()) {
        const int i = cboTargetFormat->findText(target, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            cboTargetFormat->setCurrentIndex(i);
        g_sTargetFormat = cboTargetFormat->currentText();
    }

    txtToPath->setEditText(text(QStringLiteral("txtToPath")));
    readCheck(chkSelectTheLastItem, g_bSelectTheLastItem);
    readCheck(chkAutoFreeDB, g_bAutoFreeDB);

    // Without a stored folder, Main/ under the program folder is used, created and added to the
    // path history; reloading the history may change the edit text, hence the second check.
    if (txtToPath->currentText().isEmpty()) {
        const QString folder = platform::ProgramFolder() + QStringLiteral("Main/");
        txtToPath->setEditText(folder);
        if (!mdlFunctions::IsFolder(folder))
            mdlFunctions::CreateFolderPath(folder);
        mdlFunctions::SavePathHistory(txtToPath);
        mdlFunctions::LoadPathHistory(txtToPath);
        if (txtToPath->currentText().isEmpty())
            txtToPath->setEditText(folder);
    }
    g_sMainFolder = txtToPath->currentText();

    // A stored format not among the items keeps the current choice, which after Form_Load is none,
    // giving an empty g_sFileNameFormat.
    const int pattern =
        cboFileName->findText(text(QStringLiteral("cboFileName")), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (pattern >= 0)
        cboFileName->setCurrentIndex(pattern);
    g_sFileNameFormat = cboFileName->currentText();

    readCheck(chkSaveLogWhenExit, g_bSaveLogWhenExit);
    readCheck(chkDisplayMSGWhenExit, g_bConfirmExit);
    readCheck(chkDisplayMSGWhenErase, g_bConfirmErase);
    readCheck(chkGoToNextItem, g_bGoToNextItem);
    readCheck(chkDisplayPlayer, g_bDisplayPlayer);
    readCheck(chkClearOnExit, g_bClearOnExit);
    readCheck(chkDisplayAudioGraph, g_bDisplayAudioGraph);
    readCheck(chkMenuXPStyle, g_bMenuXPStyle);
    readCheck(chkDisplayGridHotTrack, g_bDisplayGridHotTrack);
    readCheck(chkDisplayTitle, g_bDisplayTitle);
    readCheck(chkDisplayGridLine, g_bDisplayGridLine);

    readColor(picColor);
    readColor(picTextColor);
    g_lAppColor = platform::BackColor(picColor);
    g_lTextColor = platform::BackColor(picTextColor);
    // The title strip is repainted after the colours are read.
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);

    // Taken from whether the program is set to run on start, not from a stored value.
    chkRunWhenWinStarts->setCheckState(mdlRunOnStart::IsRunOnStart() ? Qt::Checked : Qt::Unchecked);

    readCheck(chkDisplayLiveUpdateWindow, g_bDisplayLiveUpdateWindow);
    readCheck(chkAutoUpdate, g_bAutoUpdate);

    m_oRegistry.Subkey = QStringLiteral("Events");
    readCheck(chkOpenDestFolder, g_bOpenDestFolder);
    readCheck(chkTurnOffComputer, g_bTurnOffComputer);
    readCheck(chkPlaySound, g_bPlaySound);
    setPlayAtEnd(text(QStringLiteral("txtPlayAtEnd")));
    // With no stored sound, sound/notify.wav in the program folder is used.
    if (txtPlayAtEnd->text().isEmpty())
        setPlayAtEnd(platform::ProgramFolder() + QStringLiteral("sound/notify.wav"));
    g_sPlayAtEnd = m_sPlayAtEndPath;
    readCheck(chkNoticeApp, g_bNoticeApp);
    txtAppNotice->setPlainText(text(QStringLiteral("txtAppNotice")));
    g_sAppNotice = txtAppNotice->toPlainText();

    m_oRegistry.Subkey = QStringLiteral("ID3 Tags");
    // The copy box defaults to ticked when nothing is stored, unlike the other boxes, which
    // storedNumber would clear.
    const QString copyTags = text(QStringLiteral("chkCopyID3FromSource"));
    if (copyTags.isEmpty())
        SetCheckValue(chkCopyID3FromSource, 1);
    else if (const auto n = storedNumber(copyTags))
        SetCheckValue(chkCopyID3FromSource, *n);
    g_bCopyID3FromSource = CheckValue(chkCopyID3FromSource) != 0;

    // Pairs each tag box with its global so one loop reads them all by object name.
    const struct {
        QLineEdit *box;
        QString *value;
    } tags[] = {{txtTagArtist, &g_sTagArtist}, {txtTagSong, &g_sTagSong},   {txtTagAlbum, &g_sTagAlbum},
                {txtTagTrack, &g_sTagTrack},   {txtTagGenre, &g_sTagGenre}, {txtTagYear, &g_sTagYear}};
    for (const auto &tag : tags) {
        tag.box->setText(text(tag.box->objectName()));
        *tag.value = tag.box->text();
    }
    txtTagComment->setPlainText(text(QStringLiteral("txtTagComment")));
    g_sTagComment = txtTagComment->toPlainText();
}

void frmOptions::setPlayAtEnd(const QString &path)
{
    // The path is kept apart from the box, which shows only the file name.
    m_sPlayAtEndPath = path;
    txtPlayAtEnd->setText(mdlFunctions::GetFileName(path));
    txtPlayAtEnd->setToolTip(path);
}

QString frmOptions::PlayAtEndPath() const
{
    return m_sPlayAtEndPath;
}

void frmOptions::cmdOk_Click()
{
    // Collects the subkey and name of each failed write; a failure does not stop the rest, so
    // every other value is still written.
    QStringList failed;
    const auto write = [&](const QString &name, const QString &value) {
        // Every value, numbers included, is stored as text: a ticked box as "1", a colour as its
        // decimal number.
        if (!m_oRegistry.SetRegistryValue(name, value, platform::REG_SZ))
            failed << m_oRegistry.Subkey + QStringLiteral(": ") + name;
    };
    const auto writeCheck = [&](QCheckBox *box) { write(box->objectName(), QString::number(CheckValue(box))); };

    // Each name must be written under the same subkey GetOptions reads it from.
    m_oRegistry.Subkey = QStringLiteral("General");
    for (QCheckBox *box : {chkClearOnExit, chkDisplayAudioGraph, chkMenuXPStyle, chkSelectTheLastItem, chkAutoFreeDB,
                           chkDisplayPlayer, chkDisplayGridHotTrack, chkDisplayTitle, chkDisplayGridLine})
        writeCheck(box);
    write(QStringLiteral("picColor"), QString::number(platform::BackColor(picColor)));
    write(QStringLiteral("picTextColor"), QString::number(platform::BackColor(picTextColor)));
    write(QStringLiteral("cboDevices"), QString::number(cboDevices->currentIndex()));
    write(QStringLiteral("cboTargetFormat"), cboTargetFormat->currentText());

    // list paths are the folder and a file name joined, so the folder must end with "/"
    QString folder = txtToPath->currentText();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        // E.g. "/data/lists" becomes "/data/lists/", and the box shows the added slash.
        folder += QLatin1Char('/');
        txtToPath->setEditText(folder);
    }
    const QString previousFolder = g_sMainFolder;
    // Compared after the slash is added, so adding only the slash counts as a change.
    const bool folderChanged = previousFolder != folder;
    // Set before the writes so the main window can use the new folder; put back below if any write
    // fails.
    g_sMainFolder = folder;

    write(QStringLiteral("txtToPath"), folder);
    write(QStringLiteral("cboFileName"), cboFileName->currentText());

    const bool runOnStart = chkRunWhenWinStarts->checkState() == Qt::Checked;
    const qint32 run = mdlRunOnStart::SetRunOnStart(runOnStart);
    // Taken as success: -1 when switching on, 0 or 2 when switching off; any other result is
    // listed as failed.
    if (runOnStart ? run != -1 : (run != 0 && run != 2))
        failed << chkRunWhenWinStarts->text();

    for (QCheckBox *box : {chkSaveLogWhenExit, chkDisplayMSGWhenExit, chkDisplayMSGWhenErase, chkGoToNextItem,
                           chkDisplayLiveUpdateWindow, chkAutoUpdate})
        writeCheck(box);

    m_oRegistry.Subkey = QStringLiteral("Events");
    writeCheck(chkOpenDestFolder);
    writeCheck(chkTurnOffComputer);
    writeCheck(chkPlaySound);
    write(QStringLiteral("txtPlayAtEnd"), m_sPlayAtEndPath);
    writeCheck(chkNoticeApp);
    write(QStringLiteral("txtAppNotice"), txtAppNotice->toPlainText());

    m_oRegistry.Subkey = QStringLiteral("ID3 Tags");
    writeCheck(chkCopyID3FromSource);
    // Written in another order than GetOptions reads them; each goes under its own object name, so
    // the order does not matter.
    for (QLineEdit *box : {txtTagArtist, txtTagSong, txtTagAlbum, txtTagGenre, txtTagTrack, txtTagYear})
        write(box->objectName(), box->text());
    write(QStringLiteral("txtTagComment"), txtTagComment->toPlainText());

    if (!failed.isEmpty()) {
        // keep the edits on screen: reloading now would throw away what could not be stored;
        // the tree still shows the old folder, so the next OK must see the change again
        g_sMainFolder = previousFolder;
        MsgBox(QStringLiteral("These options could not be saved:\r\n\r\n") + failed.join(QStringLiteral("\r\n"))
                   + QStringLiteral("\r\n\r\nPress OK to try again, or Cancel to go back to the saved options."),
               vbExclamation | vbOKOnly);
        return;
    }

    // Reloading turns the stored texts back into the globals, so the program runs on what was
    // actually stored.
    GetOptions();
    if (frmMain *main = Forms::loaded<frmMain>()) {
        // Only a changed folder makes the main window show the lists folder again.
        if (folderChanged)
            main->ShowListsFolder();
        // The main window's layout and grid follow the new view options.
        main->Form_Resize();
        if (main->cGrid1) {
            main->cGrid1->SetHotTrack(g_bDisplayGridHotTrack);
            main->cGrid1->SetGridLines(g_bDisplayGridLine);
        }
    }
    Unload();
}

void frmOptions::cmdCancel_Click()
{
    // The folder on screen is kept so that a folder stored by a partial OK shows up after
    // reloading.
    const QString shownFolder = g_sMainFolder;
    // Reloading the stored values throws away unsaved edits in the controls.
    GetOptions();
    // an OK that stored only part of the options may have stored a new lists folder
    if (g_sMainFolder != shownFolder)
        if (frmMain *main = Forms::loaded<frmMain>())
            main->ShowListsFolder();
    Unload();
}

void frmOptions::Form_Unload(bool &cancel)
{
    // stays loaded until the main window closes the program
    if (!mdlMain::g_bUnloading) {
        cancel = true;
        Hide();
    }
    // A test sound still playing stops whether the form hides or unloads.
    platform::Services::Sound().Stop();
}

void frmOptions::Form_Activate()
{
    cmdOk->setFocus();
}

// ---- enable rules ---------------------------------------------------------------------------

void frmOptions::UpdatePlaySoundEnabled()
{
    // Only a ticked box enables the sound controls; a greyed one leaves them off.
    const bool on = chkPlaySound->checkState() == Qt::Checked;
    for (QWidget *w : {static_cast<QWidget *>(txtPlayAtEnd), static_cast<QWidget *>(cmdAddSound),
                       static_cast<QWidget *>(cmdTestSound)})
        w->setEnabled(on);
}

void frmOptions::UpdateNoticeAppEnabled()
{
    const bool on = chkNoticeApp->checkState() == Qt::Checked;
    txtAppNotice->setEnabled(on);
    cmdTestApp->setEnabled(on);
}

void frmOptions::UpdateTagFieldsEnabled()
{
    // A ticked copy box disables every default-tag label and field; a clear or greyed one enables
    // them.
    const bool copy = chkCopyID3FromSource->checkState() == Qt::Checked;
    for (QWidget *w : std::initializer_list<QWidget *>{lblTagArtist, txtTagArtist, lblTagSong, txtTagSong, lblTagAlbum,
                                                       txtTagAlbum, lblTagGenre, lblTagTrack, txtTagGenre, txtTagTrack,
                                                       lblTagYear, txtTagYear, lblTagComment, txtTagComment})
        w->setEnabled(!copy);
}

void frmOptions::chkPlaySound_Click()
{
    UpdatePlaySoundEnabled();
}
void frmOptions::chkNoticeApp_Click()
{
    UpdateNoticeAppEnabled();
}
void frmOptions::chkCopyID3FromSource_Click()
{
    UpdateTagFieldsEnabled();
}

// ---- page actions -----------------------------------------------------------------------------

void frmOptions::cmdAddSound_Click()
{
    using mdlCommDialog::g_OFN;
    // The dialog settings live in the shared mdlCommDialog::g_OFN, so each field used is set
    // afresh before the call.
    g_OFN.Flags = 0;
    g_OFN.InitialDir = mdlConstDir::GetMediaDir();
    // Description and pattern alternate, each ended by a NUL.
    g_OFN.Filter = QStringLiteral("media files (*.wav; *.mp3)") + QChar(0) + QStringLiteral("*.wav; *.mp3") + QChar(0)
        + QStringLiteral("mp3 (*.mp3)") + QChar(0) + QStringLiteral("*.mp3") + QChar(0) + QStringLiteral("wav (*.wav)")
        + QChar(0) + QStringLiteral("*.wav") + QChar(0);
    g_OFN.Title = QStringLiteral("Select files");
    const mdlCommDialog::OpenFileResult result = mdlCommDialog::ShowOpen(this, true);
    // A cancelled or empty choice keeps the current sound; of several files only the first is
    // taken.
    if (result.Cancelled || result.Files.isEmpty())
        return;
    // The chosen folder and first file name make the full path that setPlayAtEnd keeps.
    setPlayAtEnd(platform::WithSlash(result.Folder) + result.Files.first());
}

void frmOptions::cmdTestSound_Click()
{
    // Plays the full stored path, not the file name the box shows.
    platform::Services::Sound().Play(m_sPlayAtEndPath);
}

void frmOptions::cmdTestApp_Click()
{
    // the command is split into a program and its arguments; no shell sees it
    // the text is split as typed: blanks inside quotes belong to the argument
    QStringList words = QProcess::splitCommand(txtAppNotice->toPlainText().trimmed());
    if (words.isEmpty())
        return;
    // The first word is the program; the remaining words go to it as arguments.
    const QString program = words.takeFirst();
    platform::Services::Launcher().Start(program, words, QString());
}

void frmOptions::cmdSelectPath_Click()
{
    mdlFunctions::BrowseIntoPathHistory(txtToPath, this);
}

void frmOptions::lblOpenDestinationDestinationFolder_Click()
{
    mdlFunctions::OpenPathBoxFolder(txtToPath, QString(), this);
}

void frmOptions::cmdEditTargetFormat_Click()
{
    // Opens the format editor on the format currently chosen.
    Forms::get<g_frmAudioProp>()->ShowFormat(cboTargetFormat->currentText());
}

void frmOptions::lblMoreAdvancedOptions_Click()
{
    // Goes through the same switch as a tree click, so the Advanced page shows and its node is
    // selected.
    cTreeView1_NodeClick(cTreeView1->Node(QStringLiteral("Advanced")));
}

void frmOptions::lblNoticParameters_Click()
{
    // Each Parameters link opens its own section: 0 for the notice command, 1 for the tags, 2 for
    // the file name format.
    g_frmProgParameters::ShowSection(0);
}
void frmOptions::lblID3TagParameters_Click()
{
    g_frmProgParameters::ShowSection(1);
}
void frmOptions::lblParameters_Click()
{
    g_frmProgParameters::ShowSection(2);
}

void frmOptions::picColor_Click()
{
    const mdlCommDialog::ColorChoice choice = mdlCommDialog::ShowColor(this, false);
    // -1 means no colour was chosen; nothing changes.
    if (choice.Color == -1)
        return;
    platform::SetBackColor(picColor, choice.Color);
    // The colour applies at once, before OK: to this dialog's title strip, the main window's title
    // and both level graphs.
    platform::SetBackColor(picTitle, platform::BackColor(picColor));
    // Stored under the Display subkey at once, without waiting for OK.
    m_oRegistry.Subkey = QStringLiteral("Display");
    m_oRegistry.SetRegistryValue(QStringLiteral("picColor"), QString::number(choice.Color), platform::REG_SZ);
    if (frmMain *main = Forms::loaded<frmMain>()) {
        platform::SetBackColor(main->picTitle, choice.Color);
        main->LevelGraphAmp->SetBackgroundColor(choice.Color);
        main->LevelGraphFreq->SetBackgroundColor(choice.Color);
    }
}

void frmOptions::picTextColor_Click()
{
    const mdlCommDialog::ColorChoice choice = mdlCommDialog::ShowColor(this, false);
    if (choice.Color == -1)
        return;
    m_oRegistry.Subkey = QStringLiteral("Display");
    m_oRegistry.SetRegistryValue(QStringLiteral("picTextColor"), QString::number(platform::BackColor(picTextColor)),
                                 platform::REG_SZ);
    platform::SetBackColor(picTextColor, choice.Color);
    // The new text colour goes to this dialog's title and to the main window's title and level
    // graphs.
    platform::SetForeColor(lblTitle, choice.Color);
    if (frmMain *main = Forms::loaded<frmMain>()) {
        platform::SetForeColor(main->lblTitle, choice.Color);
        main->LevelGraphAmp->SetForeColor(choice.Color);
        main->LevelGraphFreq->SetForeColor(choice.Color);
    }
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on a swatch acts; the event is still passed on, so nothing is
    // consumed here.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == picColor)
            picColor_Click();
        else if (watched == picTextColor)
            picTextColor_Click();
    }
    return platform::Form::eventFilter(watched, event);
}
