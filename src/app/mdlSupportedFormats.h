#pragma once
#include <QString>

namespace mdlSupportedFormats {
// The open dialog's filter of source files: nine description and pattern pairs, each text
// followed by a NUL. Also the list of extensions that adding files accepts.
QString GetSupportedFilesFilter();
} // namespace mdlSupportedFormats
