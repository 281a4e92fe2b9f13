#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <utility>

class QFileInfo;

// A file being written for the user. Until Commit it has no name: it is an unnamed file in the
// destination's folder (O_TMPFILE), so a crash or a kill part-way leaves nothing behind (but a
// hidden name at the very replacement, which the next one of that name removes), and an existing
// file of that name stays untouched. Everything writes through Fd(); nothing reopens a
// name that someone could have swapped for a link. Where the file system has no unnamed files, a
// hidden ".part" file beside the destination stands in.
namespace engines {

class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile(); // discards an output that was not committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // false with a text for the user when the folder is missing or cannot be written.
    bool Create(const QString &destination, QString *error);
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // Puts the finished file in place, replacing an existing file in one step. A new file gets the
    // mode the user's umask gives; a replaced file keeps its own mode. Both get addMode besides (the
    // rights a shared folder's other users need).
    bool Commit(QString *error, unsigned addMode = 0);
    // Ends the writing of an output that is read back and never put in place (a cache): Fd() is
    // then a descriptor opened for reading after the writing one closed. File systems without
    // unnamed files (network shares, FUSE mounts) promise what was written only to an open made
    // after the writer closed; where the file is unnamed, nothing changes. False with Cause().
    bool EndWriting();
    // Drops the output: nothing of it stays.
    void Discard();
    // The system's reason for the last Create or Commit that failed ("No space left on device").
    QString Cause() const { return m_cause; }

    // Removes the hidden ".NAME.<random>.part" files in the folder, of the names NAME that
    // isDestination takes, that a replacement killed between their naming and the rename left
    // behind (or a write killed where the file system has no unnamed files). Only those no copy is
    // writing go: a writer holds a lock on its file while it lives (taken before the file has that
    // name), and a file whose lock cannot be asked stays; where given, only those last written
    // before olderThanNs (since the epoch). Returns how many went.
    static int RemoveStaleParts(const QString &folder, const std::function<bool(const QString &name)> &isDestination,
                                std::optional<qint64> olderThanNs = std::nullopt);

private:
    void createNamed(const QFileInfo &destination);
    bool linkTo(const QString &path);
    void closeWritten();
    // What a kill at a replacement of the destination left: found by name, the folder read whole
    // only at this process's first replacement in it.
    void removeStaleOf(const QFileInfo &destination) const;

    int m_fd = -1;
    QString m_destination;
    QString m_namedTemp; // only when the file system has no unnamed files
    QString m_cause;
    qint64 m_startNs = 0;                             // when Create began, since the epoch
    std::optional<std::pair<dev_t, ino_t>> m_writing; // the file, while it is open here
};

} // namespace engines
