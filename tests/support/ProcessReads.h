#pragma once
#include <QByteArray>
#include <QFile>

namespace testenv {

// The bytes this process has read from files so far (what its read calls returned); -1 where the
// system does not tell.
inline qint64 BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (io.open(QIODevice::ReadOnly))
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace testenv
