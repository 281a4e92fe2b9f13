/*
 * Ties a job window to its own converter component: the constructor creates it and routes its
 * progress, done, aborted and error signals to handlers that pass them straight to JobForm's
 * Job... members. For each row, ConvertTask selects the row and sets its length, tags, start
 * labels and source. It then checks the target and hands the range, destination and start to
 * StartRowJob. The same component takes the abort and the tags, and is released on an unload that
 * was not cancelled.
 */
#include "convert/ConverterJobForm.h"

#include "convert/DestinationHandOver.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QComboBox>

using namespace ItemRow;

ConverterJobForm::ConverterJobForm(const QString &caption, const QString &icon, const QString &settingsTab,
                                   SettingsElements elements, qint64 width, qint64 height, qint64 settingsTop)
    : JobForm(caption, icon, settingsTab, elements, width, height, settingsTop)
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
    // Only after the base unload has had its say: a busy window cancels, and the component must
    // then stay alive for its running job.
    if (!cancel)
        ConverterEngine1->Release();
}

qint32 ConverterJobForm::SetDestination()
{
    // Without a target box the text is empty, which DestinationCode turns into WAV.
    return DestinationHandOver::SetDestination(*ConverterEngine1,
                                               cboTargetFormat ? cboTargetFormat->currentText() : QString(), txtLog);
}

qint32 ConverterJobForm::ConvertTask(qint32 &lRow)
{
    const QString name = RowTargetName(lRow);
    cGrid1->SetSelectedRow(lRow);
    SetJobLength(lRow);
    SetID3Tags(lRow);
    ShowRowStart(lRow);
    ConverterEngine1->SetSourceFile(RowCell(lRow, COL_FILE));

    const QString target = DestinationFolder() + name;
    // A skipped or cancelled row returns before the component gets a range, a destination or a
    // start.
    const qint32 check = CheckTarget(lRow, name, target);
    if (check != TaskStarted)
        return check;

    return StartRowJob(*ConverterEngine1, lRow, target, &ConverterEngine::StartConversion);
}

void ConverterJobForm::ConverterEngine1_Progress(qint32 Percent)
{
    JobProgress(Percent);
}
void ConverterJobForm::ConverterEngine1_Done()
{
    JobDone();
}
void ConverterJobForm::ConverterEngine1_Aborted()
{
    JobAborted();
}
void ConverterJobForm::ConverterEngine1_Error(qint32 Code, const QString &Text)
{
    JobError(Code, Text);
}

void ConverterJobForm::AbortJob()
{
    ConverterEngine1->Abort();
}

JobOutputSettings *ConverterJobForm::TagEngine()
{
    return ConverterEngine1;
}
