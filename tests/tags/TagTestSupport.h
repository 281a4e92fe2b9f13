#pragma once
// Helpers shared by the ID3 tag tests: byte strings from hex, tag images, files in a fresh folder,
// and the error a call raises.
#include "support/TestEnv.h"
#include "tags/ID3Error.h"
#include "tags/ID3FileIO.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <optional>
#include <unistd.h>

namespace tagtest {

// "49 44 33" -> the three bytes.
inline QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

inline QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray LittleEndian(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray SyncSafe(quint32 value)
{
    QByteArray out;
    for (int i = 3; i >= 0; --i)
        out += char((value >> (7 * i)) & 0x7F);
    return out;
}

// A version 2.3 or 2.4 frame: ID, size (big-endian or syncsafe), flags, data.
inline QByteArray Frame(const QByteArray &id, const QByteArray &data, int version = 3, quint16 flags = 0)
{
    return id + (version == 4 ? SyncSafe(quint32(data.size())) : BigEndian(quint32(data.size()), 4))
        + BigEndian(flags, 2) + data;
}

// A version 2.2 frame: three-character ID, 24-bit size, data.
inline QByteArray Frame22(const QByteArray &id, const QByteArray &data)
{
    return id + BigEndian(quint32(data.size()), 3) + data;
}

// A tag of the given version holding the frames, with padding zero bytes after them.
inline QByteArray Tag(const QByteArray &frames, int version = 3, int padding = 0, quint8 flags = 0)
{
    return QByteArray("ID3") + char(version) + '\0' + char(flags) + SyncSafe(quint32(frames.size() + padding)) + frames
        + QByteArray(padding, '\0');
}

// Audio-like bytes: MPEG-1 Layer III frame syncs followed by a counting pattern.
inline QByteArray Audio(int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + 3) & 0xFF);
    if (size >= 4) {
        out[0] = char(0xFF);
        out[1] = char(0xFB);
        out[2] = char(0x90);
        out[3] = char(0x64);
    }
    return out;
}

// Real MPEG audio frames with silent payloads. MPEG-1 Layer III at 128 kbit/s and 44.1 kHz:
// 417 bytes a frame, sync FF FB. MPEG-2 Layer III at 32 kbit/s and 22.05 kHz: 104 bytes a
// frame, sync FF F3, which does not end the tag search.
inline QByteArray MpegFrames(int count, bool mpeg2 = false)
{
    const QByteArray frame =
        mpeg2 ? Hex("FF F3 40 C4") + QByteArray(100, '\0') : Hex("FF FB 90 64") + QByteArray(413, '\0');
    return frame.repeated(count);
}

// Text as UTF-16 with its byte order mark, as ID3v2 holds it.
inline QByteArray Utf16(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text)
        out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
    return out;
}

// The frames of the tag at the head of the file, whole (header and data), in file order (version
// 2.3).
inline QList<QByteArray> WholeFrames23(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    if (!bytes.startsWith("ID3"))
        return frames;
    const qint64 end =
        10 + (qint64(bytes.at(6)) << 21 | qint64(bytes.at(7)) << 14 | qint64(bytes.at(8)) << 7 | bytes.at(9));
    qint64 pos = 10;
    while (pos + 10 <= end && bytes.at(pos) != '\0') {
        const qint64 size = qint64(uchar(bytes.at(pos + 4))) << 24 | uchar(bytes.at(pos + 5)) << 16
            | uchar(bytes.at(pos + 6)) << 8 | uchar(bytes.at(pos + 7));
        frames += bytes.mid(pos, 10 + size);
        pos += 10 + size;
    }
    return frames;
}

// The same as ID and data.
inline QList<QPair<QByteArray, QByteArray>> Frames23(const QByteArray &bytes)
{
    QList<QPair<QByteArray, QByteArray>> frames;
    for (const QByteArray &frame : WholeFrames23(bytes))
        frames += {frame.left(4), frame.mid(10)};
    return frames;
}

// Data deflated as zlib stores them, as compressed frames hold them; level 0 keeps their bytes
// as they are, in stored blocks.
inline QByteArray Zlib(const QByteArray &data, int level = 9)
{
    return qCompress(data, level).mid(4); // (without Qt's own size in front)
}

// Bytes unsynchronised: a zero byte after every FF.
inline QByteArray Unsynchronised(QByteArray bytes)
{
    return bytes.replace(QByteArray(1, char(0xFF)), QByteArray("\xFF\x00", 2));
}

// A compressed version 2.3 frame: the size of its data, `between` (an encryption method, a group
// byte), then the data deflated.
inline QByteArray Compressed23(const QByteArray &id, const QByteArray &data, quint16 flags = 0x0080,
                               const QByteArray &between = QByteArray())
{
    return Frame(id, BigEndian(quint32(data.size()), 4) + between + Zlib(data), 3, flags);
}

// A compressed version 2.4 frame with its data length indicator: `before` (a group byte), the size
// of its data, then the data deflated, the deflated bytes unsynchronised as flag 0x0002 says.
inline QByteArray Compressed24(const QByteArray &id, const QByteArray &data, quint16 flags = 0x0009,
                               const QByteArray &before = QByteArray())
{
    const QByteArray deflated = flags & 0x0002 ? Unsynchronised(Zlib(data)) : Zlib(data);
    return Frame(id, before + SyncSafe(quint32(data.size())) + deflated, 4, flags);
}

inline QString NewFile(const QString &name, const QByteArray &bytes)
{
    return testenv::WriteFile(testenv::NewFolder(QStringLiteral("tags")) + name, bytes);
}

inline QByteArray Read(const QString &path)
{
    return testenv::ReadFile(path);
}

// The error a call raises, if any.
inline std::optional<ID3Error> ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ID3Error &e) {
        return e;
    }
    return std::nullopt;
}

// Every name in a folder, hidden ones too.
inline QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes the file system fail the way a full disk, a read-only folder or a failing rename does, for
// as long as it lives; works for root too.
class FailingFileSystem
{
public:
    ~FailingFileSystem() { ID3FileIO::RestoreCalls(); }

    // The disk takes this many more bytes, then reports itself full.
    void FullAfter(qint64 bytes)
    {
        s_budget = bytes;
        ID3FileIO::Calls().WriteAt = [](int fd, const void *data, size_t count, off_t offset) -> ssize_t {
            if (s_budget <= 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = ::pwrite(fd, data, size_t(qMin<qint64>(qint64(count), s_budget)), offset);
            if (n > 0)
                s_budget -= n;
            return n;
        };
    }
    // No new file can be made in any folder.
    void ReadOnlyFolders()
    {
        ID3FileIO::Calls().CreateTemp = [](char *) {
            errno = EACCES;
            return -1;
        };
    }
    void RenameFails()
    {
        ID3FileIO::Calls().Rename = [](const char *, const char *) {
            errno = EXDEV;
            return -1;
        };
    }

private:
    static inline qint64 s_budget = 0;
};

} // namespace tagtest
