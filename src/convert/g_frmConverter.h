#pragma once
#include "convert/ConverterJobForm.h"

// The batch converter "Audio Converter": converts the rows handed to it into the chosen target
// format, named by the file-name pattern and tagged from each row's tag texts.
class g_frmConverter : public ConverterJobForm
{
    Q_OBJECT
public:
    g_frmConverter();

    // The seven tag texts of the row, expanded, onto the component.
    void SetID3Tags(qint32 &lRow) override;
    // A tag text with every tag placeholder filled for the row being prepared.
    QString CreateID3TagsString(const QString &sStr);
};
