#pragma once
#include <QByteArray>
#include <QFile>

#include <atomic>

namespace testenv {

// A count of this process's reads from /proc/self/io ("rchar", "read_bytes", ...); -1 where the
// system does not tell. "rchar" counts the reads of this text too, and the text grows as a counter
// gains a digit: the bytes read here are taken out, so a difference of two counts is the file's own.
inline qint64 ProcessIo(const QByteArray &field)
{
    // the bytes every earlier call read of /proc/self/io (rchar already holds them)
    static std::atomic<qint64> ownReads{0};
    const qint64 earlier = ownReads.load();
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = io.readAll();
    ownReads += text.size();
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().toLongLong() - (field == "rchar" ? earlier : 0);
    return -1;
}

// The bytes this process has read from files so far (what its read calls returned), less the reads
// of the counter itself.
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
