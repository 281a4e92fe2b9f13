#pragma once
#include <QString>
#include <QtGlobal>

// File tests and the size text of one file.
namespace mdlFileSystem {

// True for an ordinary file (read-only included); false for folders, hidden files (names beginning
// with "."), missing paths and devices. Wildcards are not expanded.
bool FileExists(const QString &path);
// Deletes a file; false on any failure (missing, no access, a folder).
bool DeleteFile(const QString &path);
// Whether both paths reach one file (the same device and inode): the same path, a link to it or
// another name for it. False when either is missing.
bool SameFile(const QString &a, const QString &b);

// The size of one file: "999 bytes", "0.98 KB", "10.0 KB", "100 KB", ... " YB".
QString FormatFileSize(double bytes);
// A value below 1000 as the size text writes it: no decimals from 100 (half to even), one below
// 100, two below 10 (halves away from zero).
QString FormatSizeNumber(double value);

} // namespace mdlFileSystem
