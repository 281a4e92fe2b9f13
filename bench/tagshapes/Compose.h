#pragma once
// Audio files whose tags are composed from parts: many entries, large values, one format inside
// another, odd leading frames, junk, chapters, tags in a row, streams side by side and chained,
// pictures, texts of every encoding. Each composition is drawn from its seed and index alone, so
// that a run can be repeated.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tagshapes {

struct Composition {
    // the file's extension: mp3, wav, ogg, opus or wma
    QString format;
    QByteArray bytes;
    // what the file is made of, a part a line
    QStringList parts;
    // whether every part stays within what real files hold: such a file must be opened and its
    // tags read
    bool real = false;
    // the title every tag of the file holds
    QByteArray title;
    // the MP3 tag editor's reader has an ID3v2 tag of that title to read
    bool editorTag = false;
};

QStringList Formats();

// A file of the format with a title only: the reference each composed file is measured against.
Composition Plain(const QString &format);

// Composition number `index` of the run of `seed`, its parts holding at most about `cap` bytes (a
// picture counts decoded: its base64 form makes the file larger).
Composition Compose(quint64 seed, qint64 index, qint64 cap);

} // namespace tagshapes
