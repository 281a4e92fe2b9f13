#pragma once
#include "convert/ConverterJobForm.h"

// The batch converter "Audio Converter": converts the rows handed to it into the chosen target
// format, named by the file-name pattern and tagged from each row's tag texts.
class g_frmConverter : public ConverterJobForm
{
    Q_OBJECT
public:
    g_frmConverter();
};
