#include "convert/ConverterJobForm.h"

#include "convert/DestinationHandOver.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QComboBox>

using namespace ItemRow;

ConverterJobForm::ConverterJobForm(const QString &caption, const QString &icon, const QString &settingsTab,
                                   SettingsElements elements, qint64 width, qint64 height)
    : JobForm(caption, icon, settingsTab, elements, width, height)
{
    ConverterEngine1 = Engines::NewConverterEngine(this);
    connect(ConverterEngine1, &ConverterEngine::Progress, this, &ConverterJobForm::ConverterEngine1_Progress);
    connect(ConverterEngine1, &ConverterEngine::Done, this, &ConverterJobForm::ConverterEngine1_Done);
    connect(ConverterEngine1, &ConverterEngine::Aborted, this, &ConverterJobForm::ConverterEngine1_Aborted);
    connect(ConverterEngine1, &ConverterEngine::Error, this, &ConverterJobForm::ConverterEngine1_Error);
}

void ConverterJobForm::Form_Unload(bool &cancel)
{
    JobForm::Form_Unload(cancel);
    if (!cancel)
        ConverterEngine1->Release();
}

qint32 ConverterJobForm::SetDestination()
{
    return DestinationHandOver::SetDestination(*ConverterEngine1, cboTargetFormat ? cboTargetFormat->currentText()
                                                                                  : QString(),
                                               txtLog);
}

qint32 ConverterJobForm::ConvertTask(qint32 &lRow)
{
    const QString name = BuildTargetFileName(lRow);
    cGrid1->SetSelectedRow(lRow);
    SetJobLength(lRow);
    SetID3Tags(lRow);
    ShowRowStart(lRow);
    ConverterEngine1->SetSourceFile(RowCell(lRow, COL_FILE));

    const QString target = DestinationFolder() + name;
    const qint32 check = CheckTarget(lRow, name, target);
    if (check != TaskStarted)
        return check;

    SetRowRange(lRow);
    ConverterEngine1->SetDestinationFile(target);
    if (!BeginJob())
        return TaskCancelled;
    ConverterEngine1->StartConversion();
    return TaskStarted;
}

void ConverterJobForm::SetRowRange(qint32 row)
{
    // a whole file sets no range: a new source is converted whole
    if (RowCell(row, COL_RANGE_ALL) == QLatin1String("1"))
        return;
    bool ok = false;
    const qint32 start = RowCell(row, COL_RANGE_START_TIME).toInt(&ok);
    if (ok)
        ConverterEngine1->SetRangeStart(start);
    const qint32 length = RowCell(row, COL_RANGE_LENGTH_TIME).toInt(&ok);
    if (ok)
        ConverterEngine1->SetRangeLength(length);
}

void ConverterJobForm::SetRowTags(qint32 row, const std::function<QString(const QString &)> &expand)
{
    ConverterEngine1->SetTagAlbum(expand(RowCell(row, COL_TAG_ALBUM)));
    ConverterEngine1->SetTagArtist(expand(RowCell(row, COL_TAG_ARTIST)));
    ConverterEngine1->SetTagComment(expand(RowCell(row, COL_TAG_COMMENT)));
    ConverterEngine1->SetTagGenre(expand(RowCell(row, COL_TAG_GEN)));
    ConverterEngine1->SetTagTitle(expand(RowCell(row, COL_TAG_TITLE)));
    ConverterEngine1->SetTagTrack(expand(RowCell(row, COL_TAG_TRACK)));
    ConverterEngine1->SetTagYear(expand(RowCell(row, COL_TAG_YEAR)));
}

void ConverterJobForm::ConverterEngine1_Progress(qint32 Percent) { JobProgress(Percent); }
void ConverterJobForm::ConverterEngine1_Done() { JobDone(); }
void ConverterJobForm::ConverterEngine1_Aborted() { JobAborted(); }
void ConverterJobForm::ConverterEngine1_Error(qint32 Code, const QString &Text) { JobError(Code, Text); }

void ConverterJobForm::AbortJob() { ConverterEngine1->Abort(); }
