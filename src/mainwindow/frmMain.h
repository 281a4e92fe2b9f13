#pragma once
#include "mainwindow/frmMainLayout.h"
#include "platform/Form.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLabel;
class QFrame;
class QMimeData;
class QRubberBand;
class QSlider;
class QTimer;
class ConverterEngine;
class CdRipperEngine;
class PlayerEngine;
class LevelGraphView;
class RegistryRoutines;
class ItemsListSync;

namespace platform {
class cContextMenu;
class cSysTray;
class cGrid;
class cTreeView;
class cTreeItem;
class cStatusBar;
class cImageList;
class cToolbar;
class cToolbarHost;
class cReBar;
class ProgressBarControl;
} // namespace platform

// The main window: the lists tree, the files grid with the selected list's items, the info grid,
// the player panel, the toolbars and the status bar. Every command runs by key through
// m_cMenu_Click. Its code is spread by concern: frmMain.cpp (controls and load),
// frmMainLayout.cpp (layout, splitter, skin), frmMainMenus.cpp (the popup-menu tree and keyboard
// shortcuts), frmMainImages.cpp (the image lists), frmMainCommands.cpp (the dispatcher and the
// window, options and help commands), frmMainListCommands.cpp (items-list and item commands),
// frmMainTools.cpp (tool launches), frmMainToolbars.cpp (toolbars and status bar),
// frmMainLists.cpp (the lists tree, list files and the files grid), frmMainTemplates.cpp (the
// placeholder texts other windows ask for), frmMainPlayer.cpp (the player and its level graphs) and
// frmMainTray.cpp (the tray icon).
class frmMain : public platform::Form
{
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    void Form_Terminate();
    // The program ends as Exit ends it, but asking nothing (a kill or Ctrl+C: nobody may be there to
    // answer): a list change no save wrote gets one more try.
    void EndUnasked();

    // ---- start-up (frmMain.cpp) ----
    void RestoreWindowSize();
    // the start switches "-addfiles" and "-addaudiocd", once, 200 ms after the load
    void tmrStartSwitches_Timer();

    // ---- layout and view (frmMainLayout.cpp) ----
    void Form_Resize();
    bool SetAppView();
    QString GetNotesToStatus() const;
    // refreshes the "Notes" panel
    void ShowNotesStatus();
    // the splitter bar dropped X twips from the left of a control: the tree rule and the grid rule
    void cTreeView1_DragDrop(qint64 X);
    void cGrid1_DragDrop(qint64 X);
    // where the controls are, in twips, as the last layout left them
    const frmMainLayout::Controls &Places() const { return m_places; }

    // ---- popup menus (frmMainMenus.cpp) ----
    void SetMenus();

    // ---- the dispatcher and its window, options and help commands (frmMainCommands.cpp) ----
    void m_cMenu_Click(int ItemNumber);
    void SetOnTop(bool bVal);
    void SetTransparent(bool bVal);
    // the help page "HelpTopic" opens, shipped into the program folder
    static QString HelpFile();
    // the desktop's mixer, started by "Master Volume"
    static const char *const MixerProgram;

    // ---- toolbars and status bar (frmMainToolbars.cpp) ----
    void SetToolsToolbar();
    void tlbrTop_ButtonClick(int Button);
    void tlbrTop_ButtonDropDown(int Button);
    void tlbrProjects_ButtonClick(int Button);
    void tlbrList_ButtonClick(int Button);
    void tlbrRecorder_ButtonClick(int Button);
    void cStatusBar1_PanelClick(int Panel);

    // ---- tray (frmMainTray.cpp) ----
    // Button 1 hides the window to the tray and brings it back; button 2 opens the tray menu.
    void cSysTray1_IconClick(qint32 Button);
    // "GoSysTray" and the start with "-st": minimized and hidden in the tray, or only minimized on a
    // desktop without a tray
    void GoSysTray();

    // ---- the player (frmMainPlayer.cpp) ----
    // plays the selected row (or resumes, or restarts on a newly selected row)
    void StartPlay();
    // stops playback and forgets the list that played
    void StopPlay();
    // what the player's "Stop" button does, and how other code stops playback: a paused item is
    // resumed, then stopped
    void StopAction();
    void tlbrPlayButtons_ButtonClick(int Button);
    void tmrPlayer_Timer();
    void tmSlider_Timer();
    void tmrAudioData_Timer();
    void cSlider1_SlideStart();
    void cSlider1_SlideEnd();
    // atEndOfFile: the item played to its end (only then may the next marked row follow)
    void PlayerEngine1_PlayEnded(bool atEndOfFile);
    // the level graphs in the colours of the options
    void SetPlayerColors();

    // ---- the files grid (frmMainLists.cpp) ----
    void SetGridColumns(platform::cGrid *grid);
    qint32 GetTypeIconIndex(const QString &typeText) const;
    qint32 CopyGridRows(platform::cGrid *source, platform::cGrid *dest, bool bMarkedOnly);
    QString GetTotalTime(bool bMarkedOnly) const;
    QString GetTotalSize(bool bMarkedOnly) const;
    void SetRowBold(qint32 lRow, bool bBold);
    void SetRowUnBold();
    qint32 GetMarkedItemsCount() const;

    // Writes the grid into the list file of the selected node; false when that file could not be
    // written (a drive or a root has none to write, which is no failure). Changes another running
    // copy made to the file since this one read or wrote it are taken into the grid first.
    bool SaveGridToFile();
    // whether the last save took another copy's changes into the grid
    bool LastSaveTookIn() const { return m_bListTookIn; }
    // whether the user was told in a message why the last save wrote nothing (by it, or by an
    // earlier save of the same list that failed for the same cause)
    bool LastSaveSaidWhy() const { return m_bSaveSaidWhy; }
    // A list a save could not write stays marked unsaved until a save writes it. Before the grid
    // leaves it (another list loads, a list is made, removed or renamed, the program or the
    // session ends) it is saved, waiting for the lock as a save does; where it still cannot be,
    // the user chooses between trying again and discarding the change (the grid then shows the
    // file again, unless the program ends). canAsk false: one more try, and no question.
    void SaveUnsavedList(bool programEnds = false, bool canAsk = true);
    // the shown list holds a change no save wrote
    bool ListUnsaved() const { return !m_sUnsavedList.isEmpty(); }
    // how long a save waits for another copy's save of the folder's lists to end (tests shorten it)
    void SetListLockWaitMs(int ms);
    QString GetTagValue(const QString &tag, const QString &record) const;
    void LoadItemsListFile(const QString &path);

    // the lists tree's node keys
    bool IsMainNode(const QString &key) const;
    bool IsCDNode(const QString &key) const;
    QString GetCDNameNode(const QString &key) const;

    // the lists tree
    void setTree();
    void cTreeView1_NodeClick(platform::cTreeItem *node);
    void cTreeView1_AfterLabelEdit(platform::cTreeItem *node, const QString &NewString, bool &Cancel);
    void RemoveItemsList();
    // Gives the list of the node a new name, and its file the matching one, in the lists' turn as a
    // save takes it; a change no save wrote yet goes with it and is saved under the new name. False
    // with the message that says why not (the change, if any, is kept).
    bool RenameItemsList(platform::cTreeItem *node, const QString &name, QString *refusal);
    // The lists tree built again from the lists folder (the Options changed it): a change no save
    // wrote is saved to its own folder first, then the grid shows the first list of the new tree,
    // or none.
    void ShowListsFolder();
    QString GetNewItemsListFileName(const QString &Folder) const;
    // creates an empty list in the lists folder, loads it and puts its name into editing
    void NewItemsList();
    bool LabelEdit() const { return m_bLabelEdit; }
    void SetLabelEdit(bool on);
    void StartLabelEdit(platform::cTreeItem *node);
    // a list file was given another name
    void ListFileRenamed(const QString &from, const QString &to);

    // adding files
    void AddFiles();
    void cGrid1_OLEDragDrop(const QMimeData *Data);

    // marks, moves and removal (X and Y in twips)
    void cGrid1_MouseDown(int Button, int Shift, qint64 X, qint64 Y);
    bool IsAnyItemMarked() const;
    void MarkAllItems(bool bMark);
    qint32 ReplaceRow(qint32 lMove);
    void RemoveItems();
    void ClearTheList();
    void DoClearTheList();
    void cGrid1_DblClick(qint32 Row, qint32 Col);
    void cGridInfo_DblClick();
    void LoadSelectedItemToPlayer();
    qint32 DescribeInPlayer(const QString &file);
    qint32 PlayerLengthSeconds(qint32 row) const;
    void OpenDestFolder(QString sDir);

    // list properties
    void ShowItemsListProperties(platform::cTreeItem *node);
    void lblListName_Click();

    // CD drives as lists
    void LoadAudioCDTracks(const QString &drive);
    qint32 GetSelectedCDDriveIndex(const QString &drive) const;
    void tmrCDs_Timer();
    void SelectFirstAudioCD();
    void CdRipperEngine1_Error(qint32 Code, const QString &Text);

    // info grid and summary
    void SetGridInfoColumns();
    void GetFileInfoToGridInfo();
    void DisplayGridInfoStatusBar();
    void cGrid1_SelectionChange(int row, int col);
    void cGrid1_RedrawNeeded(int reason);

    // placeholder templates (frmMainTemplates.cpp): the end-of-job program's command line filled from
    // the last row of the files grid, as one text and split into program and arguments; the speech
    // output's name and its extension
    QString GetNoticAppParameters() const;
    QStringList GetNoticAppCommand() const;
    QString CreateFileName(const QString &sName) const;
    QString GetExt() const;

    void tmrRemove_Timer();
    void ShowEmptyListHint(const QString &hint);

    // controls
    QFrame *picTitle;
    QLabel *lblTitle;
    platform::cToolbarHost *cToolbarHost1;
    platform::cToolbar *tlbrTop;
    QLabel *picToolBarJPGPicHolder;
    QFrame *picTitleProject;
    QLabel *lblProjects;
    QFrame *picTitleList;
    QLabel *lblListName;
    platform::cTreeView *cTreeView1;
    QFrame *picResizer;
    platform::cGrid *cGrid1;
    QFrame *picEmptyMsg;
    QLabel *lblEmptylist;
    QLabel *lblAddorDrag;
    platform::cGrid *cGridInfo;
    QFrame *picPlayback;
    QSlider *cSlider1;
    platform::cToolbarHost *cToolbarHostPlayer;
    platform::cToolbar *tlbrPlayButtons;
    QFrame *picPlayTime;
    QLabel *lblCurrentPositionSec;
    QLabel *lbTotalLengthSec;
    QFrame *picList;
    platform::cReBar *rbrList;
    platform::cToolbar *tlbrList;
    QFrame *froControl;
    platform::cToolbarHost *cToolbarHostRecorder;
    platform::cToolbar *tlbrRecorder;
    QFrame *froTreeControl;
    platform::cToolbarHost *tlbrProjectsHost;
    platform::cToolbar *tlbrProjects;
    platform::cStatusBar *cStatusBar1;
    platform::ProgressBarControl *prgStatus;
    QTimer *tmrCDs;
    QTimer *tmrRemove;
    QTimer *tmrStartSwitches;
    QTimer *tmrPlayer;    // a pending restart of playback (one shot)
    QTimer *tmSlider;     // the position slider while playing
    QTimer *tmrAudioData; // the level graphs while playing
    LevelGraphView *LevelGraphFreq = nullptr;
    LevelGraphView *LevelGraphAmp = nullptr;
    platform::cImageList *imgGrid;
    platform::cImageList *imgMenu;
    platform::cImageList *imgPlayer;
    platform::cImageList *imgGeneral;
    platform::cContextMenu *m_cMenu = nullptr;
    platform::cSysTray *cSysTray1;

    ConverterEngine *ConverterEngine1;
    CdRipperEngine *CdRipperEngine1;
    PlayerEngine *PlayerEngine1;

    // set by the one-file conversion dialog when its conversion was aborted; the audio analyser
    // clears it before it converts
    bool g_bAbortedAudioEditor = false;

    // which removal the 50 ms timer runs: "Item" or "All"
    QString m_sPendingRemove;
    // the file the player last described, and what OpenFile said of it
    struct DescribedFile {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const DescribedFile &) const = default;
    };
    std::optional<DescribedFile> m_described;
    qint32 m_describedResult = 0;
    // the window is hidden to the tray
    bool m_bInTray = false;
    // the list whose item plays; cleared by StopPlay
    platform::cTreeItem *m_nodPlaying = nullptr;

signals:
    // a command's branch is about to run (the key of the chosen item)
    void CommandDispatched(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // frmMain.cpp
    void buildControls();
    void buildToolbars();
    // frmMainPlayer.cpp
    void buildPlayer();
    void releasePauseButton();
    RegistryRoutines &registry();
    // frmMainLayout.cpp
    void applyPlaces();
    bool splitterEvent(QEvent *event);
    void splitterDropped(const QPoint &globalPos);
    // frmMainMenus.cpp
    void addShortcuts();
    // frmMainCommands.cpp
    bool runCommand(const QString &key, int ItemNumber);
    bool releaseOnTop();
    // frmMainListCommands.cpp
    bool cmdAddFiles();
    bool cmdNewItemsList();
    bool cmdRenameItemsList();
    bool cmdRemoveItemsList();
    bool cmdItemsListProperties();
    bool cmdOpenDestinationFolder();
    bool cmdSaveAs();
    bool cmdRenameItem();
    bool cmdMarkUnmarkAll();
    bool cmdRemoveItem();
    bool cmdClearTheList();
    bool cmdMove(const QString &key);
    bool cmdFreeDB();
    bool cmdOpenDefaultPlayer();
    // frmMainTools.cpp
    bool ToolHandOver(const QString &key);
    // frmMainToolbars.cpp
    void runKey(const QString &key);
    void showGroup(platform::cToolbar *toolbar, int Button, const QString &anchor);
    // frmMainLists.cpp
    QString selectedKey() const;
    void addPathsToList(QStringList &paths);
    void stopPlaybackForRemoval();
    void listNodeEdited(const QString &newText);
    void restartLabelEdit(const QString &key);
    bool selectedNodeIsItemsList(QString *path = nullptr) const;
    // files are being added, or a list file loads or is written after an add
    bool listWorkUnderWay() const;
    // repainting: the event loop keeps painting the windows while the file is written;
    // onlyIfChanged: only another copy's change since is taken in (and written)
    bool saveGrid(bool repainting, bool onlyIfChanged = false);
    // the same for the list file of path; tellWhyNot: a save that wrote nothing says why
    bool saveList(const QString &path, bool repainting, bool onlyIfChanged, bool tellWhyNot);
    // marks the list of path as holding a change no save wrote, and why; an empty path: none does
    void setUnsaved(const QString &path, const QString &why = QString(), const QString &freedBy = QString());
    // the list's properties window is open on the node of that key
    bool propertiesShow(const QString &key) const;
    // it counts what the grid holds now (the list of that key)
    void countInProperties(const QString &key);
    // a wait for another copy's turn on the lists folder began, or ended (got: the turn was had)
    void listLockWait(bool waiting, bool got);

    std::unique_ptr<RegistryRoutines> m_oRegistry;
    frmMainLayout::Controls m_places;
    QRubberBand *m_splitterBand = nullptr;
    bool m_bLabelEdit = false;
    // a list file that exists but could not be read is never written over
    QString m_sUnreadableList;
    // a CD database lookup is open
    bool m_bLookingUp = false;
    // a list file loads into the grid, or is written after an add
    bool m_bLoadingList = false;
    bool m_bSavingList = false;
    // the shown list's file as this copy last read or wrote it
    std::unique_ptr<ItemsListSync> m_listSync;
    bool m_bListTookIn = false;
    bool m_bSaveSaidWhy = false;
    // the program ends with no question asked (EndUnasked)
    bool m_bEndUnasked = false;
    // the shown list when it holds a change no save wrote, why, and the status bar's note of it
    QString m_sUnsavedList;
    QString m_sUnsavedWhy;
    QString m_sUnsavedFreedBy; // what would open a lock file that keeps the list from being saved
    QString m_sUnsavedNote;
    // what waits for the lists' turn, for the status bar ("Saving 'Songs'")
    QString m_sListWork;
};
