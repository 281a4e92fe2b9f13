/*
 * Shows a modal dialog with one tab for each offered destination format, each tab revealing a page
 * of that format's encoding settings. Form_Load builds the tabs from the g_lDest flags, fits the
 * pages under them, creates the converter component, fills the lists with built-in defaults and
 * with the codecs the component reports, and then loads the stored values over them. ShowFormat
 * picks the tab named by a target text and shows the dialog. OK stores the settings and selects
 * the matching entry in a loaded Options dialog. Closing only hides the window until the program
 * itself unloads, which then releases the component.
 */
#include "convert/g_frmAudioProp.h"

#include "app/frmOptions.h"
#include "app/mdlCommDialog.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlSupportedDestination.h"
#include "app/mdlWindowSkin.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

using namespace mdlSupportedDestination;
using platform::MoveTwips;

namespace {

// Window, tab area and page sizes in twips. The design size 7800 x 5730 includes the frame.
constexpr qint64 kWidth = 7800 - 90;
// Subtracting 210 twips here and 90 from the width leaves a client area of 7710 by 5520 twips.
constexpr qint64 kHeight = 5730 - 210;
constexpr qint64 kTabLeft = 120;
constexpr qint64 kTabTop = 600;
// This leaves a 120-twip margin on each side: starting at 120, a width of 7470 ends at 7590, which
// is 120 short of 7710.
constexpr qint64 kTabWidth = kWidth - 240;
// This is the bottom edge of the pane and the pages; the buttons start below it, at 5040.
constexpr qint64 kTabBottom = 4920;

// The MP3 bitrate entries are texts and selectText matches them exactly, so the first entry is "8
// " with its space, not "8".
QStringList mp3Bitrates()
{
    return {QStringLiteral("8 "),  QStringLiteral("16"),  QStringLiteral("24"),  QStringLiteral("32"),
            QStringLiteral("40"),  QStringLiteral("48"),  QStringLiteral("56"),  QStringLiteral("64"),
            QStringLiteral("80"),  QStringLiteral("96"),  QStringLiteral("112"), QStringLiteral("128"),
            QStringLiteral("144"), QStringLiteral("160"), QStringLiteral("176"), QStringLiteral("192"),
            QStringLiteral("224"), QStringLiteral("256"), QStringLiteral("320")};
}

// Builds "0 " to "9 ", each number followed by a space; the defaults chosen later ask for "5 " so
// that they match.
QStringList mp3Qualities()
{
    QStringList list;
    for (int q = 0; q <= 9; ++q)
        list << QString::number(q) + QLatin1Char(' ');
    return list;
}

// Places a caption at a twip position and sizes it to its text; callers keep no pointer to it.
QLabel *label(const QString &text, QWidget *parent, qint64 left, qint64 top)
{
    auto *l = new QLabel(text, parent);
    MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

// A drop-down list: the user picks one of its entries, never types.
QComboBox *list(const QString &name, QWidget *parent, const QStringList &entries, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(entries);
    // The list starts with nothing chosen, so only a later selectText or selectFirst picks an
    // entry.
    c->setCurrentIndex(-1);
    MoveTwips(c, left, top, width, 315);
    return c;
}

// Creates a named check box at a twip position, always 255 twips high.
QCheckBox *check(const QString &name, const QString &text, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    MoveTwips(c, left, top, width, 255);
    return c;
}

// Creates a borderless, hidden page; cTabControl1_TabClick shows the one whose tab is chosen.
QFrame *page(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::NoFrame);
    p->setVisible(false);
    return p;
}

// Puts an entry into a list without selecting it and without running the list's click handler
// (a list that was empty would otherwise select its first entry).
void insertQuietly(QComboBox *box, int position, const QString &text)
{
    const QSignalBlocker blocker(box);
    const int before = box->currentIndex();
    box->insertItem(position, text);
    // The same entry stays chosen across the insertion: with entry 2 chosen, inserting at 1 moves
    // it to 3, inserting at 5 leaves it at 2, and a list with nothing chosen stays at -1.
    box->setCurrentIndex(before < 0 ? -1 : (position <= before ? before + 1 : before));
}

void clearQuietly(QComboBox *box)
{
    const QSignalBlocker blocker(box);
    box->clear();
}

void selectText(QComboBox *box, const QString &text)
{
    // The match is exact and case-sensitive, and text not in the list leaves the choice as it was.
    // A real change of index still emits signals, so a connected handler runs.
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        box->setCurrentIndex(i);
}

void selectFirst(QComboBox *box)
{
    // An empty list keeps nothing chosen.
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

} // namespace

// Creates every page and control with all pages hidden; the tabs and the pages' final geometry
// wait for Form_Load, which adds the tabs before measuring their height.
g_frmAudioProp::g_frmAudioProp()
{
    SetCaption(QStringLiteral("Audio Format"));
    SetUpDialog(kWidth, kHeight);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, kWidth);
    // This label is a child of the title strip; cTabControl1_TabClick fills it and places it after
    // the title.
    lblFormatDesc = new QLabel(picTitle);

    cTabControl1 = new platform::cTabControl(this);
    cTabControl1->setDrawBase(false);
    cTabControl1->setExpanding(false);
    // The tab control is 360 twips high for now; Form_Load resizes it to the tab bar's own height.
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kTabWidth, 360);
    m_pane = new QFrame(this);
    // The pane is drawn behind the pages as their border; Form_Load sizes it and raises every page
    // above it.
    m_pane->setFrameShape(QFrame::StyledPanel);

    froToWAV = page(this, QStringLiteral("froToWAV"));
    froToACM = page(this, QStringLiteral("froToACM"));
    froToMP3 = page(this, QStringLiteral("froToMP3"));
    froToWMA = page(this, QStringLiteral("froToWMA"));
    froToOGG = page(this, QStringLiteral("froToOGG"));
    froToAPE = page(this, QStringLiteral("froToAPE"));

    // WAV
    label(QStringLiteral("Samples:"), froToWAV, 240, 285);
    cboSamplesWAV =
        list(QStringLiteral("cboSamplesWAV"), froToWAV,
             {QStringLiteral("44100"), QStringLiteral("22050"), QStringLiteral("11025"), QStringLiteral("8000")}, 1320,
             240, 1800);
    label(QStringLiteral("Bitrate:"), froToWAV, 240, 705);
    // This list is left empty here; Form_Load adds "8" and "16".
    cboBitrateWAV = list(QStringLiteral("cboBitrateWAV"), froToWAV, {}, 1320, 660, 1800);
    label(QStringLiteral("Channels:"), froToWAV, 240, 1125);
    cboChannelsWAV = list(QStringLiteral("cboChannelsWAV"), froToWAV,
                          {QStringLiteral("Mono"), QStringLiteral("Stereo")}, 1320, 1080, 1800);

    // ACM
    chkBestAccordToSource =
        check(QStringLiteral("chkBestAccordToSource"),
              QStringLiteral("Get recommended codecs according to source file format."), froToACM, 240, 240, 6900);
    label(QStringLiteral("Target ACM Tag:"), froToACM, 240, 720);
    // ConverterEngine1_AcmTagFound fills this list during an enumeration, as
    // ConverterEngine1_AcmFormatFound fills cboFormats.
    cboTags = list(QStringLiteral("cboTags"), froToACM, {}, 240, 960, 6960);
    label(QStringLiteral("Target ACM Format:"), froToACM, 240, 1440);
    cboFormats = list(QStringLiteral("cboFormats"), froToACM, {}, 240, 1680, 6960);

    // MP3, the part always shown
    label(QStringLiteral("Bitrate:"), froToMP3, 240, 285);
    cboMP3Bitrate = list(QStringLiteral("cboMP3Bitrate"), froToMP3, mp3Bitrates(), 1200, 240, 1080);
    label(QStringLiteral("Quality:"), froToMP3, 2520, 285);
    cboMP3Quality = list(QStringLiteral("cboMP3Quality"), froToMP3, mp3Qualities(), 3360, 240, 900);
    label(QStringLiteral("Samplerate:"), froToMP3, 4560, 285);
    cboMP3Samplerate = list(QStringLiteral("cboMP3Samplerate"), froToMP3,
                            {QStringLiteral("8000"), QStringLiteral("11025"), QStringLiteral("12000"),
                             QStringLiteral("16000"), QStringLiteral("22050"), QStringLiteral("24000"),
                             QStringLiteral("32000"), QStringLiteral("44100"), QStringLiteral("48000")},
                            5640, 240, 1320);
    label(QStringLiteral("Mode:"), froToMP3, 240, 705);
    cboMP3Mode = list(QStringLiteral("cboMP3Mode"), froToMP3,
                      {QStringLiteral("STEREO_MODE = 0"), QStringLiteral("JOINT_STEREO_MODE = 1"),
                       QStringLiteral("DUAL_CHANNEL_MODE = 2"), QStringLiteral("MONO_MODE = 3"),
                       QStringLiteral("NOT_SET_MODE = 4"), QStringLiteral("FORCE_JOINT_STEREO_MODE = 5")},
                      1200, 660, 3060);
    // The link's text doubles as the panel's state: ToggleMp3Advanced compares it with
    // "Advanced..." and "Simple...".
    lblMP3Advanced = new platform::LinkLabel(QStringLiteral("Advanced..."), froToMP3);
    lblMP3Advanced->setObjectName(QStringLiteral("lblMP3Advanced"));
    lblMP3Advanced->setToolTip(QStringLiteral("MP3 properties mode."));
    MoveTwips(lblMP3Advanced, 240, 1140);
    lblMP3Advanced->adjustSize();

    // MP3, the advanced panel below the link
    picMP3Advanced = new QFrame(froToMP3);
    picMP3Advanced->setObjectName(QStringLiteral("picMP3Advanced"));
    picMP3Advanced->setFrameShape(QFrame::NoFrame);
    MoveTwips(picMP3Advanced, 120, 1440, 7200, 1800);
    // The panel starts hidden under the link, which reveals it.
    picMP3Advanced->setVisible(false);
    // three columns on rows 390 twips apart; boxes and labels centred on the lists' line
    const qint64 row[] = {60, 450, 840, 1230};
    chkMP3ErrorProtect = check(QStringLiteral("chkMP3ErrorProtect"), QStringLiteral("Error Protection"), picMP3Advanced,
                               120, row[0] + 30, 2040);
    chkMP3Original =
        check(QStringLiteral("chkMP3Original"), QStringLiteral("Original"), picMP3Advanced, 120, row[1] + 30, 2040);
    chkMP3Copyright =
        check(QStringLiteral("chkMP3Copyright"), QStringLiteral("Copyright"), picMP3Advanced, 120, row[2] + 30, 2040);
    chkMP3StrictISO = check(QStringLiteral("chkMP3StrictISO"), QStringLiteral("ISO Encoding"), picMP3Advanced, 120,
                            row[3] + 30, 2040);
    chkMP3VBR = check(QStringLiteral("chkMP3VBR"), QStringLiteral("VBR Mode"), picMP3Advanced, 2280, row[0] + 30, 2280);
    label(QStringLiteral("VBR Quality:"), picMP3Advanced, 2280, row[1] + 45);
    cboMP3VBRQuality = list(QStringLiteral("cboMP3VBRQuality"), picMP3Advanced, mp3Qualities(), 3720, row[1], 900);
    label(QStringLiteral("Min VBR Bitrate:"), picMP3Advanced, 2280, row[2] + 45);
    cboMP3MinBitrate = list(QStringLiteral("cboMP3MinBitrate"), picMP3Advanced, mp3Bitrates(), 3720, row[2], 900);
    label(QStringLiteral("Max VBR Bitrate:"), picMP3Advanced, 2280, row[3] + 45);
    cboMP3MaxBitrate = list(QStringLiteral("cboMP3MaxBitrate"), picMP3Advanced, mp3Bitrates(), 3720, row[3], 900);
    chkMP3VBRTag =
        check(QStringLiteral("chkMP3VBRTag"), QStringLiteral("Write VBR Tag"), picMP3Advanced, 4860, row[0] + 30, 2280);
    chkMP3VBRForceMinBitrate = check(QStringLiteral("chkMP3VBRForceMinBitrate"),
                                     QStringLiteral("VBR Force Min Bitrate"), picMP3Advanced, 4860, row[1] + 30, 2280);
    chkMP3ABR = check(QStringLiteral("chkMP3ABR"), QStringLiteral("ABR (Instead of VBR)"), picMP3Advanced, 4860,
                      row[2] + 30, 2280);
    cboMP3ABRBitrate = list(QStringLiteral("cboMP3ABRBitrate"), picMP3Advanced, mp3Bitrates(), 5130, row[3], 900);

    // WMA
    label(QStringLiteral("Codec:"), froToWMA, 240, 240);
    // FillWmaCodecs fills the codec list, and the format list follows the chosen codec.
    cboWMACodecs = list(QStringLiteral("cboWMACodecs"), froToWMA, {}, 240, 480, 6960);
    label(QStringLiteral("Format:"), froToWMA, 240, 960);
    cboWMAFormat = list(QStringLiteral("cboWMAFormat"), froToWMA, {}, 240, 1200, 6960);

    // OGG: the two options are one group, but the program may also clear both
    ptnQualityOGG = new QRadioButton(QStringLiteral("Quality:"), froToOGG);
    ptnQualityOGG->setObjectName(QStringLiteral("ptnQualityOGG"));
    MoveTwips(ptnQualityOGG, 240, 240, 1200, 255);
    // Shows sldOGG's value, which sldOGG_Scroll keeps up to date.
    lblSensitivityVal = new QLabel(froToOGG);
    lblSensitivityVal->setObjectName(QStringLiteral("lblSensitivityVal"));
    MoveTwips(lblSensitivityVal, 1440, 240, 600, 255);
    sldOGG = new QSlider(Qt::Horizontal, froToOGG);
    sldOGG->setObjectName(QStringLiteral("sldOGG"));
    // Quality runs from 0 to 100, with a tick every 10 steps.
    sldOGG->setRange(0, 100);
    sldOGG->setTickPosition(QSlider::TicksBelow);
    sldOGG->setTickInterval(10);
    MoveTwips(sldOGG, 240, 600, 6960, 420);
    optOggBit = new QRadioButton(QStringLiteral("Bitrate:"), froToOGG);
    optOggBit->setObjectName(QStringLiteral("optOggBit"));
    MoveTwips(optOggBit, 240, 1260, 1200, 255);
    cboOggBitNom = list(QStringLiteral("cboOggBitNom"), froToOGG,
                        {QStringLiteral("32"), QStringLiteral("40"), QStringLiteral("48"), QStringLiteral("64"),
                         QStringLiteral("80"), QStringLiteral("96"), QStringLiteral("128"), QStringLiteral("160"),
                         QStringLiteral("196"), QStringLiteral("256"), QStringLiteral("350")},
                        480, 1560, 1800);

    // APE
    label(QStringLiteral("APE Level:"), froToAPE, 240, 240);
    cboAPELevel = list(QStringLiteral("cboAPELevel"), froToAPE,
                       {QStringLiteral("Fast"), QStringLiteral("Normal"), QStringLiteral("High"),
                        QStringLiteral("Extra high"), QStringLiteral("Slow")},
                       240, 480, 2400);

    QFont bold = font();
    bold.setBold(true);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setFont(bold);
    cmdOk->setDefault(true);
    // OK sits left of Exit, 120 twips apart: 7710 minus 120, 1215, 120 and 1215 gives 5040. Exit
    // starts at 6375 and ends at 7590, 120 twips from the right edge.
    MoveTwips(cmdOk, kWidth - 120 - 1215 - 120 - 1215, 5040, 1215, 375);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    // Only OK is the default button, so Return goes to OK even while Exit has focus.
    cmdExit->setAutoDefault(false);
    MoveTwips(cmdExit, kWidth - 120 - 1215, 5040, 1215, 375);

    connect(cTabControl1, &platform::cTabControl::TabClick, this, &g_frmAudioProp::cTabControl1_TabClick);
    connect(cmdOk, &QPushButton::clicked, this, &g_frmAudioProp::cmdOk_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmAudioProp::cmdExit_Click);
    // a list or box changed from code runs its handler too, as a click does
    connect(chkBestAccordToSource, &QCheckBox::stateChanged, this, &g_frmAudioProp::chkBestAccordToSource_Click);
    connect(cboTags, &QComboBox::currentIndexChanged, this, &g_frmAudioProp::cboTags_Click);
    // FillWmaCodecs selects its first codec without blocking signals, so the format list is filled
    // through this handler.
    connect(cboWMACodecs, &QComboBox::currentIndexChanged, this, &g_frmAudioProp::cboWMACodecs_Click);
    connect(lblMP3Advanced, &platform::LinkLabel::Click, this, &g_frmAudioProp::lblMP3Advanced_Click);
    // valueChanged fires on every change, whether by drag, key or code, so the label always
    // matches the slider.
    connect(sldOGG, &QSlider::valueChanged, this, &g_frmAudioProp::sldOGG_Scroll);
}

// Returns the pages in tab order, so they can be hidden, skinned and laid out together.
QList<QFrame *> g_frmAudioProp::formatPages() const
{
    return {froToWAV, froToACM, froToMP3, froToWMA, froToOGG, froToAPE};
}

// The order of steps matters: the tabs must exist before their height is measured, the engine
// before any list that asks it, and the built-in defaults before GetOptions so that stored values
// replace them.
void g_frmAudioProp::Form_Load()
{
    // skin
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    platform::SetForeColor(lblFormatDesc, mdlOptions::g_lTextColor);
    QList<QWidget *> painted{this};
    for (QFrame *p : formatPages())
        painted << p;
    painted << picMP3Advanced << chkMP3ErrorProtect << chkMP3Original << chkMP3Copyright << chkMP3StrictISO << chkMP3VBR
            << chkMP3VBRTag << chkMP3VBRForceMinBitrate << chkMP3ABR << ptnQualityOGG << optOggBit
            << chkBestAccordToSource;
    mdlWindowSkin::PaintBackColor(painted);
    QList<QWidget *> pictured{this};
    for (QFrame *p : formatPages())
        pictured << p;
    pictured << picMP3Advanced;
    mdlWindowSkin::PaintBackPicture(pictured);
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // one tab per offered format, in the target lists' order
    const struct {
        qint32 flag;
        const char *key;
    } tabs[] = {{g_lDestWAV, "WAV"}, {g_lDestACM, "ACM"}, {g_lDestMP3, "MP3"},
                {g_lDestWMA, "WMA"}, {g_lDestOGG, "OGG"}, {g_lDestAPE, "APE"}};
    // A format gets a tab only when its flag is exactly 1.
    for (const auto &tab : tabs)
        if (tab.flag == 1)
            cTabControl1->AddTab(QLatin1String(tab.key), QLatin1String(tab.key));

    // the pages cover the client area under the tabs
    const qint64 tabHeight = platform::PixelsToTwips(cTabControl1->sizeHint().height());
    // The height is measured after the tabs exist, and the bar is resized to it.
    MoveTwips(cTabControl1, kTabLeft, kTabTop, kTabWidth, tabHeight);
    const qint64 clientTop = kTabTop + tabHeight;
    // The pane starts 15 twips above the client top so that the tab bar overlaps its border. With
    // a 360-twip bar the client top is 960 and the pane runs from 945 to 4920; each page then sits
    // 150 twips from the left, starts at 975, and is 3915 high and 7410 wide.
    MoveTwips(m_pane, kTabLeft, clientTop - 15, kTabWidth, kTabBottom - clientTop + 15);
    for (QFrame *p : formatPages()) {
        MoveTwips(p, kTabLeft + 30, clientTop + 15, kTabWidth - 60, kTabBottom - clientTop - 45);
        // Each page is raised to the top of its siblings so that no part of the pane covers it.
        p->raise();
    }
    HideFormatPages();
    // The WAV page shows at first whichever tab is selected; ShowFormat then shows the chosen one.
    froToWAV->setVisible(true);

    // built-in defaults, before the stored values
    ConverterEngine1 = Engines::NewConverterEngine(this);
    // The engine is created here rather than in the constructor, so cboTags_Click and
    // chkBestAccordToSource_Click test it for null before using it.
    connect(ConverterEngine1, &ConverterEngine::AcmTagFound, this, &g_frmAudioProp::ConverterEngine1_AcmTagFound);
    connect(ConverterEngine1, &ConverterEngine::AcmFormatFound, this, &g_frmAudioProp::ConverterEngine1_AcmFormatFound);
    cboBitrateWAV->addItems({QStringLiteral("8"), QStringLiteral("16")});
    selectText(cboBitrateWAV, QStringLiteral("16"));
    selectText(cboSamplesWAV, QStringLiteral("44100"));
    selectText(cboChannelsWAV, QStringLiteral("Stereo"));
    // Fills the codec list, and through its first selection the format list as well.
    FillWmaCodecs();
    selectText(cboAPELevel, QStringLiteral("Fast"));
    selectText(cboOggBitNom, QStringLiteral("32"));
    // Setting the value emits valueChanged, so the label already shows 50; it is set again after
    // GetOptions.
    sldOGG->setValue(50);
    ptnQualityOGG->setChecked(true);
    selectText(cboMP3Bitrate, QStringLiteral("128"));
    selectText(cboMP3Mode, QStringLiteral("STEREO_MODE = 0"));
    selectText(cboMP3Samplerate, QStringLiteral("44100"));
    selectText(cboMP3Quality, QStringLiteral("5 "));
    chkMP3Copyright->setCheckState(Qt::Checked);
    chkMP3Original->setCheckState(Qt::Checked);
    chkMP3VBR->setCheckState(Qt::Checked);
    selectText(cboMP3VBRQuality, QStringLiteral("5 "));
    selectText(cboMP3MaxBitrate, QStringLiteral("128"));
    selectText(cboMP3MinBitrate, QStringLiteral("96"));
    chkMP3VBRTag->setCheckState(Qt::Checked);
    selectText(cboMP3ABRBitrate, QStringLiteral("96"));

    // every codec for 44.1 kHz 16-bit stereo, PCM chosen
    ConverterEngine1->EnumAcmFormats(1, 44100, 2, 16, 0);
    // The tags arrived through AcmTagFound during the call above; selecting PCM then runs
    // cboTags_Click, which lists PCM's formats.
    if (cboTags->count() > 0)
        selectText(cboTags, QStringLiteral("PCM"));

    m_oRegistry.hkey = HKEY_LOCAL_MACHINE;
    m_oRegistry.KeyRoot = mdlModes::SettingsRoot();
    GetOptions();
    lblSensitivityVal->setText(QString::number(sldOGG->value()));
    CenterOnScreen();
}

void g_frmAudioProp::Form_Unload(bool &cancel)
{
    // Outside program shutdown the close is cancelled and the window only hidden, so its controls
    // and lists keep their contents for the next ShowFormat.
    if (!mdlMain::g_bUnloading) {
        cancel = true;
        Hide();
        return;
    }
    // The engine is released only at shutdown, and only when Form_Load created it.
    if (ConverterEngine1)
        ConverterEngine1->Release();
}

// ---- pages ----------------------------------------------------------------------------------------

void g_frmAudioProp::HideFormatPages()
{
    for (QFrame *p : formatPages())
        p->setVisible(false);
}

// The clicked index is not used: the page comes from the selected tab's key, and a key that
// matches no entry leaves every page hidden and the title texts unchanged.
void g_frmAudioProp::cTabControl1_TabClick(int)
{
    HideFormatPages();
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    const struct {
        const char *key;
        QFrame *page;
        const char *title;
        const char *description;
    } pages[] = {
        {"WAV", froToWAV, "WAV -", "Waveform audio format"},
        {"ACM", froToACM, "WAV(ACM) -", "Waveform audio format with ACM codec"},
        {"MP3", froToMP3, "MP3 -", "MPEG-1 Audio Layer 3"},
        {"WMA", froToWMA, "WMA -", "Windows Media Audio"},
        {"OGG", froToOGG, "OGG -", "Ogg Media format"},
        {"APE", froToAPE, "APE -", "Monkey\u2019s Audio file format"},
    };
    for (const auto &p : pages) {
        if (key != QLatin1String(p.key))
            continue;
        p.page->setVisible(true);
        lblTitle->setText(QString::fromUtf8(p.title));
        lblFormatDesc->setText(QString::fromUtf8(p.description));
        break;
    }
    lblTitle->adjustSize();
    lblFormatDesc->adjustSize();
    // the description follows the title on its text line
    const int baseline = lblTitle->y() + lblTitle->fontMetrics().ascent();
    lblFormatDesc->move(lblTitle->x() + lblTitle->width() + platform::TwipsToPixels(80),
                        baseline - lblFormatDesc->fontMetrics().ascent());
}

void g_frmAudioProp::ShowFormat(const QString &targetText)
{
    // Only the first three characters of the target text name the tab, so "MP3 files" selects the
    // "MP3" tab.
    const QString key = targetText.left(3);
    cTabControl1->SelectTab(key);
    cTabControl1_TabClick(cTabControl1->TabIndex(key));
    Show(platform::vbModal);
}

// SelectedTab counts from 1 and the target list from 0: with the third tab selected, the target
// list gets index 2. With no Options dialog loaded, nothing changes there.
void g_frmAudioProp::cmdOk_Click()
{
    // the n-th tab and the n-th target-format entry name the same format; the default itself
    // reaches the settings only through the Options dialog's own OK
    if (frmOptions *options = platform::Forms::loaded<frmOptions>())
        options->cboTargetFormat->setCurrentIndex(cTabControl1->SelectedTab() - 1);
    StoreOptions();
    // Reading the stored values back leaves the controls showing what was actually stored.
    GetOptions();
    Unload();
}

void g_frmAudioProp::cmdExit_Click()
{
    // Exit leaves without storing anything, and the window is only hidden, as Form_Unload
    // describes.
    Unload();
}

// ---- ACM lists --------------------------------------------------------------------------------

void g_frmAudioProp::ConverterEngine1_AcmTagFound(const QString &tagName)
{
    // Items go in sorted, so the tag list is alphabetical whatever order the engine reports them
    // in.
    mdlFunctions::AddSortedItem(cboTags, tagName);
}

void g_frmAudioProp::ConverterEngine1_AcmFormatFound(const QString &formatName)
{
    // Formats are appended at the end in the order reported, with no selection and no handler run;
    // cboTags_Click chooses the first afterwards.
    insertQuietly(cboFormats, cboFormats->count(), formatName);
}

void g_frmAudioProp::cboTags_Click()
{
    // The previous tag's formats go quietly; with no tag chosen or no engine, the list stays
    // empty.
    clearQuietly(cboFormats);
    if (cboTags->currentIndex() >= 0 && ConverterEngine1)
        ConverterEngine1->EnumAcmTagFormats(cboTags->currentText());
    selectFirst(cboFormats);
}

void g_frmAudioProp::chkBestAccordToSource_Click()
{
    // Both lists are emptied first, so a cancelled file dialog leaves them empty while the box
    // stays checked.
    clearQuietly(cboTags);
    clearQuietly(cboFormats);
    if (!ConverterEngine1)
        return;
    if (chkBestAccordToSource->checkState() != Qt::Unchecked) {
        using mdlCommDialog::g_OFN;
        g_OFN.Flags = 0;
        // Description and pattern are separated and ended by NUL characters, giving one pair that
        // offers only .mp3 files.
        g_OFN.Filter = QStringLiteral("MP3 Audio Files (*.mp3)") + QChar(0) + QStringLiteral("*.mp3") + QChar(0);
        g_OFN.Title = QStringLiteral("Open MP3 audio file");
        // one file gives the shape
        const mdlCommDialog::OpenFileResult result = mdlCommDialog::ShowOpen(this, true, false);
        // A cancel, or a result with no file name, stops here and leaves both lists empty.
        if (result.Cancelled || result.Files.isEmpty() || result.Files.first().isEmpty())
            return;
        // The opened file's sample rate, channels and bit depth, as the component then reports
        // them, shape the enumeration, and AcmConvertibleOnly restricts it to tags that can be
        // converted from that shape.
        ConverterEngine1->OpenFile(platform::WithSlash(result.Folder) + result.Files.first());
        ConverterEngine1->EnumAcmFormats(1, ConverterEngine1->SampleRate(), ConverterEngine1->Channels(),
                                         ConverterEngine1->BitsPerSample(), ConverterEngine::AcmConvertibleOnly);
    } else {
        // When unchecked, this lists every codec for 44.1 kHz 16-bit stereo, as at load.
        ConverterEngine1->EnumAcmFormats(1, 44100, 2, 16, 0);
    }
    // the alphabetically first tag, PCM or not
    selectFirst(cboTags);
}

// ---- WMA lists --------------------------------------------------------------------------------

void g_frmAudioProp::FillWmaCodecs()
{
    clearQuietly(cboWMACodecs);
    const qint32 count = ConverterEngine1->WmaCodecCount();
    // Each codec is appended at its engine index, so FillWmaFormats can later use a list index as
    // the codec number.
    for (qint32 i = 0; i < count; ++i) {
        // the list is built at start-up: other windows stay served meanwhile
        QCoreApplication::processEvents();
        insertQuietly(cboWMACodecs, cboWMACodecs->count(), ConverterEngine1->WmaCodecName(i));
    }
    // Not done quietly: choosing the first codec runs cboWMACodecs_Click and so fills the format
    // list.
    selectFirst(cboWMACodecs);
}

void g_frmAudioProp::cboWMACodecs_Click()
{
    FillWmaFormats();
}

void g_frmAudioProp::FillWmaFormats()
{
    clearQuietly(cboWMAFormat);
    const qint32 codec = cboWMACodecs->currentIndex();
    // The list index is passed to the engine as the codec number; with no codec chosen or no
    // engine, the format list stays empty.
    if (codec >= 0 && ConverterEngine1) {
        const qint32 count = ConverterEngine1->WmaFormatCount(codec);
        for (qint32 i = 0; i < count; ++i)
            insertQuietly(cboWMAFormat, cboWMAFormat->count(), ConverterEngine1->WmaFormatName(codec, i));
    }
    selectFirst(cboWMAFormat);
}

// ---- MP3 and OGG ------------------------------------------------------------------------------

void g_frmAudioProp::lblMP3Advanced_Click()
{
    ToggleMp3Advanced();
}

void g_frmAudioProp::ToggleMp3Advanced()
{
    // The link's text holds the state: "Advanced..." opens the panel and "Simple..." closes it,
    // and any other text changes nothing but the size.
    if (lblMP3Advanced->text() == QLatin1String("Advanced...")) {
        picMP3Advanced->setVisible(true);
        lblMP3Advanced->setText(QStringLiteral("Simple..."));
    } else if (lblMP3Advanced->text() == QLatin1String("Simple...")) {
        picMP3Advanced->setVisible(false);
        lblMP3Advanced->setText(QStringLiteral("Advanced..."));
    }
    // The label is resized because the two texts differ in length.
    lblMP3Advanced->adjustSize();
}

void g_frmAudioProp::sldOGG_Scroll()
{
    // The label shows the raw slider value, from 0 to 100.
    lblSensitivityVal->setText(QString::number(sldOGG->value()));
}
