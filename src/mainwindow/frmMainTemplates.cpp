// The main window's text services for other windows: the end-of-job program's command line and
// the speech output's file name.
#include "mainwindow/frmMain.h"

#include "app/mdlOptions.h"
#include "app/mdlPlaceholders.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"

#include <QComboBox>
#include <QDateTime>

namespace {

// The four file values come from the last row of the files grid, as the grid shows them; with no
// row they stay placeholders.
mdlPlaceholders::NoticAppValues lastRowValues(const platform::cGrid *files)
{
    mdlPlaceholders::NoticAppValues values;
    const int last = files ? files->Rows() : 0;
    if (last < 1)
        return values;
    using namespace ItemRow;
    values.hasRow = true;
    values.itemName = CellByKey(files, last, Key(COL_ITEM_NAME));
    values.size = CellByKey(files, last, Key(COL_SIZE));
    values.timeLength = CellByKey(files, last, Key(COL_TIME));
    values.created = CellByKey(files, last, Key(COL_CREATED));
    return values;
}

} // namespace

QString frmMain::GetNoticAppParameters() const
{
    return mdlPlaceholders::ExpandNoticAppParameters(mdlOptions::g_sAppNotice, lastRowValues(cGrid1));
}

QStringList frmMain::GetNoticAppCommand() const
{
    return mdlPlaceholders::NoticAppCommand(mdlOptions::g_sAppNotice, lastRowValues(cGrid1));
}

QString frmMain::CreateFileName(const QString &) const
{
    return mdlPlaceholders::SpeechFileName(GetExt(), QDateTime::currentDateTime());
}

QString frmMain::GetExt() const
{
    // the text-to-speech window's target-format box, while that window is open
    for (const platform::Form *form : platform::Forms::all()) {
        if (QLatin1String(form->metaObject()->className()) != QLatin1String("g_frmWaveTTS"))
            continue;
        if (const auto *box = form->findChild<QComboBox *>(QStringLiteral("cboTargetFormat")))
            return mdlPlaceholders::TargetExtension(box->currentText());
    }
    return QString();
}
