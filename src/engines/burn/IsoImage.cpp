/*
 * Helpers that fill a libisofs image whose files all sit at the root under their own names.
 * Callers can check a list first: NameTaken for clashes (ignoring case) and UnreadableFile for
 * files that cannot be opened. They can then set the descriptor names, add the files, and build
 * write options. DiscName is the one naming rule shared by the clash check and AddRootFiles.
 * Errors from libisofs become text through IsoErrorText.
 */
#include "engines/burn/IsoImage.h"

#include "engines/RegularFile.h"
#include "engines/burn/BurnFunctions.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace burner {

namespace {

// At most `bytes` bytes of UTF-8, never cutting a character in two.
QByteArray utf8Within(const QString &text, int bytes)
{
    QByteArray out;
    // The limit counts UTF-8 bytes, not characters. A surrogate pair is measured as one piece, so
    // it is never split. A high surrogate with nothing after it is taken alone.
    for (const QChar *c = text.constData(), *end = c + text.size(); c < end;) {
        const int len = c->isHighSurrogate() && c + 1 < end ? 2 : 1;
        const QByteArray piece = QString(c, len).toUtf8();
        // Stops at the first piece that does not fit, so the result is always a prefix. With a
        // limit of 3, "aé€" gives "aé" (1 + 2 bytes), since "€" would need 3 more.
        if (out.size() + piece.size() > bytes)
            break;
        out += piece;
        c += len;
    }
    return out;
}

} // namespace

QString DiscName(const QString &path)
{
    // The last path component, so a path ending in a separator gives an empty name.
    return QFileInfo(path).fileName();
}

bool NameTaken(const QStringList &paths, const QString &name)
{
    // The comparison ignores case, so "Song.MP3" clashes with "song.mp3" in another folder.
    for (const QString &p : paths)
        if (DiscName(p).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString UnreadableFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        QString why;
        // Each file is opened and closed at once, only to test it. The first failure ends the
        // scan, and its reason comes from OpenRegularFile.
        const int fd = engines::OpenRegularFile(path, &why);
        if (fd < 0)
            return QStringLiteral("Cannot add \"%1\": %2").arg(DiscName(path), why);
        ::close(fd);
    }
    return QString();
}

void SetImageNames(IsoImage *image, const QString &volume, const QString &publisher, const QString &preparer)
{
    // The limit is 32 bytes of UTF-8, which can be fewer than 32 characters. The same bytes serve
    // as both the volume ID and the volume set ID.
    const QByteArray vol = utf8Within(volume, IsoIdLength);
    Libisofs().iso_image_set_volume_id(image, vol.constData());
    Libisofs().iso_image_set_volset_id(image, vol.constData());
    // Publisher and preparer get four times the room, 128 bytes.
    Libisofs().iso_image_set_publisher_id(image, utf8Within(publisher, IsoIdLength * 4).constData());
    Libisofs().iso_image_set_data_preparer_id(image, utf8Within(preparer, IsoIdLength * 4).constData());
}

bool AddRootFiles(IsoImage *image, const QStringList &paths, const std::function<void(const QString &)> &eachFile,
                  QString *error)
{
    // A link in the list stands for the file it leads to; nothing but plain files goes on the disc.
    Libisofs().iso_tree_set_follow_symlinks(image, 1);
    Libisofs().iso_tree_set_ignore_special(image, 0x0f);
    IsoDir *root = Libisofs().iso_image_get_root(image);
    for (const QString &path : paths) {
        if (eachFile)
            eachFile(path);
        const QString name = DiscName(path);
        IsoNode *node = nullptr;
        // The name on the disc is UTF-8, while the source path goes in the local file-name
        // encoding. The first failure stops the loop, and files added before it stay in the image.
        const int added = Libisofs().iso_tree_add_new_node(image, root, name.toUtf8().constData(),
                                                           QFile::encodeName(path).constData(), &node);
        if (added < 0) {
            *error = QStringLiteral("Cannot add \"%1\": %2").arg(name, IsoErrorText(added));
            return false;
        }
    }
    return true;
}

IsoWriteOpts *NewWriteOptions(bool joliet)
{
    IsoWriteOpts *opts = nullptr;
    // Returns nullptr when libisofs cannot create the options. Otherwise the caller owns the
    // options that are returned.
    if (Libisofs().iso_write_opts_new(&opts, 0) < 0)
        return nullptr;
    Libisofs().iso_write_opts_set_iso_level(opts, 3);
    Libisofs().iso_write_opts_set_joliet(opts, joliet ? 1 : 0);
    Libisofs().iso_write_opts_set_joliet_long_names(opts, 1);
    Libisofs().iso_write_opts_set_relaxed_vol_atts(opts, 1);
    return opts;
}

QString IsoErrorText(int code)
{
    const char *text = Libisofs().iso_error_to_msg(code);
    // Falls back to "error N" when libisofs has no text for the code.
    return text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(code);
}

} // namespace burner
