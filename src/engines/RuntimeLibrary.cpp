/*
 * Opens runtime libraries with dlopen and looks up functions across their handles, keeping the
 * first reason a lookup failed.
 */
#include "engines/RuntimeLibrary.h"

#include <QFile>

namespace engines {

void *OpenLibrary(const QString &file, QString *error)
{
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error)
        *error = QString::fromLocal8Bit(dlerror());
    return handle;
}

void *LibraryFiles::Find(const char *symbol)
{
    for (void *handle : m_handles)
        if (void *function = dlsym(handle, symbol))
            return function;
    // Only the first missing function is kept, so Error names the earliest lookup that failed.
    if (m_error.isEmpty())
        m_error = QStringLiteral("function %1 missing").arg(QLatin1String(symbol));
    return nullptr;
}

} // namespace engines
