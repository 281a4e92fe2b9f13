#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

// Raw file access for the ID3 tag classes: whole reads and writes at an offset that report the
// system's error number, and the replacement of a file by a finished copy beside it.
namespace ID3FileIO {

// The system calls through which files are changed and read. Tests swap them to make a folder
// read-only, a disk full or a rename fail, also when they run as root, or to count what is read;
// RestoreCalls puts the real ones back.
struct SystemCalls {
    int (*CreateTemp)(char *pathTemplate);                                    // mkstemp
    ssize_t (*WriteAt)(int fd, const void *data, size_t count, off_t offset); // pwrite
    int (*Rename)(const char *from, const char *to);
    ssize_t (*ReadAt)(int fd, void *data, size_t count, off_t offset); // pread
};
SystemCalls &Calls();
void RestoreCalls();

// One open file; closed when it goes. Every call returns 0 or the system's error number.
class File
{
public:
    File() = default;
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // O_RDONLY or O_RDWR (with O_CREAT when asked); never blocks on a pipe or a device.
    int Open(const QString &path, int flags);
    // Takes over a descriptor already open.
    int Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    // Size and kind as the open found them.
    qint64 Size() const { return m_size; }
    bool IsRegular() const { return m_regular; }
    bool IsDirectory() const { return m_directory; }
    mode_t Mode() const { return m_mode; }
    uid_t Owner() const { return m_owner; }
    gid_t Group() const { return m_group; }

    // Reads up to count bytes at offset into out (fewer only at the end of the file).
    int ReadAt(qint64 offset, qint64 count, QByteArray &out);
    // The same onto the end of out, which keeps what it held (also on a failure).
    int AppendAt(qint64 offset, qint64 count, QByteArray &out);
    // Reads exactly count bytes; the end of the file before them is an error.
    int ReadExactly(qint64 offset, qint64 count, QByteArray &out);
    // Writes all bytes at offset; a disk that takes none of them counts as full.
    int WriteAt(qint64 offset, const char *data, qint64 count);
    int WriteAt(qint64 offset, const QByteArray &data) { return WriteAt(offset, data.constData(), data.size()); }
    int Truncate(qint64 length);
    int Sync();
    int Close();

private:
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_regular = false;
    bool m_directory = false;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
};

// A new, empty file beside target (same folder, so the rename stays on one volume), readable and
// writable, with target's permissions and, where allowed, its owner. Its path goes into tempPath.
int CreateTempBeside(const QString &target, const File &original, File &temp, QString &tempPath);

// Puts the finished temporary file in the target's place in one step; the target is never deleted
// first, so a failure leaves it as it was. The folder's entry is flushed afterwards.
int ReplaceWith(const QString &tempPath, const QString &target);

// The path with its links resolved, so a replacement changes the file and not a link to it.
QString ResolvedPath(const QString &path);

} // namespace ID3FileIO
