// rename, defined here, comes before the C library's (the program's code reaches it by name) and
// hands every call on to renameat, but for the one StopAtReplacement names. It is linked into the
// test binaries that call StopAtReplacement.
#include "support/StopAtReplacement.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
std::string g_stopAt; // set before the work starts, read only afterwards
} // namespace

extern "C" int rename(const char *from, const char *to)
{
    if (!g_stopAt.empty() && g_stopAt == to && std::strstr(from, ".part"))
        ::kill(::getpid(), SIGKILL);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace fixtures {

void StopAtReplacement(const QString &destination)
{
    g_stopAt = QFile::encodeName(destination).toStdString();
}

} // namespace fixtures
