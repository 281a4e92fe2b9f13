#pragma once
#include <QList>
#include <QString>

#include <functional>

typedef struct Iso_Image IsoImage;
typedef struct iso_write_opts IsoWriteOpts;

// The ISO 9660 images of the data-disc writers (libisofs): every file at the root under its own
// name.
namespace burner {

// Volume, publisher and preparer names keep at most this many characters (the descriptor's field).
constexpr int IsoIdLength = 32;

// The name a file gets on the disc; "" for a path without one.
QString DiscName(const QString &path);
// The file list already has that name (names differing only in case are one on a disc).
bool NameTaken(const QStringList &paths, const QString &name);

// "" when every file can still be read, else a text naming the first that cannot.
QString UnreadableFile(const QStringList &paths);

// Sets the volume (and volume set), publisher and preparer names, each cut to the field's length.
void SetImageNames(IsoImage *image, const QString &volume, const QString &publisher, const QString &preparer);

// Puts each file at the root of the image; `eachFile` is told every path before it is added.
// False with a reason naming the file that could not be added.
bool AddRootFiles(IsoImage *image, const QStringList &paths, const std::function<void(const QString &)> &eachFile,
                  QString *error);

// Write options: ISO 9660 level 3 (files above 4 GB), Joliet names when asked, and the volume
// names kept as typed.
IsoWriteOpts *NewWriteOptions(bool joliet);

// libisofs' text for one of its error codes.
QString IsoErrorText(int code);

} // namespace burner
