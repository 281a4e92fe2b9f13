/*
 * Adds audio files to the main window's grid as rows, behind a progress window with a Cancel
 * button. AddFilesToList shows the window application-modal, sorts out which paths to send to the
 * converter, and starts measuring all of them in the background. It then takes the results one at
 * a time in the chosen order, adding a row for each one measured and turning the event loop
 * between files. Cancel, and closing the window, set g_bAbortAddFiles; the loop and the measurer's
 * wait both check it. While s_adding is set, closing only cancels: the loop itself unloads the
 * window when it ends.
 */
#include "lists/g_frmStat.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlSupportedFormats.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/InputHold.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace mdlOptions;

using namespace ItemRow;
using platform::MoveTwips;

// Cleared when the window loads and set by Cancel or a close; the add loop and
// ItemMeasurer::Take's callback read it to stop.
bool g_bAbortAddFiles = false;

namespace {
// Set for the whole run of AddFilesToList; shared by every window of this kind, since it lives at
// file scope.
bool s_adding = false;

// The extension test of SupportAudioFile against a filter text already in lower case.
bool extensionIn(const QString &lowerFilter, const QString &path)
{
    // A plain substring search: the lower-cased extension, such as "mp3", only has to appear
    // somewhere in the filter text.
    return lowerFilter.contains(mdlFunctions::GetExtension(path).toLower());
}
} // namespace

g_frmStat::g_frmStat()
{
    SetCaption(QStringLiteral("Add Files"));
    SetUpDialog(7125 - 90, 1305 - 405);

    ConverterEngine1 = Engines::NewConverterEngine(this);
    cProgressBar1 = new platform::ProgressBarControl(this);
    // all three within the window's 900 twips inside its border: Cancel stands whole below the bar
    MoveTwips(cProgressBar1, 120, 300, 6615, 225);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    MoveTwips(cmdCancel, 5400, 555, 1335, 330);
    lblStat = new QLabel(QStringLiteral("Adding"), this);
    lblStat->setTextFormat(Qt::PlainText);
    MoveTwips(lblStat, 120, 45, 6615, 255);
    connect(cmdCancel, &QPushButton::clicked, this, &g_frmStat::cmdCancel_Click);
}

void g_frmStat::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("replace2"), true);
    g_bAbortAddFiles = false;
}

void g_frmStat::Form_Unload(bool &cancel)
{
    // While adding, the close is refused and becomes a cancel; the add loop unloads the window
    // once it stops.
    if (s_adding) {
        // closing while adding cancels: the file under way is given up, then the window goes
        cmdCancel_Click();
        cancel = true;
        return;
    }
    // The converter is released only on a real unload, never while the loop may still be measuring
    // with it.
    if (ConverterEngine1)
        ConverterEngine1->Release();
    cmdCancel_Click();
}

void g_frmStat::cmdCancel_Click()
{
    g_bAbortAddFiles = true;
}

bool g_frmStat::Adding()
{
    return s_adding;
}

bool g_frmStat::SupportAudioFile(const QString &sFileName) const
{
    return extensionIn(mdlSupportedFormats::GetSupportedFilesFilter().toLower(), sFileName);
}

QString g_frmStat::getLegaName(const QString &sPath) const
{
    QString name = sPath;
    for (const QChar c : QStringLiteral(":?<>\\/*|")) {
        const qsizetype at = name.indexOf(c);
        if (at >= 0)
            name.remove(at, 1);
    }
    return name;
}

// Fills one grid row by column key. The time is rounded half-to-even to whole seconds, so 2500 ms
// gives 2 s and 3500 ms gives 4 s. The range starts as "All".
void g_frmStat::addRow(platform::cGrid *grid, int row, const QString &path, const ItemMeasurer::Item &item)
{
    const auto col = [grid](int column) { return grid->ColumnIndex(Key(column)); };
    const qint64 bytes = QFileInfo(path).size();
    grid->SetCell(row, col(COL_INC), QString(), ICON_CELL_FORMAT, ICON_MARKED);
    grid->SetCell(row, col(COL_TYPE), QString(), ICON_CELL_FORMAT, ICON_AUDIO);
    grid->SetCell(row, col(COL_ITEM_NAME), getLegaName(mdlFunctions::GetFileName(path)));
    grid->SetCell(row, col(COL_TIME), TwoDigitHMS(mdlFunctions::RoundHalfEven(item.durationMs / 1000.0)));
    grid->SetCell(row, col(COL_BITRATE), QString::number(item.bitrateKbps));
    grid->SetCell(row, col(COL_SIZE), mdlFileSystem::FormatFileSize(double(bytes)));
    grid->SetCell(row, col(COL_FILE), path);
    grid->SetCell(row, col(COL_CREATED), mdlFileTime::GetFileCreatedDate(path).ToText());
    grid->SetCell(row, col(COL_RANGE), QStringLiteral("All"));
    grid->SetCell(row, col(COL_RANGE_ALL), QStringLiteral("1"));
    grid->SetCell(row, col(COL_BYTES_SIZE), QString::number(bytes));
    QString tags[7];
    // item.tags is read index for index in the same order as tagColumns below: album, artist,
    // comment, genre, year, title, track.
    if (g_bCopyID3FromSource) {
        for (int i = 0; i < 7; ++i)
            tags[i] = item.tags[i];
    } else {
        const QString defaults[7] = {g_sTagAlbum, g_sTagArtist, g_sTagComment, g_sTagGenre,
                                     g_sTagYear,  g_sTagSong,   g_sTagTrack};
        for (int i = 0; i < 7; ++i)
            tags[i] = defaults[i];
    }
    const int tagColumns[7] = {COL_TAG_ALBUM, COL_TAG_ARTIST, COL_TAG_COMMENT, COL_TAG_GEN,
                               COL_TAG_YEAR,  COL_TAG_TITLE,  COL_TAG_TRACK};
    for (int i = 0; i < 7; ++i)
        grid->SetCell(row, col(tagColumns[i]), tags[i]);
}

void g_frmStat::AddFilesToList(QStringList &Data, platform::cGrid *cGrid1, frmMain *frm, bool)
{
    if (!cGrid1)
        return;
    // The window can be deleted while events run inside the loop; self turns null then, and the
    // loop stops without touching its members.
    const QPointer<g_frmStat> self(this);
    s_adding = true;
    if (frm)
        move(frm->geometry().center() - QPoint(width() / 2, height() / 2));
    setWindowModality(Qt::ApplicationModal);
    Show(platform::vbModeless);

    const qint32 count = qint32(Data.size());
    cProgressBar1->setRange(1, count + 1);
    cProgressBar1->setValue(1);
    // The grid does not redraw while rows are added; redrawing is turned back on once the loop
    // ends, however it ends.
    cGrid1->SetRedraw(false);
    // New rows are numbered from base + 1; added counts the rows written so far.
    const int base = cGrid1->Rows();
    int added = 0;
    QCoreApplication::processEvents();

    // The paths the converter is asked about, all measured at once in the background; the rows
    // still come one after another in the chosen order.
    QStringList candidates;
    QList<bool> isCandidate;
    const QString filter = mdlSupportedFormats::GetSupportedFilesFilter().toLower();
    for (const QString &path : Data) {
        platform::TurnEventLoopIfDue();
        const QFileInfo info(path);
        // a path that has gone since it was chosen goes to the converter, whose answer decides
        const bool take = !info.exists() || (info.size() > 0 && extensionIn(filter, path) && !info.isDir());
        isCandidate << take;
        if (take)
            candidates << path;
    }
    // Candidates are measured in the order listed; measured counts the Take calls, so the k-th
    // candidate path gets the k-th result.
    ItemMeasurer measurer(ConverterEngine1, candidates, g_bCopyID3FromSource);
    int measured = 0;

    for (qint32 i = 1; i <= count; ++i) {
        if (g_bAbortAddFiles)
            break;
        const QString path = Data.at(i - 1);
        if (isCandidate.at(i - 1)) {
            ++added;
            // Take waits for this candidate's result, and returns early with calledOff once Cancel
            // sets the flag.
            const ItemMeasurer::Item item = measurer.Take(measured++, [] { return g_bAbortAddFiles; });
            // a Cancel while it was measured: the file is left out, the rows before it stay
            if (item.calledOff)
                break;
            if (item.ok) {
                lblStat->setText(QStringLiteral("Adding ") + path);
                SetCaption(QStringLiteral("Adding ") + path);
                addRow(cGrid1, base + added, path, item);
            } else {
                MsgBox(QStringLiteral("Cannot add ") + path, vbOKOnly | vbInformation);
                // A file that could not be measured gets no row; added is stepped back so the next
                // file takes its row number.
                --added;
            }
        }
        cProgressBar1->setValue(i);
        // lets the window paint and its Cancel be pressed before the next path
        QCoreApplication::processEvents();
        // The window was deleted while events ran: stop at once.
        if (!self)
            break;
    }
    cGrid1->SetRedraw(true);

    if (frm) {
        if (cGrid1->Rows() > 0) {
            // An option chooses whether the last row or the first is selected after adding.
            cGrid1->SetSelectedRow(g_bSelectTheLastItem ? cGrid1->Rows() : 1);
            frm->GetFileInfoToGridInfo();
            cGrid1->SetSelectedCol(2);
            frm->picEmptyMsg->hide();
            // the count goes to the summary panel (the caller writes the full summary next), "Ready." to "Main"
            frm->cStatusBar1->SetPanelText(QStringLiteral("Items List Properties"),
                                           QString::number(frm->cGrid1->Rows()) + QStringLiteral(" Items."));
            frm->cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
        } else {
            frm->picEmptyMsg->show();
            frm->picEmptyMsg->raise();
        }
    }
    // Cleared before Unload, so Form_Unload takes the real closing path and releases the
    // converter.
    s_adding = false;
    if (self)
        Unload();
}
