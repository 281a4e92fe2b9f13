#pragma once
#include <QByteArray>
#include <QFile>

namespace testenv {

// A count of this process's reads from /proc/self/io ("rchar", "read_bytes", ...); -1 where the
// system does not tell.
inline qint64 ProcessIo(const QByteArray &field)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (io.open(QIODevice::ReadOnly))
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().toLongLong();
    return -1;
}

// The bytes this process has read from files so far (what its read calls returned).
inline qint64 BytesRead()
{
    return ProcessIo("rchar");
}

// The bytes this process has had read from the disk so far (the page cache's misses).
inline qint64 DiskBytesRead()
{
    return ProcessIo("read_bytes");
}

} // namespace testenv
