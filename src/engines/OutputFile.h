#pragma once
#include <QString>

// A file being written for the user. Until Commit it has no name: it is an unnamed file in the
// destination's folder (O_TMPFILE), so a crash or a kill part-way leaves nothing behind, and an
// existing file of that name stays untouched. Everything writes through Fd(); nothing reopens a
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
    // mode the user's umask gives; a replaced file keeps its own mode.
    bool Commit(QString *error);
    // Drops the output: nothing of it stays.
    void Discard();

private:
    bool linkTo(const QString &path);

    int m_fd = -1;
    QString m_destination;
    QString m_namedTemp; // only when the file system has no unnamed files
};

} // namespace engines
