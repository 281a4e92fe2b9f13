#include "mainwindow/JobLaunch.h"

#include "app/mdlFunctions.h"
#include "burn/g_frmDataBurner3.h"
#include "convert/g_frmConverter.h"
#include "lists/GridRows.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"

#include <QComboBox>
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

bool DataDiscMaker(frmMain *main, const QString &key)
{
    if (!PassesListChecks(main, QStringLiteral("Mark the items to burn.") + QString(29, QLatin1Char(' '))))
        return false;
    main->SetMousePointer(platform::vbHourglass);
    g_frmDataBurner3 *form = platform::Forms::get<g_frmDataBurner3>();
    form->lblTitle->setText(key);
    form->SetCaption(form->lblTitle->text());
    form->lblFilesToConvert->setText(QString::number(main->GetMarkedItemsCount()) + QStringLiteral(" items to burn."));
    const QString target = key == QLatin1String("WMA CD Maker")
        ? QStringLiteral("WMA - Windows Media Audio files (*.wma)")
        : QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    form->cboTargetFormat->setCurrentIndex(form->cboTargetFormat->findText(target));
    form->g_ltmrItemSecsTotal = qint32(GridRows::TotalSeconds(main->cGrid1, true));
    GridRows::SetToolTotals(form->cStatusBar1, main->cGrid1);
    const platform::cTreeItem *node = selectedNode(main);
    form->txtCDName->setText(mdlFunctions::MakeLegalFileName(node ? node->Text() : QString()));
    GridRows::CopyGridRows(main->cGrid1, form->cGrid1, true);
    ShowJobWindow(main, form);
    return true;
}

} // namespace JobLaunch
