#include "engines/RuntimeLibrary.h"

#include <QFile>

namespace engines {

void *OpenLibrary(const QString &file)
{
    return dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace engines
