#include "mainwindow/JobLaunch.h"

#include "app/mdlFunctions.h"
#include "burn/g_frmCDBurner.h"
#include "convert/g_frmConverter.h"
#include "lists/GridRows.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/cContextMenu.h"
#include "platform/ProgressBarControl.h"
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

bool AudioCdMaker(frmMain *main)
{
    if (!PassesListChecks(main, QStringLiteral("Mark the items to burn.") + QString(29, QLatin1Char(' '))))
        return false;
    main->SetMousePointer(platform::vbHourglass);
    g_frmCDBurner *form = platform::Forms::get<g_frmCDBurner>();
    // the marked minutes against an 80-minute disc; more only warns, the burn has no limit
    const qint64 seconds = GridRows::TotalSeconds(main->cGrid1, true);
    const QString m = QString::number(mdlFunctions::RoundHalfEven(double(seconds) / 60.0));
    const QString n = QString::number(main->GetMarkedItemsCount());
    form->lblFilesToConvert->setText(n + QStringLiteral(" items to burn (") + m + QStringLiteral(" minutes)."));
    form->cStatusBar1->SetPanelText(QStringLiteral("Total Size"), m + QStringLiteral(" Min / 80 Min."));
    form->prgSize->SetMax(83);
    form->prgSize->SetValue(m.toInt());
    if (double(seconds) / 60.0 > 80.0) {
        QPalette red = form->prgSize->palette();
        red.setColor(QPalette::Highlight, Qt::red);
        form->prgSize->setPalette(red);
        QFont bold = form->lblDataSize->font();
        bold.setBold(true);
        form->lblDataSize->setFont(bold);
        form->lblDataSize->setText(QStringLiteral("Data is to big (more then 80 min). Please remove some tracks."));
    } else {
        form->lblDataSize->setText(QStringLiteral("Data Size: ") + n + QStringLiteral(" files, ") + m
                                   + QStringLiteral(" Min / 80 Min."));
    }
    GridRows::CopyGridRows(main->cGrid1, form->cGrid1, true);
    ShowJobWindow(main, form);
    return true;
}

} // namespace JobLaunch
