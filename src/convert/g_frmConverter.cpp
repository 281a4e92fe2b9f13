#include "convert/g_frmConverter.h"

g_frmConverter::g_frmConverter()
    : ConverterJobForm(QStringLiteral("Audio Converter"), QStringLiteral("replace2"),
                       QStringLiteral("Converter        "),
                       TargetFormat | TargetFormatDefault | Destination | OpenDestination | SubFolder | FileNamePattern
                           | FileNamePatternDefault | Parameters | OverWrite,
                       8175, 7530)
{
    // the tags also name the row's source, item and range
    m_tagSet = mdlPlaceholders::TagSet::Full;
}
