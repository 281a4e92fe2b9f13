// The job window's settings and events pages: target format, destination and its history, the
// sub-folder, the name pattern, the "Set as default" links and the links to the other dialogs.
#include "convert/JobForm.h"

#include "app/RegistryRoutines.h"
#include "app/frmOptions.h"
#include "app/g_frmProgParameters.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "convert/g_frmAudioProp.h"
#include "engines/JobOutputSettings.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/cGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using platform::Forms;
using platform::LinkLabel;
using platform::MoveTwips;

namespace {

// A small picture in front of a link.
QLabel *icon(QStyle::StandardPixmap which, QWidget *parent, qint64 left, qint64 top)
{
    // The 14-pixel picture sits 15 twips above the given top, in a 240 by 240 twip box.
    auto *l = new QLabel(parent);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(14, 14));
    MoveTwips(l, left, top - 15, 240, 240);
    return l;
}

// "Set as default": the shown entry is stored under "General" of the settings root by the box's
// name (the key is never created), shown by the Options dialog's box and taken as the option value.
void setAsDefault(const QComboBox *box, QComboBox *optionsBox, QString &option, LinkLabel *link)
{
    const QString text = box->currentText();
    RegistryRoutines reg;
    reg.hkey = HKEY_LOCAL_MACHINE;
    reg.KeyRoot = mdlModes::SettingsRoot();
    reg.Subkey = QStringLiteral("General");
    // The value is stored under the box's object name, so each box keeps its own default.
    reg.SetRegistryValue(box->objectName(), text, 1);
    // An exact, case-sensitive match; a text missing from the Options list gives index -1, which
    // leaves that box with nothing selected.
    optionsBox->setCurrentIndex(optionsBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The option value now equals the shown text, so the link is disabled until a different entry
    // is picked.
    option = text;
    if (link)
        link->setEnabled(false);
}

} // namespace

// ---- controls of the pages, placed in twips ------------------------------------------------------

QLabel *JobForm::label(const QString &text, QWidget *parent, qint64 left, qint64 top)
{
    // No size is given, so the label is sized to fit its text.
    auto *l = new QLabel(text, parent);
    MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

LinkLabel *JobForm::link(const char *name, const QString &text, const QString &tip, QWidget *parent, qint64 left,
                         qint64 top)
{
    auto *l = new LinkLabel(text, parent);
    // The object name is the one setAsDefault later uses as the settings key for combo boxes.
    l->setObjectName(QLatin1String(name));
    l->setToolTip(tip);
    MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

QCheckBox *JobForm::check(const char *name, const QString &text, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    // Check boxes get a fixed height of 255 twips, with the width given by the caller.
    MoveTwips(c, left, top, width, 255);
    return c;
}

QComboBox *JobForm::list(const char *name, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Lists get a fixed height of 315 twips.
    MoveTwips(c, left, top, width, 315);
    return c;
}

// ---- building the pages ------------------------------------------------------------------------

void JobForm::buildSettingsPage()
{
    QWidget *p = TabSettings;
    const qint64 left = 240;
    const qint64 boxWidth = 6480;
    // Each group that is present moves top down: format, destination and the name boxes by 720
    // twips, the sub-folder line by 600.
    qint64 top = m_settingsTop;
    if (m_elements & TargetFormat) {
        Label5 = label(QStringLiteral("Audio Format:"), p, left, top);
        // The list is 4920 twips wide, so the Edit button at left + 5040 leaves a gap of 120.
        cboTargetFormat = list("cboTargetFormat", p, left, top + 240, 4920);
        cmdEditTargetFormat = new QPushButton(QStringLiteral("Edit"), p);
        cmdEditTargetFormat->setObjectName(QStringLiteral("cmdEditTargetFormat"));
        cmdEditTargetFormat->setAutoDefault(false);
        QFont bold = cmdEditTargetFormat->font();
        bold.setBold(true);
        cmdEditTargetFormat->setFont(bold);
        cmdEditTargetFormat->setToolTip(QStringLiteral("Edit Target Audio Formats"));
        MoveTwips(cmdEditTargetFormat, left + 5040, top + 225, 780, 345);
        // Without TargetFormatDefault this link is not made here, and connectPages and
        // setDefaultLinkEnabled test the pointer before using it.
        if (m_elements & TargetFormatDefault)
            lblSetAsDefaultFormat = link("lblSetAsDefaultFormat", QStringLiteral("Set as default"),
                                         QStringLiteral("Set as default format"), p, left + 5940, top + 285);
        top += 720;
    }
    if (m_elements & Destination) {
        Label4 = label(QStringLiteral("Destination:"), p, left, top);
        // This link is always made together with the destination box, which is why connectPages
        // connects it inside the txtToPath test.
        lblSetAsDefaultDestination = link("lblSetAsDefaultDestination", QStringLiteral("Set as default"),
                                          QStringLiteral("Set as default destination"), p, left + 1200, top);
        if (m_elements & OpenDestination) {
            imgOpenDestFolder = icon(QStyle::SP_DirIcon, p, left + 2640, top);
            lblOpenDestinationDestinationFolder =
                link("lblOpenDestinationDestinationFolder", QStringLiteral("Open destination folder"),
                     QStringLiteral("Open destination folder"), p, left + 2940, top);
        }
        txtToPath = list("txtToPath", p, left, top + 240, boxWidth);
        // Typed text is not added to the list; the list's entries come from the path history.
        txtToPath->setEditable(true);
        txtToPath->setInsertPolicy(QComboBox::NoInsert);
        cmdSelectPath = new QPushButton(QStringLiteral("..."), p);
        cmdSelectPath->setObjectName(QStringLiteral("cmdSelectPath"));
        cmdSelectPath->setAutoDefault(false);
        cmdSelectPath->setToolTip(QStringLiteral("Select a new directory"));
        MoveTwips(cmdSelectPath, left + boxWidth + 120, top + 225, 480, 345);
        top += 720;
    }
    if (m_elements & SubFolder) {
        chkCreateSubFolder =
            check("chkCreateSubFolder", QStringLiteral("Under a new directory name:"), p, left, top + 30, 3000);
        txtUndeForlder = new QLineEdit(p);
        txtUndeForlder->setObjectName(QStringLiteral("txtUndeForlder"));
        // The name box fills the rest of the box width after the check box's column: 6480 - 3060 =
        // 3420 twips.
        MoveTwips(txtUndeForlder, left + 3060, top, boxWidth - 3060, 315);
        top += 600;
    }
    if (m_elements & FileNamePattern) {
        label(QStringLiteral("File Name Format:"), p, left, top);
        if (m_elements & FileNamePatternDefault)
            lblSetAsDefaultFileName = link("lblSetAsDefaultFileName", QStringLiteral("Set as default"),
                                           QStringLiteral("Set as default file name format"), p, left + 1560, top);
        cboFileName = list("cboFileName", p, left, top + 240, boxWidth);
        cboFileName->addItems(frmOptions::BuiltInFileNameFormats());
        // No format is selected at first, so the box shows no text until one is picked or set.
        cboFileName->setCurrentIndex(-1);
        top += 720;
    }
    if (m_elements & NameTemplate) {
        label(QStringLiteral("File Name Format:"), p, left, top);
        txtJoinedFileName = new QLineEdit(p);
        txtJoinedFileName->setObjectName(QStringLiteral("txtJoinedFileName"));
        MoveTwips(txtJoinedFileName, left, top + 240, boxWidth, 315);
        top += 720;
    }
    if (m_elements & Parameters) {
        // beside the name box's caption, or on a line of its own
        const bool besidePattern = cboFileName != nullptr || txtJoinedFileName != nullptr;
        // Beside a name box, the link goes back up 720 twips to that box's caption line, 2880
        // twips to the right.
        const qint64 x = besidePattern ? left + 2880 : left;
        const qint64 y = besidePattern ? top - 720 : top;
        icon(QStyle::SP_MessageBoxQuestion, p, x, y);
        lblParameters =
            link("lblParameters", QStringLiteral("Parameters"), QStringLiteral("Parameters"), p, x + 300, y);
        // Only on a line of its own does the link take vertical space.
        if (!besidePattern)
            top += 360;
    }
    if (m_elements & OverWrite)
        chkOverWrite = check("chkOverWrite", QStringLiteral("Overwrite existing files"), p, left, top, 3600);
}

void JobForm::buildEventsPage()
{
    QWidget *p = TabEvents;
    Label20 = label(QStringLiteral("Events When Done:"), p, 240, 165);
    QFont bold = Label20->font();
    bold.setBold(true);
    Label20->setFont(bold);
    // The label is sized again because it was first sized with the regular font.
    Label20->adjustSize();
    chkPlaySound = check("chkPlaySound", QStringLiteral("Play a sound"), p, 360, 525, 4200);
    chkOpenDestFolder = check("chkOpenDestFolder", QStringLiteral("Open the destination folder"), p, 360, 855, 4200);
    chkTurnOffComputer = check("chkTurnOffComputer", QStringLiteral("Turn off computer"), p, 360, 1185, 4200);
    chkNoticeApp = check("chkNoticeApp", QStringLiteral("Execute external program "), p, 360, 1515, 4200);
    lblEventsSettings =
        link("lblEventsSettings", QStringLiteral("Events Options..."), QStringLiteral("Parameters"), p, 360, 1965);
}

void JobForm::connectPages()
{
    if (cboTargetFormat) {
        // Choosing an entry runs the handler that enables or disables the matching "Set as
        // default" link.
        connect(cboTargetFormat, &QComboBox::currentIndexChanged, this, &JobForm::cboTargetFormat_Click);
        connect(cmdEditTargetFormat, &QPushButton::clicked, this, &JobForm::cmdEditTargetFormat_Click);
    }
    if (lblSetAsDefaultFormat)
        connect(lblSetAsDefaultFormat, &LinkLabel::Click, this, &JobForm::lblSetAsDefaultFormat_Click);
    if (txtToPath) {
        connect(txtToPath, &QComboBox::currentIndexChanged, this, &JobForm::txtToPath_Click);
        connect(cmdSelectPath, &QPushButton::clicked, this, &JobForm::cmdSelectPath_Click);
        connect(lblSetAsDefaultDestination, &LinkLabel::Click, this, &JobForm::lblSetAsDefaultDestination_Click);
    }
    if (lblOpenDestinationDestinationFolder)
        connect(lblOpenDestinationDestinationFolder, &LinkLabel::Click, this,
                &JobForm::lblOpenDestinationDestinationFolder_Click);
    if (chkCreateSubFolder)
        connect(chkCreateSubFolder, &QCheckBox::stateChanged, this, &JobForm::chkCreateSubFolder_Click);
    if (cboFileName)
        connect(cboFileName, &QComboBox::currentIndexChanged, this, &JobForm::cboFileName_Click);
    if (lblSetAsDefaultFileName)
        connect(lblSetAsDefaultFileName, &LinkLabel::Click, this, &JobForm::lblSetAsDefaultFileName_Click);
    if (lblParameters)
        connect(lblParameters, &LinkLabel::Click, this, &JobForm::lblParameters_Click);
    // The events page is always built, so this link is connected without a test.
    connect(lblEventsSettings, &LinkLabel::Click, this, &JobForm::lblEventsSettings_Click);
}

void JobForm::setEventBoxes()
{
    // The check boxes are set from the option globals, so calling this again after the Options
    // dialog shows any changes made there.
    chkNoticeApp->setCheckState(BoolToCheckValue(mdlOptions::g_bNoticeApp) ? Qt::Checked : Qt::Unchecked);
    chkOpenDestFolder->setCheckState(BoolToCheckValue(mdlOptions::g_bOpenDestFolder) ? Qt::Checked : Qt::Unchecked);
    chkPlaySound->setCheckState(BoolToCheckValue(mdlOptions::g_bPlaySound) ? Qt::Checked : Qt::Unchecked);
    chkTurnOffComputer->setCheckState(BoolToCheckValue(mdlOptions::g_bTurnOffComputer) ? Qt::Checked : Qt::Unchecked);
}

void JobForm::setDefaultLinkEnabled(LinkLabel *link, bool enabled)
{
    if (link)
        link->setEnabled(enabled);
}

// ---- target format ---------------------------------------------------------------------------------

void JobForm::cboTargetFormat_Click()
{
    // The link is enabled only while the shown format differs from the stored default.
    setDefaultLinkEnabled(lblSetAsDefaultFormat, cboTargetFormat->currentText() != mdlOptions::g_sTargetFormat);
}

void JobForm::lblSetAsDefaultFormat_Click()
{
    setAsDefault(cboTargetFormat, Forms::get<frmOptions>()->cboTargetFormat, mdlOptions::g_sTargetFormat,
                 lblSetAsDefaultFormat);
}

void JobForm::cmdEditTargetFormat_Click()
{
    // The format shown here is opened in the format editor.
    Forms::get<g_frmAudioProp>()->ShowFormat(cboTargetFormat->currentText());
    // both lists are filled alike, so the Options dialog's position names the same format
    cboTargetFormat->setCurrentIndex(Forms::get<frmOptions>()->cboTargetFormat->currentIndex());
    // The format chosen after editing is also stored as the default, and the link is disabled.
    lblSetAsDefaultFormat_Click();
}

// ---- destination --------------------------------------------------------------------------------

void JobForm::txtToPath_Click()
{
    // The link is enabled only for entries after the first one in the list.
    setDefaultLinkEnabled(lblSetAsDefaultDestination, txtToPath->currentIndex() > 0);
}

void JobForm::lblSetAsDefaultDestination_Click()
{
    // The box's text is saved into the stored history and the list is reloaded, after which the
    // link is disabled.
    mdlFunctions::SavePathHistory(txtToPath);
    mdlFunctions::LoadPathHistory(txtToPath);
    lblSetAsDefaultDestination->setEnabled(false);
}

void JobForm::cmdSelectPath_Click()
{
    mdlFunctions::BrowseIntoPathHistory(txtToPath, this);
}

void JobForm::lblOpenDestinationDestinationFolder_Click()
{
    mdlFunctions::OpenPathBoxFolder(txtToPath, GetSubFolder(), this);
}

QString JobForm::GetSubFolder() const
{
    // The result is empty unless the box is checked and a name is typed; otherwise it is the name
    // with "/" appended, e.g. "Album" gives "Album/".
    if (!chkCreateSubFolder || !txtUndeForlder || !chkCreateSubFolder->isChecked() || txtUndeForlder->text().isEmpty())
        return QString();
    return txtUndeForlder->text() + QLatin1Char('/');
}

QString JobForm::DestinationFolder() const
{
    // The path box's text is used as typed, with the sub-folder appended directly; without a path
    // box only the sub-folder remains.
    return (txtToPath ? txtToPath->currentText() : QString()) + GetSubFolder();
}

// ---- file names ---------------------------------------------------------------------------------

void JobForm::LoadFileNameFormats()
{
    const QString file = frmOptions::FileNameFormatsFile();
    // Only an existing file is read; otherwise the box keeps the built-in formats.
    if (QFileInfo(file).isFile())
        mdlFunctions::LoadComboFromFile(file, cboFileName);
}

void JobForm::cboFileName_Click()
{
    // The link is enabled only while the shown pattern differs from the stored default.
    setDefaultLinkEnabled(lblSetAsDefaultFileName, cboFileName->currentText() != mdlOptions::g_sFileNameFormat);
}

void JobForm::lblSetAsDefaultFileName_Click()
{
    setAsDefault(cboFileName, Forms::get<frmOptions>()->cboFileName, mdlOptions::g_sFileNameFormat,
                 lblSetAsDefaultFileName);
}

QString JobForm::DestExtension() const
{
    // A window without a format box gets an empty extension.
    return cboTargetFormat ? mdlPlaceholders::PatternDestExtension(cboTargetFormat->currentText()) : QString();
}

QString JobForm::BuildTargetFileName(qint32 &r)
{
    mdlPlaceholders::FileNameValues values;
    values.row = r;
    values.sourceFile = RowCell(r, ItemRow::COL_FILE);
    values.itemName = RowCell(r, ItemRow::COL_ITEM_NAME);
    values.destExtension = DestExtension();
    values.now = QDateTime::currentDateTime();
    // Without a name box the pattern is empty. The time is read on each call, so each row's name
    // gets its own timestamp.
    return mdlPlaceholders::ExpandFileNamePattern(cboFileName ? cboFileName->currentText() : QString(), values);
}

QString JobForm::RowCell(qint32 row, int column) const
{
    // The column number is turned into the grid's key before the cell is read.
    return ItemRow::CellByKey(cGrid1, row, ItemRow::Key(column));
}

// ---- links to the other dialogs -----------------------------------------------------------------------

void JobForm::lblParameters_Click()
{
    g_frmProgParameters::ShowSection(2);
}

void JobForm::lblEventsSettings_Click()
{
    Forms::get<frmOptions>()->ShowPage(QStringLiteral("Events"));
    // The check boxes are refreshed from the option globals once the Options dialog's Events page
    // has been shown.
    setEventBoxes();
}
