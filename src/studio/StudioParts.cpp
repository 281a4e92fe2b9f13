/*
 * Checks a file that one of the studio windows has made and hands it to the main window's items
 * list, with the caller running CheckProducedFile before AddToItemsList. It also supplies the menu
 * pictures for those windows' toolbars and plain caption labels. Only the fallback image list
 * keeps state.
 */
#include "studio/StudioParts.h"

#include "app/mdlFileSystem.h"
#include "lists/g_frmStat.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainImages.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/cImageList.h"
#include "platform/cTreeView.h"

#include <QFileInfo>
#include <QLabel>
#include <QStringList>

namespace StudioParts {

bool CheckProducedFile(const QString &path)
{
    if (path.isEmpty() || !mdlFileSystem::FileExists(path)) {
        MsgBox(QStringLiteral("The file:") + path + QStringLiteral(" was not found."), vbOKOnly | vbInformation);
        return false;
    }
    // a header and nothing else
    if (QFileInfo(path).size() <= 64) {
        MsgBox(QStringLiteral("The file:") + path + QStringLiteral(" is empty."), vbOKOnly | vbInformation);
        return false;
    }
    return true;
}

void AddToItemsList(const QString &path)
{
    frmMain *main = platform::Forms::loaded<frmMain>();
    if (!main)
        return;
    QStringList files{path};
    // The add-files window is taken for this one call, given the one-path list and the main
    // window's grid, and unloaded right after.
    g_frmStat *stat = platform::Forms::get<g_frmStat>();
    stat->AddFilesToList(files, main->cGrid1, main, false);
    platform::Forms::unload<g_frmStat>();
    // the row must outlive a restart: nothing else writes the list before the program ends
    main->SaveGridToFile();
    main->DisplayGridInfoStatusBar();
    // a list that could not be saved keeps its change in the grid, where a reload would not
    if (!main->ListUnsaved())
        main->cTreeView1_NodeClick(main->cTreeView1->SelectedItem());
}

const platform::cImageList *MenuImages()
{
    if (const frmMain *main = platform::Forms::loaded<frmMain>(); main && main->imgMenu)
        return main->imgMenu;
    // Built on the first call that finds no main window, then kept for later such calls. Whenever
    // the main window is loaded, its own list is returned instead.
    static platform::cImageList *own = [] {
        auto *images = new platform::cImageList;
        frmMainImages::Fill(*images, frmMainImages::List::Menu);
        return images;
    }();
    return own;
}

QIcon MenuIcon(int index)
{
    return MenuImages()->Icon(index);
}

QLabel *Caption(const QString &text, QWidget *parent, qint64 left, qint64 top, bool bold)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so a caption holding markup characters shows as typed. The adjustSize after the
    // move sizes the label to its text.
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    platform::MoveTwips(l, left, top);
    l->adjustSize();
    return l;
}

} // namespace StudioParts
