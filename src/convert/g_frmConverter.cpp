#include "convert/g_frmConverter.h"

#include "app/mdlPlaceholders.h"
#include "engines/ConverterEngine.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QDateTime>

using namespace ItemRow;

g_frmConverter::g_frmConverter()
    : ConverterJobForm(QStringLiteral("Audio Converter"), QStringLiteral("replace2"),
                       QStringLiteral("Converter        "),
                       TargetFormat | TargetFormatDefault | Destination | OpenDestination | SubFolder
                           | FileNamePattern | FileNamePatternDefault | Parameters | OverWrite,
                       8175, 7530)
{
}

void g_frmConverter::SetID3Tags(qint32 &lRow)
{
    SetRowTags(lRow, [this](const QString &text) { return CreateID3TagsString(text); });
}

QString g_frmConverter::CreateID3TagsString(const QString &sStr)
{
    mdlPlaceholders::TagValues values;
    values.trackNumber = cGrid1->SelectedRow();
    values.sourceFile = RowCell(m_lCurRow, COL_FILE);
    values.itemName = RowCell(m_lCurRow, COL_ITEM_NAME);
    values.range = RowCell(m_lCurRow, COL_RANGE);
    values.now = QDateTime::currentDateTime();
    return mdlPlaceholders::ExpandTagText(sStr, values, mdlPlaceholders::TagSet::Full);
}
