#pragma once
#include <QString>

// A user's audio file is opened only when it is a regular file: a FIFO would block the reader
// for ever and a device (a link to /dev/zero named ".mp3") never ends. Every engine entry that
// reads a user's file goes through here first.
namespace engines {

// "" for a regular file (links followed); otherwise what the path is, as a text for the user.
QString RegularFileProblem(const QString &path);

// A read-only descriptor of a regular file (close-on-exec), or -1 with the reason in *reason.
// The type is checked again on the open descriptor, so nothing swapped in after the first look
// is read.
int OpenRegularFile(const QString &path, QString *reason);

} // namespace engines
