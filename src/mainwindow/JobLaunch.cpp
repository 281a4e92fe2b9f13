#include "mainwindow/JobLaunch.h"

#include "app/mdlFunctions.h"
#include "app/mdlFileSystem.h"
#include "convert/g_frmConverter.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "splitjoin/g_frmSplitter.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTreeView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace JobLaunch {

namespace {

platform::cTreeItem *selectedNode(const frmMain *main)
{
    return main->cTreeView1 ? main->cTreeView1->SelectedItem() : nullptr;
}

QString selectedKey(const frmMain *main)
{
    const platform::cTreeItem *node = selectedNode(main);
    return node ? node->Key() : QString();
}

} // namespace

void ShowJobWindow(frmMain *main, platform::Form *window)
{
    main->SetMousePointer(platform::vbDefault);
    main->tmrCDs->stop();
    window->Show(platform::vbModal);
    if (main->IsCDNode(selectedKey(main)))
        main->tmrCDs->start();
    main->SetMousePointer(platform::vbDefault);
}

QString RootMessage()
{
    return QStringLiteral("Select the Items List.") + QString(40, QLatin1Char(' '));
}

bool PassesListChecks(frmMain *main, const QString &marksMessage)
{
    platform::cTreeItem *node = selectedNode(main);
    if (node && main->IsMainNode(node->Key())) {
        MsgBox(RootMessage(), vbOKOnly | vbInformation);
        if (platform::cTreeItem *first = node->Children().value(0))
            main->cTreeView1_NodeClick(first);
        return false;
    }
    if (main->cGrid1->Rows() == 0) {
        main->m_cMenu_Click(main->m_cMenu->IndexOfKey(QStringLiteral("Add Files")));
        return false;
    }
    if (main->GetMarkedItemsCount() == 0) {
        MsgBox(marksMessage, vbOKOnly | vbInformation);
        return false;
    }
    return true;
}

bool AudioConverter(frmMain *main)
{
    if (!PassesListChecks(main, QStringLiteral("Mark the items to convert.") + QString(29, QLatin1Char(' '))))
        return false;
    main->SetMousePointer(platform::vbHourglass);
    g_frmConverter *form = platform::Forms::get<g_frmConverter>();
    form->lblFilesToConvert->setText(QString::number(main->GetMarkedItemsCount())
                                     + QStringLiteral(" items to convert."));
    form->g_ltmrItemSecsTotal = qint32(GridRows::TotalSeconds(main->cGrid1, true));
    GridRows::SetToolTotals(form->cStatusBar1, main->cGrid1);
    const platform::cTreeItem *node = selectedNode(main);
    form->txtUndeForlder->setText(mdlFunctions::MakeLegalFileName(node ? node->Text() : QString()));
    GridRows::CopyGridRows(main->cGrid1, form->cGrid1, true);
    ShowJobWindow(main, form);
    return true;
}

bool AudioSplitter(frmMain *main)
{
    if (!PassesListChecks(main, QStringLiteral("Mark the items to split.") + QString(29, QLatin1Char(' '))))
        return false;
    main->SetMousePointer(platform::vbHourglass);
    g_frmSplitter *form = platform::Forms::get<g_frmSplitter>();
    const platform::cGrid *files = main->cGrid1;
    const int row = files->SelectedRow();
    const auto cell = [files, row](int column) { return ItemRow::CellByKey(files, row, ItemRow::Key(column)); };
    form->lblFilesToConvert->setText(QStringLiteral("Split: ") + cell(ItemRow::COL_ITEM_NAME));
    // the wide panel keyed "Total Size" shows the time, the narrow one keyed "Total Time" the size
    form->cStatusBar1->SetPanelText(QStringLiteral("Total Size"), QStringLiteral("Total Time: ") + cell(ItemRow::COL_TIME));
    form->cStatusBar1->SetPanelText(QStringLiteral("Total Time"),
                                    QStringLiteral("Total Size: ")
                                        + mdlFileSystem::FormatFileSize(cell(ItemRow::COL_BYTES_SIZE).toDouble()));
    const platform::cTreeItem *node = selectedNode(main);
    form->txtUndeForlder->setText(mdlFunctions::MakeLegalFileName(node ? node->Text() : QString()));
    form->g_sFileToSplit = cell(ItemRow::COL_FILE);
    // the row without its mark
    for (int column = 2; column <= files->Columns(); ++column)
        form->cGrid1->SetCell(1, column, files->CellText(row, column));
    ShowJobWindow(main, form);
    return true;
}

} // namespace JobLaunch
