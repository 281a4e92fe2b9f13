/*
 * Turns a tool key such as "Audio Converter" into a filled, modal tool window. ToolWindowLoader
 * finds the key's loader, taking an installed one before this file's own table; a loader returns a
 * ToolWindow that bundles pointers to that window's parts. HandOver sends each key to its own
 * routine. Most routines first run PassesListChecks on the tree selection and the marked rows,
 * then load the window under the hourglass and fill its labels, status panels and grid from the
 * main files grid. ShowJobWindow then shows the window modally, with the main window's CD timer
 * stopped while it is open.
 */
#include "mainwindow/JobLaunch.h"

#include "app/TempFolders.h"
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "burn/g_frmCDBurner.h"
#include "burn/g_frmDataBurner3.h"
#include "cd/g_frmAudioCDDuplicator.h"
#include "cd/g_frmCDRipper.h"
#include "convert/g_frmACMConverter.h"
#include "convert/g_frmAudioEditorProc.h"
#include "convert/g_frmConverter.h"
#include "splitjoin/g_frmJoiner.h"
#include "studio/g_frmAudioEditor.h"
#include "studio/g_frmMicRecorder.h"
#include "studio/g_frmWaveTTS.h"
#include "engines/EditorEngine.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/mdlTree.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/OwnFolders.h"
#include "platform/ProgressBarControl.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTreeView.h"
#include "splitjoin/g_frmSplitter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace ItemRow;
using platform::Forms;

namespace JobLaunch {

// ---- the tool windows --------------------------------------------------------------------------

namespace {

// Each tool key's own window and its parts (JobLaunch.h says which). A key without an entry has no
// window yet: its command opens nothing until the window is connected here.
ToolWindow dataDiscMaker()
{
    // Both data-disc keys use this loader, so the MP3 and WMA makers get the same window; the
    // launch routine of the same name retitles it and picks its format by key.
    g_frmDataBurner3 *window = Forms::get<g_frmDataBurner3>();
    ToolWindow t = JobWindowParts(window);
    t.txtCDName = window->txtCDName;
    return t;
}

// Built once, on the first call. Each loader runs only when the result of ToolWindowLoader is
// called, so listing a key here opens nothing by itself.
const QHash<QString, ToolLoader> &ownWindows()
{
    static const QHash<QString, ToolLoader> windows = {
        {QStringLiteral("Audio Converter"), [] { return JobWindowParts(Forms::get<g_frmConverter>()); }},

        {QStringLiteral("ACM Converter"),
         [] {
             g_frmACMConverter *w = Forms::get<g_frmACMConverter>();
             ToolWindow t = JobWindowParts(w);
             // The codec-source box, which acmConverter fills with the list's files.
             t.cboBestAccordItem = w->cboBestAccordItem;
             return t;
         }},

        {QStringLiteral("MP3 CD Maker"), dataDiscMaker},
        {QStringLiteral("WMA CD Maker"), dataDiscMaker},

        {QStringLiteral("Audio CD Ripper"),
         [] {
             g_frmCDRipper *ripper = Forms::get<g_frmCDRipper>();
             ToolWindow parts = JobWindowParts(ripper);
             // The device box and the open button, which ripper() selects and then disables to
             // hold the tool on one drive.
             parts.cboDevices = ripper->cboDevices;
             parts.cmdOpenCD = ripper->cmdOpenCD;
             return parts;
         }},

        {QStringLiteral("Audio Joiner"), [] { return JobWindowParts(Forms::get<g_frmJoiner>()); }},

        {QStringLiteral("Audio Splitter"),
         [] {
             g_frmSplitter *splitter = Forms::get<g_frmSplitter>();
             ToolWindow t = JobWindowParts(splitter);
             // A pointer to the splitter's own string, so splitter() writes the chosen file
             // straight into the window's field.
             t.g_sFileToSplit = &splitter->g_sFileToSplit;
             return t;
         }},

        {QStringLiteral("Audio CD Maker"),
         [] {
             g_frmCDBurner *maker = Forms::get<g_frmCDBurner>();
             ToolWindow t = JobWindowParts(maker);
             // The size bar and label that cdMaker uses for its 80-minute gauge.
             t.prgSize = maker->prgSize;
             t.lblDataSize = maker->lblDataSize;
             return t;
         }},

        {QStringLiteral("Audio Analyser"),
         [] {
             g_frmAudioEditor *editor = Forms::get<g_frmAudioEditor>();
             // The editor does not go through JobWindowParts; only the three parts that analyser()
             // uses are filled.
             ToolWindow t;
             t.form = editor;
             t.txtWavFile = editor->txtWavFile;
             t.EditorEngine1 = editor->EditorEngine1;
             return t;
         }},

        {QStringLiteral("Audio CD Duplicator"),
         [] {
             // These three tools take no rows, so only the window itself is recorded.
             ToolWindow t;
             t.form = Forms::get<g_frmAudioCDDuplicator>();
             return t;
         }},

        {QStringLiteral("Audio Recorder"),
         [] {
             ToolWindow t;
             t.form = Forms::get<g_frmMicRecorder>();
             return t;
         }},

        {QStringLiteral("Text To Speech"),
         [] {
             ToolWindow t;
             t.form = Forms::get<g_frmWaveTTS>();
             return t;
         }},
    };
    return windows;
}

QHash<QString, ToolLoader> &installedWindows()
{
    // Entries made through InstallToolWindow. ToolWindowLoader checks them before ownWindows, so
    // an installed loader replaces a key's own window.
    static QHash<QString, ToolLoader> windows;
    return windows;
}

} // namespace

// Copies the pointers of the parts every JobForm has. The window is dereferenced, so it must not
// be null; callers add each tool's extra parts afterwards.
ToolWindow JobWindowParts(JobForm *window)
{
    ToolWindow t;
    t.form = window;
    t.lblFilesToConvert = window->lblFilesToConvert;
    t.cStatusBar1 = window->cStatusBar1;
    t.g_ltmrItemSecsTotal = &window->g_ltmrItemSecsTotal;
    t.txtUndeForlder = window->txtUndeForlder;
    t.cGrid1 = window->cGrid1;
    t.lblTitle = window->lblTitle;
    t.cboTargetFormat = window->cboTargetFormat;
    return t;
}

ToolLoader ToolWindowLoader(const QString &key)
{
    // QHash::value gives an empty ToolLoader for a missing key, and that tests false, so the
    // lookup falls through to the own table.
    if (const ToolLoader installed = installedWindows().value(key))
        return installed;
    // Still empty when neither table has the key; every caller tests the result before calling it.
    return ownWindows().value(key);
}

void InstallToolWindow(const QString &key, ToolLoader loader)
{
    // An empty loader removes the installed entry, so the key's own window, if any, serves again.
    if (loader)
        installedWindows().insert(key, std::move(loader));
    else
        installedWindows().remove(key);
}

// ---- shared steps --------------------------------------------------------------------------------

namespace {

QString padded(const char *text, int blanks)
{
    // For example, padded("Mark the items to burn.", 29) gives that sentence followed by 29
    // blanks.
    return QLatin1String(text) + QString(blanks, QLatin1Char(' '));
}

void inform(const QString &text)
{
    MsgBox(text, vbOKOnly | vbInformation);
}

platform::cTreeItem *selectedNode(const frmMain *main)
{
    // Null when the main window has no tree view, and then every check that uses the selection
    // sees no node.
    return main->cTreeView1 ? main->cTreeView1->SelectedItem() : nullptr;
}

QString selectedKey(const frmMain *main)
{
    const platform::cTreeItem *node = selectedNode(main);
    return node ? node->Key() : QString();
}

// The selected node's caption as a folder or disc name.
QString defaultName(const frmMain *main)
{
    const platform::cTreeItem *node = selectedNode(main);
    return mdlFunctions::MakeLegalFileName(node ? node->Text() : QString());
}

// Opens a root's first child as if it had been clicked; nothing when it has none.
void openFirstChild(frmMain *main, platform::cTreeItem *root)
{
    if (!root)
        return;
    if (platform::cTreeItem *first = root->Children().value(0))
        main->cTreeView1_NodeClick(first);
}

// The files grid's selected row, by column.
QString selectedCell(const frmMain *main, int column)
{
    // Reads the selected row of the main files grid under the key of the given column.
    return CellByKey(main->cGrid1, main->cGrid1->SelectedRow(), Key(column));
}

void setText(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

void setText(QLineEdit *box, const QString &text)
{
    if (box)
        box->setText(text);
}

// Selects the entry with exactly this text; a text that matches none changes nothing.
void selectEntry(QComboBox *box, const QString &text)
{
    if (!box)
        return;
    // An exact, case-sensitive match, so a format or file text that differs only in letter case is
    // not selected.
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// "3 items to convert." and its kind.
void writeItemCount(const ToolWindow &t, qint32 n, const char *suffix)
{
    // For example, n = 3 with suffix " items to convert." writes "3 items to convert.".
    setText(t.lblFilesToConvert, QString::number(n) + QLatin1String(suffix));
}

void writeTotalSeconds(const ToolWindow &t, const frmMain *main)
{
    if (t.g_ltmrItemSecsTotal)
        *t.g_ltmrItemSecsTotal = qint32(GridRows::TotalSeconds(main->cGrid1, true));
}

// The time and size of the marked rows into the window's two status panels.
void writeStatusTotals(const ToolWindow &t, const frmMain *main)
{
    if (t.cStatusBar1)
        GridRows::SetToolTotals(t.cStatusBar1, main->cGrid1);
}

void copyRows(const ToolWindow &t, frmMain *main, bool bMarkedOnly)
{
    // With bMarkedOnly false every row is copied with its mark, as ripper() needs.
    if (t.cGrid1)
        main->CopyGridRows(main->cGrid1, t.cGrid1, bMarkedOnly);
}

// Loads the window of a key under the hourglass; an empty ToolWindow when the key has none.
ToolWindow loadWindow(frmMain *main, const QString &key)
{
    const ToolLoader load = ToolWindowLoader(key);
    if (!load)
        return {};
    // The hourglass is set before the window loads; show(), ShowJobWindow or the caller sets the
    // pointer back.
    main->SetMousePointer(platform::vbHourglass);
    return load();
}

bool show(frmMain *main, const ToolWindow &t)
{
    // No window was loaded: the hourglass is cleared here, because ShowJobWindow, which would
    // clear it, is not reached.
    if (!t.form) {
        main->SetMousePointer(platform::vbDefault);
        return false;
    }
    ShowJobWindow(main, t.form);
    return true;
}

// ---- the keys ------------------------------------------------------------------------------------

const QString kMarksToConvert = padded("Mark the items to convert.", 29);
const QString kMarksToBurn = padded("Mark the items to burn.", 29);

// "Audio Converter"
// The converters' fields and their marked rows.
void fillConverter(const ToolWindow &t, frmMain *main)
{
    // Shared by converter and acmConverter. Each setter skips a part that the window lacks, so a
    // ToolWindow missing some pointers is filled only in part.
    writeItemCount(t, main->GetMarkedItemsCount(), " items to convert.");
    writeTotalSeconds(t, main);
    writeStatusTotals(t, main);
    setText(t.txtUndeForlder, defaultName(main));
    copyRows(t, main, true);
}

bool converter(frmMain *main, const QString &key)
{
    // On failure PassesListChecks has already told the user or opened the add-files command, so
    // this just stops.
    if (!PassesListChecks(main, kMarksToConvert))
        return false;
    const ToolWindow t = loadWindow(main, key);
    fillConverter(t, main);
    return show(main, t);
}

// "ACM Converter": as the converter, then the codec-source box: "All ACM Codecs" and the file of
// every row, marked or not; choosing the selected row's file lists the codecs it converts to.
bool acmConverter(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, kMarksToConvert))
        return false;
    const ToolWindow t = loadWindow(main, key);
    fillConverter(t, main);
    if (QComboBox *box = t.cboBestAccordItem) {
        // The fixed first choice, then the file of every row from 1 to Rows(), whether marked or
        // not.
        mdlFunctions::AddSortedItem(box, QStringLiteral("All ACM Codecs"));
        for (int row = 1; row <= main->cGrid1->Rows(); ++row)
            mdlFunctions::AddSortedItem(box, CellByKey(main->cGrid1, row, Key(COL_FILE)));
        // Chooses the selected row's file when it is among the entries; otherwise the box keeps
        // its current choice.
        selectEntry(box, selectedCell(main, COL_FILE));
    }
    return show(main, t);
}

// "MP3 CD Maker", "WMA CD Maker": one window, titled and set to its format by the key.
bool dataDiscMaker(frmMain *main, const QString &key, const QString &targetFormat)
{
    if (!PassesListChecks(main, kMarksToBurn))
        return false;
    const ToolWindow t = loadWindow(main, key);
    if (t.lblTitle) {
        // The label takes the key itself, e.g. "WMA CD Maker", and the window caption is then
        // copied from the label.
        t.lblTitle->setText(key);
        t.lblTitle->adjustSize(); // sized for the window's design title, which may be shorter
        if (t.form)
            t.form->SetCaption(t.lblTitle->text());
    }
    writeItemCount(t, main->GetMarkedItemsCount(), " items to burn.");
    // The target format has to equal a box entry exactly, e.g. "MP3 - MPEG-1 Audio Layer 3
    // (*.mp3)"; otherwise the box keeps its choice.
    selectEntry(t.cboTargetFormat, targetFormat);
    writeTotalSeconds(t, main);
    writeStatusTotals(t, main);
    setText(t.txtCDName, defaultName(main));
    copyRows(t, main, true);
    return show(main, t);
}

// "Audio CD Ripper": only on a CD drive; every track row goes over with its mark, and the ripper
// is locked on that drive.
bool ripper(frmMain *main, const QString &key)
{
    platform::cTreeItem *node = selectedNode(main);
    const QString nodeKey = node ? node->Key() : QString();
    // A root node is rejected first: the user is told and the root's first child is opened, so the
    // next try starts from a list.
    if (node && main->IsMainNode(nodeKey)) {
        inform(padded("Select the Items List of the CD.", 40));
        openFirstChild(main, node);
        return false;
    }
    // Anything but a drive node expands the CD root and opens its first drive. Unlike
    // PassesListChecks, an empty grid does not open the add-files command here.
    if (!main->IsCDNode(nodeKey)) {
        inform(padded("Select the the Audio CD device to rip from.", 40));
        if (mdlTree::g_nodAudioCDsRoot) {
            mdlTree::g_nodAudioCDsRoot->SetExpanded(true);
            openFirstChild(main, mdlTree::g_nodAudioCDsRoot);
        }
        return false;
    }
    if (main->GetMarkedItemsCount() == 0) {
        inform(padded("Mark the items to rip.", 29));
        return false;
    }
    const ToolWindow t = loadWindow(main, key);
    writeItemCount(t, main->GetMarkedItemsCount(), " items to convert.");
    writeTotalSeconds(t, main);
    writeStatusTotals(t, main);
    setText(t.txtUndeForlder, defaultName(main));
    // All rows go over, marked or not, so the ripper sees the whole track list of the CD with each
    // mark as set.
    copyRows(t, main, false);

    // the drive lock: the ripper rips from the selected drive and from no other
    if (QComboBox *devices = t.cboDevices) {
        const QString drive = main->GetCDNameNode(nodeKey);
        int found = -1;
        // The first entry that starts with the drive text wins, e.g. drive "E:" matches an entry
        // "E: ...".
        for (int i = 0; i < devices->count() && found < 0; ++i)
            if (devices->itemText(i).startsWith(drive))
                found = i;
        // The drive is not offered: the loaded window is unloaded before the message, so it is
        // never shown half set up.
        if (found < 0) {
            main->SetMousePointer(platform::vbDefault);
            if (t.form)
                t.form->Unload();
            inform(QStringLiteral("The Audio CD device ") + drive + QStringLiteral(" is not available."));
            return false;
        }
        devices->setCurrentIndex(found);
        devices->setEnabled(false);
        if (t.cmdOpenCD)
            t.cmdOpenCD->setEnabled(false);
    }
    return show(main, t);
}

// "Audio Joiner": at least two marked rows.
bool joiner(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, padded("Mark the items to join.", 29)))
        return false;
    const qint32 n = main->GetMarkedItemsCount();
    // Zero marks was already refused by PassesListChecks, so refusing one here leaves two or more.
    if (n == 1) {
        inform(padded("Nothing to join.", 55) + QStringLiteral("\r\n\r\n"));
        return false;
    }
    const ToolWindow t = loadWindow(main, key);
    writeItemCount(t, n, " items to join.");
    writeStatusTotals(t, main);
    setText(t.txtUndeForlder, defaultName(main));
    copyRows(t, main, true);
    return show(main, t);
}

// "Audio Splitter": the files grid's selected row, marked or not, once something is marked.
bool splitter(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, padded("Mark the items to split.", 29)))
        return false;
    const ToolWindow t = loadWindow(main, key);
    // Takes only the selected row, which may differ from the marked ones that PassesListChecks
    // required.
    setText(t.lblFilesToConvert, QStringLiteral("Split: ") + selectedCell(main, COL_ITEM_NAME));
    if (t.cStatusBar1) {
        t.cStatusBar1->SetPanelText(QStringLiteral("Total Time"),
                                    QStringLiteral("Total Time: ") + selectedCell(main, COL_TIME));
        t.cStatusBar1->SetPanelText(QStringLiteral("Total Size"),
                                    QStringLiteral("Total Size: ")
                                        + mdlFileSystem::FormatFileSize(selectedCell(main, COL_BYTES_SIZE).toDouble()));
    }
    setText(t.txtUndeForlder, defaultName(main));
    if (t.g_sFileToSplit)
        *t.g_sFileToSplit = selectedCell(main, COL_FILE);
    if (t.cGrid1) {
        // the row itself, without its mark
        const int row = main->cGrid1->SelectedRow();
        // Copies from column 2 on into row 1 of the splitter grid, so column 1, the mark, is left
        // out.
        for (int col = 2; col <= main->cGrid1->Columns(); ++col)
            t.cGrid1->SetCell(1, col, main->cGrid1->CellText(row, col));
    }
    return show(main, t);
}

// "Audio CD Maker": the marked rows' minutes against an 80-minute disc; more only warns.
bool cdMaker(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, kMarksToBurn))
        return false;
    const ToolWindow t = loadWindow(main, key);
    const qint32 n = main->GetMarkedItemsCount();
    const qint64 seconds = GridRows::TotalSeconds(main->cGrid1, true);
    // Rounded half to even, e.g. 4770 s is 79.5 min and shows as 80, and 4830 s is 80.5 min and
    // also shows as 80.
    const qint64 minutes = mdlFunctions::RoundHalfEven(double(seconds) / 60.0);
    const QString m = QString::number(minutes);
    setText(t.lblFilesToConvert,
            QString::number(n) + QStringLiteral(" items to burn (") + m + QStringLiteral(" minutes)."));
    if (t.cStatusBar1)
        t.cStatusBar1->SetPanelText(QStringLiteral("Total Size"),
                                    m + QStringLiteral(" Min / ") + QStringLiteral("80") + QStringLiteral(" Min."));
    if (t.prgSize) {
        // The bar runs to 83, so totals a little over 80 minutes still fit on it.
        t.prgSize->SetMax(83);
        t.prgSize->SetValue(int(minutes));
    }
    // The test uses the minutes before rounding: 4830 s is 80.5 min, which warns even though the
    // label shows 80.
    if (double(seconds) / 60.0 > 80.0) {
        if (t.prgSize)
            t.prgSize->SetBarColor(255);
        if (t.lblDataSize) {
            QFont bold = t.lblDataSize->font();
            bold.setBold(true);
            t.lblDataSize->setFont(bold);
            t.lblDataSize->setText(QStringLiteral("Data is to big (more then 80 min). Please remove some tracks."));
        }
    } else {
        setText(t.lblDataSize,
                QStringLiteral("Data Size: ") + QString::number(n) + QStringLiteral(" files, ") + m
                    + QStringLiteral(" Min / ") + QStringLiteral("80") + QStringLiteral(" Min."));
    }
    copyRows(t, main, true);
    return show(main, t);
}

// "Audio Analyser": the editor opens the selected item, converted to EditorTempFile() first unless
// it is a WAV file. Only a finished conversion opens the editor.
bool analyser(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, padded("Mark the item to edit.", 29)))
        return false;
    const ToolWindow editor = loadWindow(main, key);
    if (!editor.form) {
        main->SetMousePointer(platform::vbDefault);
        return false;
    }
    // Cleared before the conversion starts, so a flag left from an earlier run cannot stop this
    // one from opening.
    main->g_bAbortedAudioEditor = false;
    const QString source = selectedCell(main, COL_FILE);
    QString target = source;
    bool converted = true;
    // Compared in upper case, so "a.wav" and "a.Wav" both open directly without a conversion.
    if (mdlFunctions::GetExtension(source).toUpper() != QLatin1String("WAV")) {
        main->SetMousePointer(platform::vbHourglass);
        target = EditorTempFile();
        // never an earlier or half-written file in the editor
        QFile::remove(target);
        g_frmAudioEditorProc *proc = Forms::get<g_frmAudioEditorProc>();
        proc->ConvertFile(source, target);
        main->SetMousePointer(platform::vbDefault);
        proc->Show(platform::vbModal);
        // The conversion window was modal; only its reported completion lets the converted file
        // into the editor.
        converted = g_frmAudioEditorProc::ConversionDone();
    }
    if (!main->g_bAbortedAudioEditor && converted) {
        setText(editor.txtWavFile, target);
        if (editor.EditorEngine1) {
            // the work copy is the program's own: messages name the item's file
            editor.EditorEngine1->SetShownName(source);
            editor.EditorEngine1->OpenFile(target);
        }
        editor.form->SetCaption(selectedCell(main, COL_ITEM_NAME));
        ShowJobWindow(main, editor.form);
    }
    main->SetMousePointer(platform::vbDefault);
    // True whenever the checks pass, whether or not the editor opened.
    return true;
}

// "Audio CD Duplicator", "Audio Recorder", "Text To Speech": no checks and no rows.
bool duplicator(frmMain *main, const QString &key)
{
    const ToolLoader load = ToolWindowLoader(key);
    if (!load)
        return false;
    // The CD timer is stopped before the window loads and, afterwards, started again only when a
    // CD node is still selected.
    main->tmrCDs->stop();
    main->SetMousePointer(platform::vbHourglass);
    const ToolWindow t = load();
    // the hourglass stays over the main window while the duplicator is open
    if (t.form)
        t.form->Show(platform::vbModal);
    main->SetMousePointer(platform::vbDefault);
    if (main->IsCDNode(selectedKey(main)))
        main->tmrCDs->start();
    return t.form != nullptr;
}

bool recorder(frmMain *main, const QString &key)
{
    const ToolWindow t = loadWindow(main, key);
    // The pointer is reset before the modal window is shown, unlike the duplicator and speech
    // windows.
    main->SetMousePointer(platform::vbDefault);
    if (!t.form)
        return false;
    t.form->Show(platform::vbModal);
    return true;
}

bool textToSpeech(frmMain *main, const QString &key)
{
    // Runs without list checks: the speech window takes no rows from the main grid.
    const ToolWindow t = loadWindow(main, key);
    // the hourglass stays over the main window while the speech window is open
    if (t.form)
        t.form->Show(platform::vbModal);
    main->SetMousePointer(platform::vbDefault);
    return t.form != nullptr;
}

} // namespace

// Returns false for an unknown key, for a key without a loader, or when a check fails; otherwise
// it returns what the key's routine reports.
bool HandOver(frmMain *main, const QString &key)
{
    // a tool whose window is not built opens nothing, and asks nothing either
    if (!ToolWindowLoader(key))
        return false;
    if (key == QLatin1String("Audio Converter"))
        return converter(main, key);
    if (key == QLatin1String("ACM Converter"))
        return acmConverter(main, key);
    if (key == QLatin1String("MP3 CD Maker"))
        return dataDiscMaker(main, key, QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)"));
    if (key == QLatin1String("WMA CD Maker"))
        return dataDiscMaker(main, key, QStringLiteral("WMA - Windows Media Audio files (*.wma)"));
    if (key == QLatin1String("Audio CD Ripper"))
        return ripper(main, key);
    if (key == QLatin1String("Audio Joiner"))
        return joiner(main, key);
    if (key == QLatin1String("Audio Splitter"))
        return splitter(main, key);
    if (key == QLatin1String("Audio CD Maker"))
        return cdMaker(main, key);
    if (key == QLatin1String("Audio Analyser"))
        return analyser(main, key);
    if (key == QLatin1String("Audio CD Duplicator"))
        return duplicator(main, key);
    if (key == QLatin1String("Audio Recorder"))
        return recorder(main, key);
    if (key == QLatin1String("Text To Speech"))
        return textToSpeech(main, key);
    return false;
}

// ---- the steps every job tool shares ---------------------------------------------------------------

void ShowJobWindow(frmMain *main, platform::Form *window)
{
    main->SetMousePointer(platform::vbDefault);
    // The timer is stopped for as long as the modal window is open. It starts again only if the
    // tree still selects a CD node when the window closes.
    main->tmrCDs->stop();
    window->Show(platform::vbModal);
    if (main->IsCDNode(selectedKey(main)))
        main->tmrCDs->start();
    // Reset again after the window closes, in case the pointer was changed while it was open.
    main->SetMousePointer(platform::vbDefault);
}

QString RootMessage()
{
    // The message for a root node, padded like the other messages.
    return padded("Select the Items List.", 40);
}

bool PassesListChecks(frmMain *main, const QString &marksMessage)
{
    platform::cTreeItem *node = selectedNode(main);
    // The checks run in order: a root node is refused first, then an empty grid, then a list with
    // no marks.
    if (node && main->IsMainNode(node->Key())) {
        inform(RootMessage());
        openFirstChild(main, node);
        return false;
    }
    if (main->cGrid1->Rows() == 0) {
        // An empty list runs the "Add Files" menu command in place of a message, and the launch
        // stops.
        main->m_cMenu_Click(main->m_cMenu->IndexOfKey(QStringLiteral("Add Files")));
        return false;
    }
    if (main->GetMarkedItemsCount() == 0) {
        inform(marksMessage);
        return false;
    }
    return true;
}

QString EditorTempFile()
{
    // One fixed name in the studio temp folder; analyser() deletes it before each conversion, so
    // an earlier work copy is never reused.
    return platform::OwnFolder(TempFolders::Studio) + QStringLiteral("tmpeditor.wav");
}

} // namespace JobLaunch
