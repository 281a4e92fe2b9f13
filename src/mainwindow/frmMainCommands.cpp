// The command dispatcher: every menu choice, toolbar button, status panel, tray choice and start
// switch arrives here as the number of a popup-menu item and runs the command of its key. Also the
// window, options and help commands.
#include "mainwindow/frmMain.h"

#include "app/frmAbout.h"
#include "app/frmOptions.h"
#include "app/g_frmNotes.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOnTop.h"
#include "app/mdlTransparent.h"
#include "lists/g_frmStat.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "platform/cContextMenu.h"
#include "tags/g_frmMP3TagsEditor.h"

#include <QFileInfo>

using namespace mdlModes;

using platform::Forms;

// The volume control of the desktop's sound server.
const char *const frmMain::MixerProgram = "pavucontrol";

void frmMain::m_cMenu_Click(int ItemNumber)
{
    // every call stops playback first, also one that runs no command
    StopPlay();
    if (ItemNumber == 0)
        return;
    const QString key = m_cMenu->KeyAt(ItemNumber);
    // while files are being added or a list loads the list takes no other command; the tray still
    // shows and hides
    if (listWorkUnderWay() && key != QLatin1String("RC Open"))
        return;
    if (runCommand(key, ItemNumber))
        GetFileInfoToGridInfo();
}

namespace {

// The help page shipped beside the program, opened in the desktop's browser. A user who cannot
// get it opened is told where it lies, to open it by hand.
void openHelp()
{
    const QString help = frmMain::HelpFile();
    if (!QFileInfo(help).isFile())
        MsgBox(QStringLiteral("The help file was not found:\n") + help, vbOKOnly | vbExclamation);
    else if (!platform::Services::Shell().Open(help))
        MsgBox(QStringLiteral("The help could not be opened. Open this file with a web browser:\n") + help,
               vbOKOnly | vbExclamation);
}

} // namespace

QString frmMain::HelpFile()
{
    return platform::ProgramFolder() + QStringLiteral("Help.html");
}

// Runs the command of a key; false when it stopped at a guard (or needs no refresh of the info grid).
bool frmMain::runCommand(const QString &key, int ItemNumber)
{
    using Run = bool (*)(frmMain &, int);
    struct Command {
        const char *key;
        Run run; // none: a tool, handed the marked rows
    };
    const auto pageOfOptions = [](frmMain &m, int item) {
        m.releaseOnTop();
        Forms::get<frmOptions>()->ShowPage(m.m_cMenu->KeyAt(item));
        return true;
    };
    const auto refreshOnly = [](frmMain &, int) { return true; };
    const auto exit = [](frmMain &m, int) { return !m.Unload(); };
    static const Command commands[] = {
        {"Audio Converter", nullptr},
        {"MP3 CD Maker", nullptr},
        {"WMA CD Maker", nullptr},
        {"Audio CD Duplicator", nullptr},
        {"Audio CD Ripper", nullptr},
        {"ACM Converter", nullptr},
        {"Audio Joiner", nullptr},
        {"Audio Splitter", nullptr},
        {"Audio CD Maker", nullptr},
        {"Audio Analyser", nullptr},
        {"Audio Recorder", nullptr},
        {"Text To Speech", nullptr},
        {"Add Files", [](frmMain &m, int) { return m.cmdAddFiles(); }},
        {"Add Directories", refreshOnly},
        {"New Items List", [](frmMain &m, int) { return m.cmdNewItemsList(); }},
        {"Rename Items List", [](frmMain &m, int) { return m.cmdRenameItemsList(); }},
        {"Remove Items List", [](frmMain &m, int) { return m.cmdRemoveItemsList(); }},
        {"Items List Properties", [](frmMain &m, int) { return m.cmdItemsListProperties(); }},
        {"Open Destination Folder", [](frmMain &m, int) { return m.cmdOpenDestinationFolder(); }},
        {"Save As", [](frmMain &m, int) { return m.cmdSaveAs(); }},
        {"Rename Item", [](frmMain &m, int) { return m.cmdRenameItem(); }},
        {"MarkUnmark All", [](frmMain &m, int) { return m.cmdMarkUnmarkAll(); }},
        {"Remove Item", [](frmMain &m, int) { return m.cmdRemoveItem(); }},
        {"Clear the List", [](frmMain &m, int) { return m.cmdClearTheList(); }},
        {"Move Up", [](frmMain &m, int) { return m.cmdMove(QStringLiteral("Move Up")); }},
        {"Move Down", [](frmMain &m, int) { return m.cmdMove(QStringLiteral("Move Down")); }},
        {"Move To First", [](frmMain &m, int) { return m.cmdMove(QStringLiteral("Move To First")); }},
        {"Move To Last", [](frmMain &m, int) { return m.cmdMove(QStringLiteral("Move To Last")); }},
        {"Transparent",
         [](frmMain &m, int item) {
             const bool on = !m.m_cMenu->Checked(item);
             m.SetTransparent(on);
             m.m_cMenu->SetChecked(item, on);
             return true;
         }},
        {"Minimize",
         [](frmMain &m, int) {
             m.SetWindowState(platform::vbMinimized);
             return true;
         }},
        {"GoSysTray",
         [](frmMain &m, int) {
             m.GoSysTray();
             return false;
         }},
        {"Exit", exit},
        {"FreeDB", [](frmMain &m, int) { return m.cmdFreeDB(); }},
        {"On Top",
         [](frmMain &m, int item) {
             const bool on = !m.m_cMenu->Checked(item);
             m.m_cMenu->SetChecked(m.m_cMenu->IndexOfKey(QStringLiteral("On Top")), on);
             m.SetOnTop(on);
             return true;
         }},
        {"Master Volume",
         [](frmMain &m, int) {
             m.releaseOnTop();
             if (!platform::Services::Launcher().Start(QLatin1String(MixerProgram), {}, platform::ProgramFolder()))
                 MsgBox(QStringLiteral("The volume control (") + QLatin1String(MixerProgram)
                            + QStringLiteral(") could not be started."),
                        vbOKOnly | vbInformation);
             return true;
         }},
        {"Burn From List", refreshOnly},
        {"Burn From Files", refreshOnly},
        {"Events", pageOfOptions},
        {"View", pageOfOptions},
        {"General", pageOfOptions},
        {"ID3 Tags", pageOfOptions},
        {"Advanced", pageOfOptions},
        {"About",
         [](frmMain &m, int) {
             m.releaseOnTop();
             Forms::get<frmAbout>()->Show(platform::vbModal);
             return true;
         }},
        {"MP3 Tags Editor",
         [](frmMain &m, int) {
             // modeless and without an owner; a second use shows the same window again
             m.releaseOnTop();
             m.SetMousePointer(platform::vbHourglass);
             g_frmMP3TagsEditor *editor = Forms::get<g_frmMP3TagsEditor>();
             m.SetMousePointer(platform::vbDefault);
             editor->Show(platform::vbModeless);
             return true;
         }},
        {"Notes",
         [](frmMain &m, int) {
             m.releaseOnTop();
             Forms::get<g_frmNotes>()->Show(platform::vbModeless);
             return true;
         }},
        {"Live Update", refreshOnly},
        {"HelpTopic",
         [](frmMain &, int) {
             openHelp();
             return true;
         }},
        {"Support",
         [](frmMain &m, int) {
             mdlFunctions::ShellOpen(&m, g_sSupportUrl);
             return true;
         }},
        {"RC Exit", exit},
        {"RC Open",
         [](frmMain &m, int) {
             m.cSysTray1_IconClick(1);
             return true;
         }},
        {"Open Default Player", [](frmMain &m, int) { return m.cmdOpenDefaultPlayer(); }},
    };
    for (const Command &command : commands) {
        if (key != QLatin1String(command.key))
            continue;
        emit CommandDispatched(key);
        return command.run ? command.run(*this, ItemNumber) : ToolHandOver(key);
    }
    // a group root, a separator or an item without a command
    return true;
}

bool frmMain::releaseOnTop()
{
    bool off = false;
    mdlOnTop::SetFormOnTop(this, off);
    return true;
}

void frmMain::SetOnTop(bool bVal)
{
    mdlOnTop::SetFormOnTop(this, bVal);
    m_cMenu->SetChecked(m_cMenu->IndexOfKey(QStringLiteral("On Top")), bVal);
}

void frmMain::SetTransparent(bool bVal)
{
    if (bVal)
        mdlTransparent::SetWindowAlpha(this, 90);
    else
        mdlTransparent::ClearWindowAlpha(this);
    m_cMenu->SetChecked(m_cMenu->IndexOfKey(QStringLiteral("Transparent")), bVal);
}
