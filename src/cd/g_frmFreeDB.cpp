/*
 * Looks up the disc selected in the main window's tree on FreeDB and writes the answer into the
 * main window's job grid and tree. GetFreeDB clears the stored artist and album and starts an
 * asynchronous connection check. ConnectionChecked then either closes the window or configures the
 * client (disc, server, greeting, timeout) and starts the query. The client reports the artist and
 * album into two hidden labels, and sends TrackInfo for each track, which fills that grid row; the
 * event for the last row renames the tree node and closes the window. A close requested from
 * inside a client event goes through UnloadLater, which aborts the query and queues the Unload.
 */
#include "cd/g_frmFreeDB.h"

#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/DiscLookupClient.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/ColorValue.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace mdlOptions;

using namespace ItemRow;
using platform::Forms;
using platform::MoveTwips;

namespace {

// The greeting's user and client name, and our client version.
const QString HelloName = QStringLiteral("clsCDDB");
const QString HelloVersion = QStringLiteral("v0.5");
constexpr qint32 LookupTimeout = 20;

// Returns null when the main window is not loaded, so each caller checks the result.
frmMain *mainWindow()
{
    return Forms::loaded<frmMain>();
}

} // namespace

g_frmFreeDB::g_frmFreeDB()
{
    SetCaption(QStringLiteral("FreeDB"));
    // the design size 7230 x 1920 includes the frame
    SetUpDialog(7230 - 90, 1920 - 405);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 6735 + 240, QStringLiteral("FreeDB"), 0);
    MoveTwips(picTitle, 0, 0, 7230 - 90, 255);

    lblCurrentTrack = new QLabel(QStringLiteral("Ready."), this);
    // lblCurrentTrack doubles as the status line, and plain text keeps server text showing as sent
    // rather than as markup.
    lblCurrentTrack->setTextFormat(Qt::PlainText);
    MoveTwips(lblCurrentTrack, 120, 360, 6735, 255);
    prgCurrnet = new platform::ProgressBarControl(this);
    prgCurrnet->setTextVisible(true);
    MoveTwips(prgCurrnet, 120, 630, 6735, 255);

    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    // As the default button, Enter aborts the lookup.
    cmdAbort->setDefault(true);
    MoveTwips(cmdAbort, 120, 1020, 1335, 375);
    // the etched separator right of the button
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, 1560, 1020, 30, 375);

    // the artist and album of the running lookup, read by the track events
    lblArtist = new QLabel(QStringLiteral("Album Name"), this);
    lblAlbumName = new QLabel(QStringLiteral("Album Name"), this);
    // The two labels are never shown: they only store the current artist and album between the
    // client's events.
    for (QLabel *label : {lblArtist, lblAlbumName}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->hide();
    }

    DiscLookupClient1 = Engines::NewDiscLookupClient(this);
    connect(cmdAbort, &QPushButton::clicked, this, &g_frmFreeDB::cmdAbort_Click);
    connect(DiscLookupClient1, &DiscLookupClient::ConnectionChecked, this,
            &g_frmFreeDB::DiscLookupClient1_ConnectionChecked);
    connect(DiscLookupClient1, &DiscLookupClient::Finished, this, &g_frmFreeDB::DiscLookupClient1_Finished);
    connect(DiscLookupClient1, &DiscLookupClient::Error, this, &g_frmFreeDB::DiscLookupClient1_Error);
    connect(DiscLookupClient1, &DiscLookupClient::State, this, &g_frmFreeDB::DiscLookupClient1_State);
    connect(DiscLookupClient1, &DiscLookupClient::Notice, this, &g_frmFreeDB::DiscLookupClient1_Notice);
    connect(DiscLookupClient1, &DiscLookupClient::Artist, this, &g_frmFreeDB::DiscLookupClient1_Artist);
    connect(DiscLookupClient1, &DiscLookupClient::AlbumName, this, &g_frmFreeDB::DiscLookupClient1_AlbumName);
    connect(DiscLookupClient1, &DiscLookupClient::TrackInfo, this, &g_frmFreeDB::DiscLookupClient1_TrackInfo);
}

void g_frmFreeDB::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("cd_music"), true);
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this});
    QPalette bar = prgCurrnet->palette();
    bar.setColor(QPalette::Highlight, platform::ColorFromValue(g_lAppColor));
    prgCurrnet->setPalette(bar);
    mdlWindowSkin::PaintBackPicture({this});
    mdlWindowSkin::PaintTitlePicture(picTitle);
}

void g_frmFreeDB::Form_Unload(bool &)
{
    // The query is dropped and the client released whether or not the close is cancelled.
    DiscLookupClient1->Abort();
    DiscLookupClient1->Release();
}

void g_frmFreeDB::SetStatus(const QString &text)
{
    lblCurrentTrack->setText(text);
}

void g_frmFreeDB::UnloadLater()
{
    // The QPointer turns null if the window is deleted before the queued call runs, and the call
    // is then skipped.
    QPointer<g_frmFreeDB> self(this);
    // the client is still inside its event: drop the query now, close once the handler is done
    DiscLookupClient1->Abort();
    // The queued connection delays Unload until the current event handler has returned.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->Unload();
        },
        Qt::QueuedConnection);
}

bool g_frmFreeDB::GetFreeDB()
{
    // A window that was only hidden still holds the previous disc's artist and album: a track
    // event of this lookup must never write them.
    lblArtist->setText(QString());
    lblAlbumName->setText(QString());

    // The check may take seconds: its answer comes as an event while the window is shown, so that
    // it paints and Abort works meanwhile.
    SetStatus(QStringLiteral("Checking connection..."));
    // True is returned at once, and the outcome arrives later in
    // DiscLookupClient1_ConnectionChecked.
    DiscLookupClient1->CheckConnection();
    return true;
}

void g_frmFreeDB::DiscLookupClient1_ConnectionChecked(bool Connected)
{
    if (!Connected) {
        SetStatus(QStringLiteral("No internet connection!"));
        MsgBox(QStringLiteral("There is no internet connection.\r\n\r\n"
                              "Getting the information about the Audio CD (using the 'FreeDB') has failed."),
               vbInformation);
        // This runs inside the client's event, so the close is queued rather than done here.
        UnloadLater();
        return;
    }
    SetStatus(QStringLiteral("Connecting to ") + DiscLookupClient1->ServerHost() + QStringLiteral("..."));

    frmMain *main = mainWindow();
    const platform::cTreeItem *node = main ? main->cTreeView1->SelectedItem() : nullptr;
    // With no main window or no selected node, SetDisc is skipped.
    if (node)
        DiscLookupClient1->SetDisc(main->GetCDNameNode(node->Key()));

    DiscLookupClient1->SetTimeout(LookupTimeout);
    DiscLookupClient1->SetServerHost(QString::fromLatin1(DiscLookupClient::FreeDbHost));
    DiscLookupClient1->SetServerPort(DiscLookupClient::FreeDbPort);
    DiscLookupClient1->SetHelloClient(HelloName);
    DiscLookupClient1->SetHelloHost(QString::fromLatin1(DiscLookupClient::GreetingHost));
    DiscLookupClient1->SetHelloUser(HelloName);
    DiscLookupClient1->SetHelloVersion(HelloVersion);
    // The query starts only after every setting above has been applied.
    DiscLookupClient1->StartQuery();
}

void g_frmFreeDB::cmdAbort_Click()
{
    // A click is not inside a client event, so Unload can run directly; Form_Unload aborts the
    // query.
    Unload();
}

void g_frmFreeDB::DiscLookupClient1_Finished()
{
    // The window is only hidden here: closing is left to the last TrackInfo or to an error.
    Hide();
}

void g_frmFreeDB::DiscLookupClient1_Error(qint32 Code, const QString &Text)
{
    // For example, Text "No match" with Code 5 gives "No match(5)", with no space before the
    // bracket.
    const QString text = Text + QStringLiteral("(") + QString::number(Code) + QStringLiteral(")");
    SetStatus(text);
    MsgBox(text, vbExclamation);
    // Only a no-match closes the window; after any other error it stays open for Abort.
    if (Code == DiscLookupClient::ErrorNoMatch)
        UnloadLater();
}

void g_frmFreeDB::DiscLookupClient1_State(const QString &Text)
{
    SetStatus(QStringLiteral("FreeDB State:") + Text);
}

void g_frmFreeDB::DiscLookupClient1_Notice(const QString &)
{
}

void g_frmFreeDB::DiscLookupClient1_Artist(const QString &Artist)
{
    lblArtist->setText(Artist);
}

void g_frmFreeDB::DiscLookupClient1_AlbumName(const QString &Album)
{
    lblAlbumName->setText(Album);
}

void g_frmFreeDB::DiscLookupClient1_TrackInfo(const QString &Artist, qint32 Track, const QString &Title)
{
    frmMain *main = mainWindow();
    if (!main)
        return;
    platform::cGrid *grid = main->cGrid1;
    const int rows = grid->Rows();
    // Track numbers outside 1 to the grid's row count are ignored, since row n holds track n.
    if (rows == 0 || Track < 1 || Track > rows)
        return;
    // The title gets ".cda" appended, so "Intro" becomes "Intro.cda".
    SetCellByKey(grid, Track, Key(COL_ITEM_NAME), Title + QStringLiteral(".cda"));
    SetCellByKey(grid, Track, Key(COL_TAG_ARTIST), Artist);
    // The artist comes with each track, while the album comes from the label the AlbumName event
    // filled.
    SetCellByKey(grid, Track, Key(COL_TAG_ALBUM), lblAlbumName->text());
    // Only the event whose track equals the row count goes on to rename the tree node.
    if (Track != rows)
        return;

    // the last row: the drive's list is named after the artist and the album
    const QString name = lblArtist->text() + QStringLiteral(" - ") + lblAlbumName->text();
    if (platform::cTreeItem *node = main->cTreeView1->SelectedItem()) {
        node->SetText(name);
        bool cancel = false;
        // The main window's label-edit handler is called as though the user had renamed the node,
        // and the list label then reads the node's text back rather than using name.
        main->cTreeView1_AfterLabelEdit(node, name, cancel);
        main->lblListName->setText(node->Text());
    }
    // The lookup is complete once the last row is written, so the window closes.
    UnloadLater();
}
