#pragma once
#include "platform/Form.h"

#include <QString>
#include <QStringList>

class QLabel;
class QFrame;
class QMimeData;
class QTimer;
class ConverterEngine;
class CdRipperEngine;
class PlayerEngine;

namespace platform {
class cContextMenu;
class cSysTray;
class cGrid;
class cTreeView;
class cTreeItem;
class cStatusBar;
class cImageList;
class ProgressBarControl;
} // namespace platform

// The main window: the lists tree, the files grid with the selected list's items, the info grid,
// the player panel and the status bar.
class frmMain : public platform::Form
{
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    void Form_Resize();

    // commands and tray
    void m_cMenu_Click(int index);
    void cSysTray1_IconClick();
    void cSysTray1_IconRightClick();

    // the files grid
    void SetGridColumns(platform::cGrid *grid);
    qint32 GetTypeIconIndex(const QString &typeText) const;
    qint32 CopyGridRows(platform::cGrid *source, platform::cGrid *dest, bool bMarkedOnly);
    QString GetTotalTime(bool bMarkedOnly) const;
    QString GetTotalSize(bool bMarkedOnly) const;
    void SetRowBold(qint32 lRow, bool bBold);
    void SetRowUnBold();
    qint32 GetMarkedItemsCount() const;

    // the list file of the selected node
    void SaveGridToFile();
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
    QString GetNewItemsListFileName(const QString &Folder) const;
    // creates an empty list in the lists folder, loads it and puts its name into editing
    void NewItemsList();
    bool LabelEdit() const { return m_bLabelEdit; }
    void SetLabelEdit(bool on);
    void StartLabelEdit(platform::cTreeItem *node);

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

    QString GetNotesToStatus() const;
    // refreshes the "Notes" panel
    void ShowNotesStatus();
    void StopPlay();
    void tmrRemove_Timer();
    void ShowEmptyListHint(const QString &hint);

    // controls
    QFrame *picTitle;
    QLabel *lblTitle;
    QFrame *cToolbarHost1;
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
    QLabel *lblCurrentPositionSec;
    QLabel *lbTotalLengthSec;
    QFrame *picList;
    QFrame *froControl;
    QFrame *froTreeControl;
    platform::cStatusBar *cStatusBar1;
    platform::ProgressBarControl *prgStatus;
    QTimer *tmrCDs;
    QTimer *tmrRemove;
    platform::cImageList *imgGrid;
    platform::cImageList *imgMenu;
    platform::cContextMenu *m_cMenu;
    platform::cSysTray *cSysTray1;

    ConverterEngine *ConverterEngine1;
    CdRipperEngine *CdRipperEngine1;
    PlayerEngine *PlayerEngine1;

    // which removal the 50 ms timer runs: "Item" or "All"
    QString m_sPendingRemove;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildImageLists();
    void addListCommands();
    void runCommand(const QString &key);
    QString selectedKey() const;
    void addPathsToList(QStringList &paths);
    void stopPlaybackForRemoval();
    void listNodeEdited(const QString &newText);
    void restartLabelEdit(const QString &key);
    bool m_bLabelEdit = false;
    bool selectedNodeIsItemsList(QString *path = nullptr) const;
    // a list file that exists but could not be read is never written over
    QString m_sUnreadableList;
};
