#pragma once
#include "convert/JobForm.h"

#include <functional>

class ConverterEngine;

// A job window whose rows are converted one by one by its own ConverterEngine: the batch
// converter, and the other tools that convert rows as they are (ACM converter, data disc maker).
class ConverterJobForm : public JobForm
{
    Q_OBJECT
public:
    void Form_Unload(bool &cancel) override;

    // The format of the target box, from the output settings.
    qint32 SetDestination() override;
    qint32 ConvertTask(qint32 &lRow) override;

    // A tool with a loop of its own takes the component's events itself.
    virtual void ConverterEngine1_Progress(qint32 Percent);
    virtual void ConverterEngine1_Done();
    virtual void ConverterEngine1_Aborted();
    virtual void ConverterEngine1_Error(qint32 Code, const QString &Text);

    ConverterEngine *ConverterEngine1;

protected:
    ConverterJobForm(const QString &caption, const QString &icon, const QString &settingsTab, SettingsElements elements,
                     qint64 width, qint64 height, qint64 settingsTop = 165);
    void AbortJob() override;
    JobOutputSettings *TagEngine() override;
    // The name row lRow is written under in the destination folder: the name pattern's.
    virtual QString RowTargetName(qint32 &lRow) { return BuildTargetFileName(lRow); }
};
