#pragma once
#include "platform/Form.h"

#include <QString>

class QLabel;
class QFrame;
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

    // info grid and summary
    void SetGridInfoColumns();
    void GetFileInfoToGridInfo();
    void DisplayGridInfoStatusBar();
    void cGrid1_SelectionChange(int row, int col);
    void cGrid1_RedrawNeeded(int reason);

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

private:
    void buildImageLists();
    bool selectedNodeIsItemsList(QString *path = nullptr) const;
    // a list file that exists but could not be read is never written over
    QString m_sUnreadableList;
};
