/*
 * Builds the items list properties window and renames a tree node from it. The constructor creates
 * the widgets at fixed twips positions. Form_Load paints the skin, adds the one tab, then places
 * the page, the buttons and the window's height below the tab bar as tall as it turned out. Keys
 * typed into the name box first pass through the event filter. OK checks the trimmed name and
 * finds the node by m_sNodeKey in the main window's tree. For an items list it renames the file
 * through the main window, then sets the node's text and, if that node is selected, the list
 * title.
 */
#include "lists/g_frmDirProperties.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlWindowSkin.h"
#include "lists/mdlTree.h"
#include "mainwindow/frmMain.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"
#include "platform/cTreeView.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

using namespace mdlOptions;

using platform::MoveTwips;

namespace {

// A sunken frame line used as a separator: a horizontal one across the page, a vertical one
// between OK and Cancel.
QFrame *etchedLine(QWidget *parent, bool horizontal)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

g_frmDirProperties::g_frmDirProperties()
{
    SetCaption(QStringLiteral("Items List Properties"));
    SetUpDialog(5160, 4185);

    // picTitle and lblTitle are first given here by AddTitleStrip; the next two lines already use
    // them.
    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 5175, QStringLiteral("Properties"));
    picTitle->setAutoFillBackground(true);
    lblTitle->adjustSize();

    cTabControl1 = new platform::cTabControl(this);
    // Only the tab bar's top is fixed here: Form_Load measures its real height to place the page
    // beneath it.
    MoveTwips(cTabControl1, 120, 720, 4935, 330);
    TabGeneral = new QFrame(this);
    TabGeneral->setFrameShape(QFrame::StyledPanel);

    lblFolderName = new QLabel(QStringLiteral("Items List Name:"), TabGeneral);
    MoveTwips(lblFolderName, 240, 360, 4215, 255);
    txtFolderName = new QLineEdit(TabGeneral);
    MoveTwips(txtFolderName, 240, 600, 4215, 285);
    // Routes the box's key presses through eventFilter, so each typed character is screened by
    // txtFolderName_KeyPress before it reaches the box.
    txtFolderName->installEventFilter(this);
    MoveTwips(etchedLine(TabGeneral, true), 240, 1200, 4200, 30);
    lblThisFolderContain = new QLabel(QStringLiteral("This items list contains:"), TabGeneral);
    MoveTwips(lblThisFolderContain, 240, 1440, 4215, 255);
    lblContain = new QLabel(TabGeneral);
    lblContain->setAlignment(Qt::AlignCenter);
    // Plain text, so whatever the count text holds is shown as typed and never read as markup.
    lblContain->setTextFormat(Qt::PlainText);
    MoveTwips(lblContain, 240, 1740, 4215, 255);
    lblPath = new QLabel(QStringLiteral("Path:"), TabGeneral);
    MoveTwips(lblPath, 240, 2400, 4215, 255);
    imgOpenDestFolder = new QLabel(TabGeneral);
    imgOpenDestFolder->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16));
    MoveTwips(imgOpenDestFolder, 2440, 2380, 240, 240);
    lblOpenDestinationDestinationFolder =
        new platform::LinkLabel(QStringLiteral("Open destination folder"), TabGeneral);
    lblOpenDestinationDestinationFolder->setToolTip(QStringLiteral("Open destination folder"));
    lblOpenDestinationDestinationFolder->adjustSize();
    // Only placed: the label keeps the size adjustSize gave it from its text.
    MoveTwips(lblOpenDestinationDestinationFolder, 2760, 2400);
    txtPath = new QPlainTextEdit(TabGeneral);
    txtPath->setReadOnly(true);
    // Read-only, and drawn on the button background so it does not look like a box to type in.
    txtPath->setBackgroundRole(QPalette::Button);
    MoveTwips(txtPath, 240, 2640, 4215, 615);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setDefault(true);
    QFont bold = cmdOk->font();
    bold.setBold(true);
    cmdOk->setFont(bold);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttonLine = etchedLine(this, false);

    connect(cmdOk, &QPushButton::clicked, this, &g_frmDirProperties::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &g_frmDirProperties::cmdCancel_Click);
    connect(lblOpenDestinationDestinationFolder, &platform::LinkLabel::Click, this,
            &g_frmDirProperties::lblOpenDestinationDestinationFolder_Click);
}

void g_frmDirProperties::Form_Load()
{
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this});
    platform::SetForeColor(TabGeneral, g_lTextColor);
    mdlWindowSkin::PaintBackPicture({this, TabGeneral}, true);
    mdlWindowSkin::PaintTitlePicture(picTitle);
    cTabControl1->AddTab(QStringLiteral("Information"), QStringLiteral("Information"));
    // the page sits below the tabs, tall enough for its path box; the buttons and the window follow it
    const qint64 pageTop = 720 + platform::PixelsToTwips(cTabControl1->height());
    const qint64 pageHeight = 3375;
    MoveTwips(TabGeneral, 120, pageTop, 4935, pageHeight);
    const qint64 buttonsTop = pageTop + pageHeight + 150;
    MoveTwips(cmdOk, 240, buttonsTop, 1575, 375);
    MoveTwips(buttonLine, 1920, buttonsTop, 30, 360);
    MoveTwips(cmdCancel, 2040, buttonsTop, 1575, 375);
    // The width matches the 5160 twips given to SetUpDialog; only the height follows the measured
    // layout.
    setFixedSize(platform::TwipsToPixels(5160), platform::TwipsToPixels(buttonsTop + 375 + 150));
    CenterOnScreen();
}

// A typed character goes to txtFolderName_KeyPress as its character code; if that sets it to 0,
// the key is swallowed, and any other value lets the original key through unchanged.
bool g_frmDirProperties::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFolderName && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty()) {
            // Only the first UTF-16 unit is screened; keys with no text, such as the arrows, skip
            // the check entirely.
            qint32 ascii = key->text().at(0).unicode();
            txtFolderName_KeyPress(ascii);
            if (ascii == 0)
                return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}

void g_frmDirProperties::txtFolderName_KeyPress(qint32 &KeyAscii)
{
    mdlFunctions::FilterFileNameKey(txtFolderName, KeyAscii);
}

// After the message, focus goes back to the name box so the name can be corrected at once.
void g_frmDirProperties::refuse(const QString &message)
{
    MsgBox(message, vbOKOnly | vbInformation);
    txtFolderName->setFocus();
}

void g_frmDirProperties::cmdOk_Click()
{
    // Without bEditFolderName, OK only closes the window, and whatever was typed is dropped.
    if (!bEditFolderName) {
        Unload();
        return;
    }
    const QString name = txtFolderName->text().trimmed();
    // The trimmed name is written back, so the box shows exactly the name that is checked and
    // applied.
    txtFolderName->setText(name);
    if (name.isEmpty()) {
        refuse(QStringLiteral("Empty Item Name.") + QString(42, QLatin1Char(' ')));
        return;
    }
    if (!mdlFunctions::IsLegalFileName(name)) {
        refuse(QStringLiteral("Illegal Item Name.") + QString(42, QLatin1Char(' ')));
        qint32 question = '?';
        mdlFunctions::FilterFileNameKey(txtFolderName, question);
        return;
    }
    frmMain *main = platform::Forms::loaded<frmMain>();
    // The node comes from the key stored when the window was filled, not from the tree's current
    // selection.
    platform::cTreeItem *node = main ? main->cTreeView1->Node(m_sNodeKey) : nullptr;
    if (!node) {
        // the node went while the window was open: there is nothing left to rename
        Unload();
        return;
    }
    // An unchanged name, compared case-sensitively, needs no rename.
    if (name == node->Text()) {
        Unload();
        return;
    }
    const QString key = node->Key();
    // Only nodes that are neither IsCDNode nor IsMainNode get a file rename; those two kinds only
    // change their text below.
    if (!main->IsCDNode(key) && !main->IsMainNode(key)) {
        const QString newPath = mdlTree::ListPathNamed(key, name);
        // The check ignores case, so a name that differs from an existing list only in letter case
        // is refused too.
        if (mdlTree::NameExistsIgnoringCase(newPath)) {
            refuse(QStringLiteral("Folder name already exists, please select a different name."));
            return;
        }
        QString refusal;
        // On failure, RenameItemsList fills refusal with the reason, and it is shown as given.
        if (!main->RenameItemsList(node, name, &refusal)) {
            refuse(refusal);
            return;
        }
        // The key is read again after the rename, so the stored key matches the node as it is now.
        m_sNodeKey = node->Key();
    }
    // the title shows the loaded node: it changes only when that is the node renamed
    if (node->Selected())
        main->lblListName->setText(name);
    node->SetText(name);
    Unload();
}

void g_frmDirProperties::cmdCancel_Click()
{
    Unload();
}

// Does nothing without a main window, for the two special node kinds, or with no key; otherwise
// opens the folder part of the stored key.
void g_frmDirProperties::lblOpenDestinationDestinationFolder_Click()
{
    frmMain *main = platform::Forms::loaded<frmMain>();
    if (!main || main->IsCDNode(m_sNodeKey) || main->IsMainNode(m_sNodeKey) || m_sNodeKey.isEmpty())
        return;
    // an items list: the folder that holds its file
    main->OpenDestFolder(mdlFunctions::GetFolderPart(m_sNodeKey));
}
